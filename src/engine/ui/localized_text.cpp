/*
 * Keeps a UiText label in step with a localisation key: Awake makes sure that the label exists,
 * and between OnEnable and OnDisable a language change calls Refresh.
 */
#include "engine/ui/localized_text.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"

namespace km {

void LocalizedText::Awake() {
    if (!gameObject()->GetComponent<UiText>()) gameObject()->AddComponent<UiText>();
}

void LocalizedText::SetKey(std::string k) {
    key = std::move(k);
    Refresh();
}

void LocalizedText::Refresh() {
    // An empty key leaves the label's present text alone.
    if (key.empty()) return;
    auto* text = gameObject()->GetComponent<UiText>();
    if (!text) return;
    text->text = Localization::Get(key);
}

void LocalizedText::OnEnable() {
    Refresh();
    // The handler captures this, so OnDisable must remove it by token.
    token_ = Localization::languageChanged.Add(this, [this](const LanguageChange&) { Refresh(); });
}

void LocalizedText::OnDisable() { Localization::languageChanged.Remove(token_); }

KM_COMPONENT(LocalizedText) {
    t.Field("key", &LocalizedText::key);
    t.Method("SetKey", &LocalizedText::SetKey);
    t.Method("Refresh", &LocalizedText::Refresh);
}

}  // namespace km
