/*
 * Runs the notice's visibility, hold and clock; the caller passes the panel in each time and acts
 * on the Step it gets back.
 */
#include "hud/start_notice.hpp"

#include "engine/core/object.hpp"

namespace startnotice {

void StartNotice::Show(km::Object* panel, std::string message) {
    message_ = std::move(message);
    // While held only the text changes; the release in Hold shows it.
    if (panel && !held_) panel->SetActive(true);
    seen_ = 0;
    focused_ = false;
}

void StartNotice::Close(km::Object* panel) {
    held_ = false;
    if (panel) panel->SetActive(false);
}

bool StartNotice::Open(const km::Object* panel) const {
    return held_ || (panel && panel->activeSelf());
}

void StartNotice::Hold(km::Object* panel, bool hold) {
    if (!panel) return;
    if (hold && panel->activeSelf()) {
        panel->SetActive(false);
        held_ = true;
    } else if (!hold && held_) {
        held_ = false;
        panel->SetActive(true);
    }
}

StartNotice::Step StartNotice::Seen(bool inView, float dt) {
    Step step;
    if (!inView) {
        // Only the focus resets; seen_ stays, so 2 s before a dialog and 3 s after count as 5.
        focused_ = false;
        return step;
    }
    step.focusOk = !focused_;
    focused_ = true;
    seen_ += dt;
    step.over = seen_ >= seconds_;
    return step;
}

}  // namespace startnotice
