#include "interface/dialog_panel.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"

KM_COMPONENT(DialogPanel) {
    t.Field("panel", &DialogPanel::panel);
    t.Field("_icon", &DialogPanel::_icon);
    t.Field("_lblMessage", &DialogPanel::_lblMessage);
    t.Field("closeButton", &DialogPanel::closeButton);
    t.Method("ShowNoInternetNetworkPanel", &DialogPanel::ShowNoInternetNetworkPanel);
    t.Method("ShowFeedbackOKDialog", &DialogPanel::ShowFeedbackOKDialog);
    t.Method("HideDialog", &DialogPanel::HideDialog);
}

// Every return to the first scene brings its dialog again: the first one stays, the copy goes.
void DialogPanel::Awake() {
    if (km::ClaimSingleton(this, Instance)) StateLinks::dialog.Bind(*this);
}

void DialogPanel::Start() { HideDialog(); }

void DialogPanel::OnDestroy() {
    StateLinks::dialog.Unbind(*this);
    if (Instance.get() == this) Instance.reset();
}

void DialogPanel::ShowDialog(const std::string& message, bool show) {
    if (show) {
        message_ = message;
        if (_lblMessage) _lblMessage->SetText(message);
    }
    SetPanel(show);
}

void DialogPanel::ShowNoInternetNetworkPanel(const std::string& message) {
    SetIcon(true);
    ShowDialog(message, true);
}

void DialogPanel::ShowFeedbackOKDialog(const std::string& message) {
    SetIcon(false);
    ShowDialog(message, true);
}

void DialogPanel::HideDialog() { SetPanel(false); }

void DialogPanel::SetPanel(bool on) {
    panelOn_ = on;
    // Hiding the dialog's own object would stop the dialog itself; only a separate panel
    // object is switched.
    if (panel && panel.get() != gameObject()) panel->SetActive(on);
    auto* es = km::EventSystem::current();
    if (!es || !closeButton) return;
    // Keys and controllers reach the dialog at once; on hiding, a selection left inside the
    // hidden panel would swallow the next Enter.
    km::Object* close = closeButton->gameObject();
    if (on) es->SetSelectedGameObject(close);
    else if (es->currentSelectedGameObject() == close) es->SetSelectedGameObject(nullptr);
}

void DialogPanel::SetIcon(bool on) {
    iconOn_ = on;
    if (_icon) _icon->gameObject()->SetActive(on);
}
