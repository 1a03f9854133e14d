/*
 * Turns clicks, slider moves and toggle changes on scene controls into analytics calls. Both
 * components register their listeners on controls found with GetComponent, and a missing control
 * is skipped. The free-form event component goes through AnalyticsHelper::LogEvent with pairs
 * loaded from the scene by the codec here, while the button component builds one text and hands it
 * to VrelEventsManager together with its screen word. Neither learns whether anything was
 * delivered.
 */
#include "services/analytics_components.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"

KM_COMPONENT(FireMultipleAnalyticsEvent) {
    t.Field("EventLabel", &FireMultipleAnalyticsEvent::EventLabel);
    t.Field("Parameters", &FireMultipleAnalyticsEvent::Parameters);
    t.Field("FireOnStart", &FireMultipleAnalyticsEvent::FireOnStart);
    t.Method("Fire", &FireMultipleAnalyticsEvent::Fire);
}
KM_COMPONENT(AnalyticsEventForButton) {
    t.Field("source", &AnalyticsEventForButton::source);
    t.Field("button_name", &AnalyticsEventForButton::button_name);
    t.Field("isSlider", &AnalyticsEventForButton::isSlider);
    t.Field("isToggle", &AnalyticsEventForButton::isToggle);
}

namespace km {
// An absent member leaves the target's text as it was and still counts as success; a member of
// another type, such as a number, fails the read. The && stops at the first failure, so value is
// then not looked at.
bool FieldCodec<EventParameters>::Read(const Json& j, EventParameters& out, LoadContext&) {
    if (!j.is_object()) return false;
    auto text = [&](const char* member, std::string& to) {
        auto it = j.find(member);
        if (it == j.end()) return true;
        if (!it->is_string()) return false;
        to = it->get<std::string>();
        return true;
    };
    return text("parameter", out.parameter) && text("value", out.value);
}

void FieldCodec<EventParameters>::Write(const EventParameters& v, Json& out) {
    out = Json::object();
    out["parameter"] = v.parameter;
    out["value"] = v.value;
}
}  // namespace km

void FireMultipleAnalyticsEvent::Awake() {
    if (auto* b = GetComponent<km::Button>()) b->onClick.AddListener(this, [this] { Fire(); });
}

void FireMultipleAnalyticsEvent::Start() {
    if (FireOnStart) Fire();
}

// Builds the flat name, value, name, value list that LogEvent expects. The counter goes up before
// the label check, so it counts calls that send nothing too.
void FireMultipleAnalyticsEvent::Fire() {
    ++fired;
    if (EventLabel.empty()) {
        km::Log::Warning("analytics: a scene's event component has no label; nothing sent");
        return;
    }
    AnalyticsArgs pairs;
    for (const EventParameters& p : Parameters) {
        if (p.parameter.empty()) continue;   // a row without a name carries nothing
        pairs.emplace_back(p.parameter);
        pairs.emplace_back(p.value);
    }
    AnalyticsHelper::LogEvent(EventLabel, pairs);
}

std::string AnalyticsEventForButton::SourceWord(int source) {
    static const char* words[] = {"chapter_select_screen", "level_select_screen", "pause_screen",
                                  "ingame_screen",         "interim_screen",      "end_screen",
                                  "setting_screen",        "garage_screen",       "store_screen"};
    // Both bounds are checked because the number comes from scene data: 2 gives "pause_screen",
    // while -1 and 9 give an empty word.
    return source >= 0 && source < int(std::size(words)) ? words[source] : "";
}

void AnalyticsEventForButton::Start() {
    if (auto* b = GetComponent<km::Button>()) b->onClick.AddListener(this, [this] { OnTap(); });
    if (isSlider)
        if (auto* s = GetComponent<km::Slider>()) s->onValueChanged.AddListener(this, [this](float v) { OnValue(v); });
    if (isToggle)
        if (auto* t = GetComponent<km::Toggle>()) t->onValueChanged.AddListener(this, [this](bool on) { OnToggle(on); });
}

void AnalyticsEventForButton::OnTap() { VrelEventsManager::ScreenButtonTap(button_name, SourceWord(source)); }

// The number takes its shortest text form, so a button_name of "volume" at 0.5 reports
// "volume_0.5" and at 1 "volume_1".
void AnalyticsEventForButton::OnValue(float value) {
    VrelEventsManager::ScreenButtonTap(button_name + "_" + AnalyticsArg(value).text(), SourceWord(source));
}

void AnalyticsEventForButton::OnToggle(bool on) {
    VrelEventsManager::ScreenButtonTap(button_name + "_" + (on ? "on" : "off"), SourceWord(source));
}
