/*
 * Events are normalised, passed to the analytics helper and then kept in a short in-memory
 * history, which the lookup functions read. The rest turns chapters and numbers into the words
 * events carry. The history has no lock, so its users must share one thread.
 */
#include "hud/hud_analytics.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.hpp"
#include "services/analytics_helper.hpp"
#include "state/vrel_game_constants.hpp"

namespace hud {
namespace {
std::deque<SentEvent>& Store() {
    static std::deque<SentEvent> events;
    return events;
}
}  // namespace

std::string SentEvent::Value(const std::string& key) const {
    // The comparison is exact, and stored keys are already normalised: ask for "button_name", not
    // "Button Name".
    for (auto& [k, v] : pairs)
        if (k == key) return v;
    return {};
}

void Analytics::Send(const std::string& name, EventPairs pairs) {
    // Names and values are lower-case words joined by "_", as the analytics vocabulary wants.
    auto lower = [](std::string s) {
        for (auto& c : s) {
            if (c == ' ') c = '_';
            else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    for (auto& [k, v] : pairs) {
        k = lower(k);
        v = lower(v);
    }
    AnalyticsArgs args;
    for (const auto& [k, v] : pairs) args.insert(args.end(), {k, v});
    // Logged before the pairs are moved into the history. The event name is sent as given; only
    // keys and values are normalised.
    AnalyticsHelper::LogEvent(name, args);
    auto& s = Store();
    s.push_back({name, std::move(pairs)});
    while (s.size() > 64) s.pop_front();
}

void Analytics::Tap(const std::string& source, const std::string& button) {
    Send("screen_button_tap", {{"source", source}, {"button_name", button}});
}

const std::deque<SentEvent>& Analytics::recent() { return Store(); }

// The pointer leads into the history itself: it holds until 64 newer events have pushed the entry
// out, or until Clear.
const SentEvent* Analytics::Last(const std::string& name) {
    auto& s = Store();
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Counts only what the history still holds, so the result never exceeds 64.
int Analytics::Count(const std::string& name) {
    auto& s = Store();
    return static_cast<int>(std::count_if(s.begin(), s.end(), [&](const SentEvent& e) { return e.name == name; }));
}

void Analytics::Clear() { Store().clear(); }

std::string Analytics::ChapterWord(const std::string& chapter) {
    std::string word = AnalyticsHelper::ToChapternameString(chapter);
    // A chapter the helper has no word for is reported under its own name.
    return word.empty() ? chapter : word;
}

void SetStartLevelWords(const std::string& source, const std::string& type) {
    AnalyticsHelper::START_LEVEL_SOURCE = source;
    if (type.empty()) return;
    AnalyticsHelper::START_LEVEL_TYPE = type;
}

std::string NumberText(float v) {
    // Surviving the round trip through an integer means there is no fraction: 3.0 gives "3", while
    // 2.5 becomes 2, differs and goes to "%g". The value must fit a long long.
    if (v == static_cast<float>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Analytics::CurrentChapterWord() { return ChapterWord(VrelGameConstants::GameMode.get()); }

}  // namespace hud
