#pragma once
// Queued pop-ups: ordinary pop-ups are shown one at a time, first in first out; overlay pop-ups
// are kept by descending priority and the most urgent is shown. Every pop-up is a copy of a
// template (an inactive object carrying a Popup component) placed on the registered canvas;
// canvases stack, so when a covering canvas goes away the one beneath is registered again.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class UiText; }

namespace Vrel::UI {

// Marker base of the data handed to a pop-up.
struct IPopupData {
    virtual ~IPopupData() = default;
};

class Popup : public km::Component {
public:
    enum class State { Dormant = 0, Opened = 1, Closed = 2 };

    std::shared_ptr<IPopupData> PopupData;
    State CurrentState() const { return state_; }

    void OnEnable() override;
    void OnDisable() override;
    virtual void Init(std::shared_ptr<IPopupData> data) { PopupData = std::move(data); }
    virtual void Close();

private:
    State state_ = State::Dormant;
};

class OverlayPopup : public Popup {
public:
    int priority = 0;   // larger is more urgent
    int Priority() const { return priority; }
};

class PopupCanvas : public km::Component {
public:
    std::string screen;   // the screen that owns the canvas
    std::vector<std::function<void()>> overlayRemoved;

    void SetCanvas();
    void OnDestroy() override;
};

class PopupManager : public km::Component {
public:
    enum class PopupOpenMode { Immediate = 0, NextFrame = 1 };

    static inline km::Ref<PopupManager> Instance;

    km::Ref<PopupCanvas> popupCanvas;
    std::deque<km::Ref<Popup>> popupQueue;
    std::vector<km::Ref<OverlayPopup>> overlayQueue;
    int popupCount = 0;
    km::Ref<Popup> currentPopup;

    bool HasActivePopup() const { return hasActivePopup_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void AddPopup(Popup* popup, PopupOpenMode openMode);
    void Close();
    void SetPopupCanvas(PopupCanvas* canvas);
    void PopupOpened();
    void PopupClosed();

private:
    Popup* ShowPopup(Popup* popupTemplate);
    bool hasActivePopup_ = false;
};

}  // namespace Vrel::UI

// A title bar with a coin text and a revive text; nothing updates them.
class TitleBar : public km::Component {
public:
    static inline km::Ref<TitleBar> _instance;
    km::Ref<km::UiText> coinsText;
    km::Ref<km::UiText> reviveText;
    void Start() override { _instance = this; }
    void OnDestroy() override {
        if (_instance.get() == this) _instance.reset();
    }
    void RefreshTitleBar() {}
};
