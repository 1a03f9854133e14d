#pragma once
// The interface's analytics events: a name and its name/value pairs in the order they are sent.
// Every event of the in-level screens goes through Send, so the pairs are built in one place
// and the last events stay readable for the tests and the developer log.
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace hud {

using EventPairs = std::vector<std::pair<std::string, std::string>>;

struct SentEvent {
    std::string name;
    EventPairs pairs;
    // The value of the first pair of that name; empty when it has none.
    std::string Value(const std::string& key) const;
};

class Analytics {
public:
    static void Send(const std::string& name, EventPairs pairs = {});
    // "screen_button_tap" with the screen's word and the button's word.
    static void Tap(const std::string& source, const std::string& button);
    // The newest events, oldest first (at most 64).
    static const std::deque<SentEvent>& recent();
    // The newest event of that name, or null.
    static const SentEvent* Last(const std::string& name);
    static int Count(const std::string& name);
    static void Clear();

    // Analytics word of a chapter ("License" -> "license_test" and so on).
    static std::string ChapterWord(const std::string& chapter);
    // The running chapter's word.
    static std::string CurrentChapterWord();
};

// Sets the words of how the next level starts; an empty type leaves it as it was.
void SetStartLevelWords(const std::string& source, const std::string& type);
// A slider value as text: whole numbers without a fraction ("3", "2.5").
std::string NumberText(float v);

// "on" / "off".
inline std::string OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace hud
