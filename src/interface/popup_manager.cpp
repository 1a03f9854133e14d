/*
 * Shows pop-ups one after another from templates and keeps track of which are open. AddPopup
 * either shows a pop-up or queues it, Update brings up waiting ones, and ShowPopup makes a live
 * copy under the registered canvas. The copies report back through OnEnable and OnDisable, which
 * drive the count that holds back ordinary pop-ups; overlays wait in a separate queue ordered by
 * priority. Canvases register themselves and, when destroyed, hand over to the one they covered.
 */
#include "interface/popup_manager.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/ui/graphic.hpp"
#include "state/state_links.hpp"

namespace Vrel::UI {

KM_COMPONENT_AS(Popup, Popup) { t.Method("Close", &Popup::Close); }
KM_COMPONENT_AS(OverlayPopup, OverlayPopup) {
    t.Base<Popup>();
    t.Field("priority", &OverlayPopup::priority);
}
KM_COMPONENT_AS(PopupCanvas, PopupCanvas) {
    t.Field("screen", &PopupCanvas::screen);
    t.Method("SetCanvas", &PopupCanvas::SetCanvas);
}
KM_COMPONENT_AS(PopupManager, PopupManager) { t.Method("Close", &PopupManager::Close); }

void Popup::OnEnable() {
    state_ = State::Opened;
    if (auto* m = PopupManager::Instance.get()) m->PopupOpened();
}

void Popup::OnDisable() {
    state_ = State::Closed;
    if (auto* m = PopupManager::Instance.get()) m->PopupClosed();
}

// Does not touch the manager's count itself; that happens in OnDisable, so a pop-up that is merely
// switched off is counted as closed too.
void Popup::Close() { km::Destroy(gameObject()); }

void PopupCanvas::SetCanvas() {
    if (auto* m = PopupManager::Instance.get()) m->SetPopupCanvas(this);
}

void PopupCanvas::OnDestroy() {
    auto* m = PopupManager::Instance.get();
    // Only the registered canvas hands back to the one it covered; a covered canvas going away
    // must not unregister the canvas above it.
    if (!m || m->popupCanvas.get() != this) return;
    // Unregistered before the callbacks run; otherwise the covered canvas would find this one
    // still in place and hang its own return on a canvas that is going away.
    m->SetPopupCanvas(nullptr);
    // Moved to a local list so that the loop does not depend on a member the callbacks might
    // change.
    auto callbacks = std::move(overlayRemoved);
    for (auto& fn : callbacks) fn();
}

// One manager for the run: a copy that comes with a later load of the first scene removes itself.
void PopupManager::Awake() { km::ClaimSingleton(this, Instance); }

void PopupManager::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
}

Popup* PopupManager::ShowPopup(Popup* popupTemplate) {
    km::Transform* parent = popupCanvas ? &popupCanvas->transform() : nullptr;
    if (!parent) km::Log::Warning("PopupManager: no pop-up canvas is registered; the pop-up goes to the scene root");
    km::Object* copy = km::Instantiate(popupTemplate->gameObject(), parent);
    if (!copy) return nullptr;
    auto* shown = copy->GetComponent<Popup>();
    if (!shown) return nullptr;
    // The template's data goes in before the copy is switched on, so it is there when the copy is
    // enabled.
    shown->Init(popupTemplate->PopupData);
    copy->SetActive(true);   // enabling marks it opened and counts it
    return shown;
}

void PopupManager::AddPopup(Popup* popup, PopupOpenMode openMode) {
    if (!popup) return;
    if (auto* overlay = dynamic_cast<OverlayPopup*>(popup)) {
        // Dead references go first because the loop below reads each entry's priority without a
        // check.
        std::erase_if(overlayQueue, [](const km::Ref<OverlayPopup>& r) { return !r; });
        size_t index = overlayQueue.size();
        // Keeps the queue from highest to lowest priority, with a newcomer ahead of its equals: a
        // 3 added to 5, 3, 1 lands at index 1.
        for (size_t i = 0; i < overlayQueue.size(); ++i)
            if (overlayQueue[i]->priority <= overlay->priority) {
                index = i;
                break;
            }
        // Once a copy is shown it takes the template's place in the queue, since the state checks
        // need the live pop-up.
        OverlayPopup* kept = overlay;
        if (openMode == PopupOpenMode::Immediate && index == overlayQueue.size())
            if (auto* shown = dynamic_cast<OverlayPopup*>(ShowPopup(overlay))) kept = shown;
        overlayQueue.insert(overlayQueue.begin() + std::ptrdiff_t(index), kept);
        return;
    }
    // A waiting queue also holds the newcomer back, so ordinary pop-ups appear in the order they
    // were added.
    if (hasActivePopup_ || openMode == PopupOpenMode::NextFrame || !popupQueue.empty()) {
        popupQueue.push_back(popup);
        return;
    }
    currentPopup = ShowPopup(popup);
}

void PopupManager::Update() {
    while (!popupQueue.empty() && !popupQueue.front()) popupQueue.pop_front();
    if (!hasActivePopup_ && !popupQueue.empty()) {
        Popup* next = popupQueue.front().get();
        popupQueue.pop_front();
        currentPopup = ShowPopup(next);
    }
    std::erase_if(overlayQueue, [](const km::Ref<OverlayPopup>& r) { return !r; });
    // Only the front overlay is considered, and only while dormant, so one already shown is not
    // copied again.
    if (!overlayQueue.empty() && overlayQueue[0]->CurrentState() == Popup::State::Dormant)
        if (auto* shown = dynamic_cast<OverlayPopup*>(ShowPopup(overlayQueue[0].get()))) overlayQueue[0] = shown;
}

void PopupManager::Close() {
    // A queued overlay takes precedence over the current ordinary pop-up, which is not tried even
    // if that overlay is not open.
    Popup* front = !overlayQueue.empty() ? overlayQueue[0].get() : currentPopup.get();
    if (front && front->CurrentState() == Popup::State::Opened) front->Close();
}

void PopupManager::SetPopupCanvas(PopupCanvas* canvas) {
    // Registering the same canvas again adds no callback. The covered canvas is checked again when
    // the callback runs, as it may have been destroyed by then.
    if (canvas && popupCanvas && popupCanvas.get() != canvas) {
        km::Ref<PopupCanvas> covered = popupCanvas;
        canvas->overlayRemoved.push_back([covered] {
            if (covered) covered->SetCanvas();
        });
    }
    popupCanvas = canvas;
    if (DeviceFacilities* device = StateLinks::device.get()) device->CrashKey("popup_canvas", canvas ? canvas->screen : "null");
}

void PopupManager::PopupOpened() {
    ++popupCount;
    hasActivePopup_ = true;
}

void PopupManager::PopupClosed() {
    --popupCount;
    // The flag drops only with the last open pop-up: going from 2 to 1 leaves it set, from 1 to 0
    // clears it.
    hasActivePopup_ = popupCount != 0;
    if (!overlayQueue.empty() && overlayQueue[0] && overlayQueue[0]->CurrentState() == Popup::State::Closed)
        overlayQueue.erase(overlayQueue.begin());
}

}  // namespace Vrel::UI

// Makes the title bar's two text fields and its refresh method available by name.
KM_COMPONENT(TitleBar) {
    t.Field("coinsText", &TitleBar::coinsText);
    t.Field("reviveText", &TitleBar::reviveText);
    t.Method("RefreshTitleBar", &TitleBar::RefreshTitleBar);
}
