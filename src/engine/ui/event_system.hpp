#pragma once
// The event system: routes pointer, scroll and navigation input to interface elements.
//
// Pointers (touches, and the mouse's left button, which the input layer reports as a touch) hit
// the top-most graphic that accepts the pointer, through canvas order; the events then go to the
// nearest element at or above the hit that handles them: enter and exit as the pointer moves,
// down and up, click when released over what was pressed, begin-drag once the pointer has moved
// the drag threshold, drag, end-drag and drop, and scroll. Keyboard and controller navigation
// moves the selection between selectable controls (arrows / d-pad), presses the selected one
// (Enter / A) and sends cancel to it (Escape / B), then announces the back key.
//
// Components take events by deriving from the handler interfaces below.
#include <functional>
#include <map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/ui_system.hpp"

namespace km {

enum class MoveDirection { Left, Up, Right, Down, None };

struct PointerEventData {
    int pointerId = 0;
    glm::vec2 position{0.f};        // screen pixels, origin bottom-left
    glm::vec2 delta{0.f};           // since the last event of this pointer
    glm::vec2 pressPosition{0.f};
    glm::vec2 scrollDelta{0.f};
    Object* pointerEnter = nullptr;
    Object* pointerPress = nullptr;      // the handler that took the press
    Object* rawPointerPress = nullptr;   // the object hit by the press
    Object* pointerDrag = nullptr;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Object*> hovered;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;   // a potential-drag handler may switch it off
    int clickCount = 0;
    double clickTime = 0;           // unscaled s of the last click
    bool used = false;
    void Use() { used = true; }
};

struct AxisEventData {
    MoveDirection moveDir = MoveDirection::None;
    glm::vec2 moveVector{0.f};
    bool used = false;
    void Use() { used = true; }
};

struct BaseEventData {
    bool used = false;
    void Use() { used = true; }
};

struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData&) = 0;
};
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
struct IDropHandler { virtual ~IDropHandler() = default; virtual void OnDrop(PointerEventData&) = 0; };
struct IScrollHandler { virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData&) = 0; };
struct ISelectHandler { virtual ~ISelectHandler() = default; virtual void OnSelect(BaseEventData&) = 0; };
struct IDeselectHandler { virtual ~IDeselectHandler() = default; virtual void OnDeselect(BaseEventData&) = 0; };
struct IMoveHandler { virtual ~IMoveHandler() = default; virtual void OnMove(AxisEventData&) = 0; };
struct ISubmitHandler { virtual ~ISubmitHandler() = default; virtual void OnSubmit(BaseEventData&) = 0; };
struct ICancelHandler { virtual ~ICancelHandler() = default; virtual void OnCancel(BaseEventData&) = 0; };

namespace ExecuteEvents {
// Calls fn on every active, enabled component of o that implements H. True when one did.
template <class H, class D>
bool Execute(Object* o, D& data, void (H::*fn)(D&)) {
    if (!o || o->destroyed() || !o->activeInHierarchy()) return false;
    std::vector<std::pair<H*, std::shared_ptr<Liveness>>> targets;
    for (auto& c : o->components())
        if (auto* h = dynamic_cast<H*>(c.get()); h && c->isActiveAndEnabled() && !c->destroyRequested())
            targets.emplace_back(h, c->liveness());
    for (auto& [h, life] : targets)
        if (life->alive) (h->*fn)(data);   // an earlier handler may have destroyed it
    return !targets.empty();
}
template <class H>
bool Has(Object* o) {
    if (!o || !o->activeInHierarchy()) return false;
    for (auto& c : o->components())
        if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return true;
    return false;
}
// The nearest object at or above o that handles H.
template <class H>
Object* GetEventHandler(Object* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (Has<H>(t->gameObject())) return t->gameObject();
    return nullptr;
}
// Sends to the nearest handler at or above o; returns it (null when none).
template <class H, class D>
Object* ExecuteHierarchy(Object* o, D& data, void (H::*fn)(D&)) {
    Object* h = GetEventHandler<H>(o);
    if (h) Execute<H>(h, data, fn);
    return h;
}
}  // namespace ExecuteEvents

class EventSystem : public Component {
public:
    int pixelDragThreshold = 10;          // screen pixels a press must move to become a drag
    bool sendNavigationEvents = true;
    // With nothing selected, a navigation key selects the first control (desktop menus); screens
    // where the arrows drive (the level) switch it off.
    bool selectOnNavigate = true;
    Ref<Object> firstSelectedGameObject;
    float repeatDelay = 0.5f;             // s before a held navigation key repeats
    float repeatRate = 0.1f;              // s between repeats

    // Off: only the first touch counts (other fingers are ignored).
    static inline bool multiTouchEnabled = true;
    // The back key (Escape, controller B / Back) went down; raised after the selected control's
    // cancel. The game's back-key router listens here.
    static inline Event<> backPressed;
    // A listener of backPressed that closed something with this press takes it, so the router
    // leaves the key's release alone (one press closes one layer). Cleared at the next press.
    static void TakeBackPress() { backTaken_ = true; }
    static bool backPressTaken() { return backTaken_; }

    static EventSystem* current();
    static inline bool backTaken_ = false;
    Object* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(Object* o);
    bool alreadySelecting() const { return selecting_; }
    // Whether a pointer (any, when -1 is not tracked) is over an interface element.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    std::vector<RaycastResult> RaycastAll(glm::vec2 screen) const { return UiSystem::RaycastAll(screen); }

    // Synchronous input (the driver, tests, and the per-frame input reading all come here).
    void PointerDown(int pointerId, glm::vec2 position);
    void PointerMove(int pointerId, glm::vec2 position);
    void PointerUp(int pointerId, glm::vec2 position);
    void Scroll(glm::vec2 position, glm::vec2 delta);
    void Navigate(MoveDirection dir);
    void Submit();
    void Cancel();
    const PointerEventData* pointer(int pointerId) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    PointerEventData& Data(int id);
    void Raycast(PointerEventData& d);
    void EnterExit(PointerEventData& d, Object* newEnter);
    void ProcessDrag(PointerEventData& d);
    void ReadPointers();
    void ReadNavigation();
    void SelectFirst();

    Ref<Object> selected_;
    bool selecting_ = false;
    std::map<int, PointerEventData> pointers_;
    std::map<int, glm::vec2> touchesDown_;   // fingers seen down, for reading the input layer
    glm::vec2 lastMouse_{-1.f};
    MoveDirection heldDir_ = MoveDirection::None;
    double nextRepeat_ = 0;
};

}  // namespace km
