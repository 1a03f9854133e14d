#include "services/analytics_components.hpp"

#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/ui/selectable.hpp"

KM_COMPONENT(FireMultipleAnalyticsEvent) {
    t.Field("EventLabel", &FireMultipleAnalyticsEvent::EventLabel);
    t.Field("FireOnStart", &FireMultipleAnalyticsEvent::FireOnStart);
    t.Method("Fire", &FireMultipleAnalyticsEvent::Fire);
}
KM_COMPONENT(AnalyticsEventForButton) {
    t.Field("source", &AnalyticsEventForButton::source);
    t.Field("button_name", &AnalyticsEventForButton::button_name);
    t.Field("isSlider", &AnalyticsEventForButton::isSlider);
    t.Field("isToggle", &AnalyticsEventForButton::isToggle);
}

void FireMultipleAnalyticsEvent::Awake() {
    if (auto* b = GetComponent<km::Button>()) b->onClick.AddListener(this, [this] { Fire(); });
}

void FireMultipleAnalyticsEvent::Start() {
    if (FireOnStart) Fire();
}

void FireMultipleAnalyticsEvent::Fire() { ++fired; }

void AnalyticsEventForButton::Start() {
    if (auto* b = GetComponent<km::Button>()) b->onClick.AddListener(this, [this] { OnTap(); });
    if (isSlider)
        if (auto* s = GetComponent<km::Slider>()) s->onValueChanged.AddListener(this, [this](float v) { OnValue(v); });
    if (isToggle)
        if (auto* t = GetComponent<km::Toggle>()) t->onValueChanged.AddListener(this, [this](bool on) { OnToggle(on); });
}
