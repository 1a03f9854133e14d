/*
 * Builds the key and value pairs of the revive pop-up's events and hands them to
 * hud::Analytics::Send. Counts and prices are turned into text first, and the optional pairs are
 * appended only when their flag is set, so an absent key means that the flag was off.
 */
#include "hud/revive_events.hpp"

#include "hud/hud_analytics.hpp"
#include "hud/level_end_events.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace reviveevents {

void Shown(const std::string& action, bool withVideos, bool skip) {
    hud::EventPairs p{{"content_name", hud::Analytics::CurrentChapterWord()},
                      {"level", hud::LevelEndEvents::LevelText()},
                      {"action", action}};
    if (skip) p.emplace_back("end_reason", "lose_by_health");
    // The count is read at the moment of sending, so a video has to be counted before this call to
    // be included.
    if (withVideos) p.emplace_back("video_count", std::to_string(VGC::NoOFAdsWatched.get()));
    hud::Analytics::Send("revive_popup_shown", std::move(p));
}

void Offer(const std::string& action, bool withEnd) {
    hud::EventPairs p{{"content_name", hud::Analytics::CurrentChapterWord()},
                      {"level", hud::LevelEndEvents::LevelText()},
                      {"action", action},
                      {"item_category", hud::CurrentCarPair("type")},
                      {"item_name", hud::CurrentCarPair("name")},
                      {"item_no", hud::CurrentCarPair("number")}};
    if (withEnd) p.emplace_back("end_reason", "lose_by_health");
    // Only the Preview state picks the preview's event name; PreviewDone sends the ordinary one.
    const bool preview = VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview;
    hud::Analytics::Send(preview ? "display_revive_popup_preview" : "display_revive_popup", std::move(p));
}

void CoinsSpent(int price) {
    // Chapter and level travel here as chapter_name and current_level_played, not as the
    // content_name and level of the two events above.
    hud::Analytics::Send("spend_virtual_currency", {{"chapter_name", hud::Analytics::CurrentChapterWord()},
                                                    {"current_level_played", hud::LevelEndEvents::LevelText()},
                                                    {"item_name", "revive"},
                                                    {"virtual_currency_name", "coins"},
                                                    {"coins", std::to_string(price)},
                                                    {"coin_source", ScoreManager::IsCoinsBought(price)}});
}

}  // namespace reviveevents
