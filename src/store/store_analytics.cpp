#include "store/store_analytics.hpp"

#include "platform/core/log.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"

void StoreAnalytics::LogEvent(const std::string& name, const Pairs& pairs) {
    recent.push_back({name, pairs});
    while (recent.size() > 64) recent.pop_front();
    std::string line = "analytics " + name;
    for (auto& [k, v] : pairs) line += " " + k + "=" + v;
    km::Log::Info(line);
}

void StoreAnalytics::AdsStatus(AdType type, AdStatus status) {
    static constexpr const char* kTypes[] = {"none", "banner", "interstitial", "rewarded_video", "max"};
    static constexpr const char* kStatus[] = {"none", "ad_loaded", "ad_ready", "ad_load_failed", "ad_show_succeeded",
                                              "ad_show_failed", "ad_clicked", "ad_opened", "ad_closed", "max"};
    LogEvent("ads_status", {{"ad_type", kTypes[int(type)]}, {"ad_status", kStatus[int(status)]}});
}

std::string StoreAnalytics::ChapterWord() { return ChapterWordOf(VrelGameConstants::ChapterName()); }

std::string StoreAnalytics::ChapterWordOf(std::string s) {
    for (auto& c : s) c = (c == ' ') ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string StoreAnalytics::LevelText() {
    if (StoreLinks::runningLevelNumber) return std::to_string(StoreLinks::runningLevelNumber());
    return VrelGameConstants::lastPlayedLevel.get();
}

int StoreAnalytics::Count(const std::string& name) {
    int n = 0;
    for (auto& s : recent) n += s.name == name;
    return n;
}
