#pragma once
// Components scenes attach to buttons and controls to report them through the analytics hub.
// `FireMultipleAnalyticsEvent` sends the event its scene names (label and ordered parameters) on a
// click of its button, and once when its screen starts if asked; `AnalyticsEventForButton` sends
// "screen_button_tap" with its screen's word and button name, a toggle's or slider's new state
// joined to the name with "_".
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/registry.hpp"

struct EventParameters {
    std::string parameter;
    std::string value;
};
namespace km {
template <> struct FieldCodec<EventParameters> {
    static bool Read(const Json& j, EventParameters& out, LoadContext& ctx);
    static void Write(const EventParameters& v, Json& out);
};
}  // namespace km

class FireMultipleAnalyticsEvent : public km::Component {
public:
    std::string EventLabel;
    std::vector<EventParameters> Parameters;
    bool FireOnStart = false;
    int fired = 0;   // how often the fire operation ran

    void Awake() override;
    void Start() override;
    // Sends the event; a component without a label sends nothing.
    void Fire();
};

class AnalyticsEventForButton : public km::Component {
public:
    int source = 0;   // the screen (chapter_select_screen 0 .. store_screen 8)
    std::string button_name;
    bool isSlider = false;
    bool isToggle = false;

    // The screen's word for a source number ("" outside the list).
    static std::string SourceWord(int source);

    void Start() override;
    void OnTap();
    void OnValue(float value);
    void OnToggle(bool on);
};
