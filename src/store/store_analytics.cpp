/*
 * Sends store and ad events to AnalyticsHelper and keeps a copy of each in recent. LogEvent and
 * AdsStatus both record through Keep before they forward, and the text helpers supply the chapter
 * and level values that callers put in their pairs.
 */
#include "store/store_analytics.hpp"

#include "engine/core/log.hpp"
#include "services/analytics_helper.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

namespace {
void Keep(const std::string& name, const StoreAnalytics::Pairs& pairs) {
    StoreAnalytics::recent.push_back({name, pairs});
    while (StoreAnalytics::recent.size() > 64) StoreAnalytics::recent.pop_front();
}
}  // namespace

void StoreAnalytics::LogEvent(const std::string& name, const Pairs& pairs) {
    Keep(name, pairs);
    AnalyticsArgs args;
    // Flattens the pairs into alternating keys and values: {a, 1} and {b, 2} become a, 1, b, 2.
    for (const auto& [k, v] : pairs) args.insert(args.end(), {k, v});
    AnalyticsHelper::LogEvent(name, args);
}

void StoreAnalytics::AdsStatus(AdType type, AdStatus status) {
    // The enum's integer value picks the entry, with no range check, so all four tables must
    // follow the order of AdType and AdStatus.
    static constexpr const char* kTypes[] = {"none", "banner", "interstitial", "rewarded_video", "max"};
    static constexpr const char* kStatus[] = {"none", "ad_loaded", "ad_ready", "ad_load_failed", "ad_show_succeeded",
                                              "ad_show_failed", "ad_clicked", "ad_opened", "ad_closed", "max"};
    Keep("ads_status", {{"ad_type", kTypes[int(type)]}, {"ad_status", kStatus[int(status)]}});
    // The hub's event carries the members' names.
    static constexpr const char* kTypeNames[] = {"NONE", "Banner", "Interstitial", "Rewarded_Video", "MAX"};
    static constexpr const char* kStatusNames[] = {"NONE", "AdLoaded", "AdReady", "AdLoadFailed", "AdShowSucceeded",
                                                   "AdShowFailed", "AdClicked", "AdOpened", "AdClosed", "MAX"};
    AnalyticsHelper::GetAdsStatusEvent(kTypeNames[int(type)], kStatusNames[int(status)]);
}

std::string StoreAnalytics::ChapterWord() { return ChapterWordOf(VrelGameConstants::ChapterName()); }

std::string StoreAnalytics::ChapterWordOf(std::string s) { return AnalyticsHelper::ToChapternameString(s); }

std::string StoreAnalytics::LevelText() {
    // A bound level that has no number falls through to the last played level too.
    if (StateLinks::level)
        if (auto n = StateLinks::level->ThisLevelNumber()) return std::to_string(*n);
    return VrelGameConstants::lastPlayedLevel.get();
}

// Counts only among the kept events, so older ones that were trimmed no longer add to it.
int StoreAnalytics::Count(const std::string& name) {
    int n = 0;
    for (auto& s : recent) n += s.name == name;
    return n;
}
