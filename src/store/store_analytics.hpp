#pragma once
// Analytics of the store, ads and rewards. Events are fire-and-forget; the last few are kept in
// memory so tests and the script verbs can see what was sent.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "store/vrel_ad_helper.hpp"

struct StoreAnalytics {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    static void LogEvent(const std::string& name, const Pairs& pairs = {});
    static void AdsStatus(AdType type, AdStatus status);
    // The current chapter's analytics word.
    static std::string ChapterWord();
    // The analytics word of a chapter key or name.
    static std::string ChapterWordOf(std::string chapter);
    // The running level's number, else the last played level.
    static std::string LevelText();

    struct Sent {
        std::string name;
        Pairs pairs;
    };
    static inline std::deque<Sent> recent;   // newest last, at most 64
    static int Count(const std::string& name);
};
