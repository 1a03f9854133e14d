/*
 * Fills the UiText on the same object with the translation of a key, on enabling, on SetKey and on
 * language changes while enabled.
 */
#include "platform/ui/localized_text.hpp"

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/localization.hpp"

namespace km {

void LocalizedText::Awake() {
    if (!gameObject()->GetComponent<UiText>()) gameObject()->AddComponent<UiText>();
}

void LocalizedText::SetKey(std::string k) {
    key = std::move(k);
    Refresh();
}

// An empty key leaves the present text as it is.
void LocalizedText::Refresh() {
    if (key.empty()) return;
    auto* text = gameObject()->GetComponent<UiText>();
    if (!text) return;
    text->text = Localization::Get(key);
}

void LocalizedText::OnEnable() {
    // Language changes made while disabled were not heard, so the text is brought up to date
    // before subscribing again.
    Refresh();
    token_ = Localization::languageChanged.Add(this, [this](const LanguageChange&) { Refresh(); });
}

void LocalizedText::OnDisable() { Localization::languageChanged.Remove(token_); }

KM_COMPONENT(LocalizedText) {
    t.Field("key", &LocalizedText::key);
    t.Method("SetKey", &LocalizedText::SetKey);
    t.Method("Refresh", &LocalizedText::Refresh);
}

}  // namespace km
