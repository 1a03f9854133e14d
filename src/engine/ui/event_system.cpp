/*
 * Turns touches, mouse movement and key actions into calls on the handler interfaces of interface
 * elements. Update reads the pointers first and the navigation keys second, and both go through
 * the same public methods that other code can call directly. State for a pointer is kept in
 * pointers_ under its id from one event to the next: a press fixes the press and drag targets,
 * moves update hover and drag, and a release decides between click and drop. The selection is
 * separate state, which presses can clear and which navigation, submit and cancel act on.
 */
#include "engine/ui/event_system.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/input/input_actions.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui.hpp"

namespace km {

namespace {
// Enabled systems in the order they were enabled, the last one being current. As a function-local
// static the list is built on first use, so it exists however early it is asked for. It does not
// own the systems, which is why OnDisable has to take them out.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> v;
    return v;
}
constexpr double kDoubleClickSeconds = 0.3;
}  // namespace

EventSystem* EventSystem::current() {
    auto& v = Systems();
    return v.empty() ? nullptr : v.back();
}

// The static's initialiser runs once per process, so the verbs are registered a single time
// however many event systems wake up.
void EventSystem::Awake() {
    UiSystem::Ensure();
    // The driver's pointer verbs act on interface elements from the first screen on; this runs
    // after start-up has registered the basic verbs, so it refines them.
    static const bool verbs = (Ui::RegisterScriptVerbs(), true);
    (void)verbs;
}

// Erasing before appending keeps one entry per system and moves a re-enabled one to the back. With
// A enabled and then B, current() is B; once B is disabled it is A again.
void EventSystem::OnEnable() {
    auto& v = Systems();
    std::erase(v, this);
    v.push_back(this);
}

// Exit events go out before the pointer state is dropped, so elements under a pointer learn that
// it left. With touchesDown_ emptied, a finger still held when the system is enabled again counts
// as a new press.
void EventSystem::OnDisable() {
    std::erase(Systems(), this);
    for (auto& [id, d] : pointers_) EnterExit(d, nullptr);
    pointers_.clear();
    touchesDown_.clear();
}

void EventSystem::Start() {
    if (firstSelectedGameObject) SetSelectedGameObject(firstSelectedGameObject.get());
}

// During OnDeselect nothing is selected, and during OnSelect the new object already is. selecting_
// turns away a change made from inside either handler, which would otherwise mix two sets of
// events. Null clears the selection, and choosing the current object again sends nothing.
void EventSystem::SetSelectedGameObject(Object* o) {
    if (selecting_) {
        Log::Warning("event system: selection changed while already changing it; ignored");
        return;
    }
    if (o == selected_.get()) return;
    selecting_ = true;
    BaseEventData e;
    Object* old = selected_.get();
    selected_.reset();
    if (old) ExecuteEvents::Execute<IDeselectHandler>(old, e, &IDeselectHandler::OnDeselect);
    selected_ = o;
    if (o) ExecuteEvents::Execute<ISelectHandler>(o, e, &ISelectHandler::OnSelect);
    selecting_ = false;
}

// An id of -1 asks whether some tracked pointer is over an element, the mouse's own entry
// included. Another id asks about that pointer alone, and an untracked one gives false. The answer
// is the hover found at the last event, not a new raycast.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    if (pointerId == -1) {
        for (auto& [id, d] : pointers_)
            if (d.pointerEnter) return true;
        return false;
    }
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.pointerEnter;
}

// The result points into pointers_. Adding other pointers does not move it, but PointerUp for this
// id and OnDisable erase the entry, so it must not be kept across events.
const PointerEventData* EventSystem::pointer(int id) const {
    auto it = pointers_.find(id);
    return it == pointers_.end() ? nullptr : &it->second;
}

PointerEventData& EventSystem::Data(int id) {
    auto [it, fresh] = pointers_.try_emplace(id);
    if (fresh) it->second.pointerId = id;
    return it->second;
}

// Takes the front hit alone. The stored result is replaced even when nothing is hit, so the
// element from the previous event does not linger as the target.
void EventSystem::Raycast(PointerEventData& d) {
    auto hits = UiSystem::RaycastAll(d.position);
    d.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

namespace {
// Climbs from the second object to the root looking for the first. An object counts as its own
// ancestor, which lets EnterExit keep a parent entered when the pointer moves from its child onto
// the parent itself.
bool IsAncestorOrSelf(const Object* a, const Object* of) {
    for (const Transform* t = of ? &of->transform() : nullptr; t; t = t->parent())
        if (t->gameObject() == a) return true;
    return false;
}
}  // namespace

// Moves the hover to a new element, or to none when enter is null. Entering covers the element and
// its ancestors, and hovered records them. With buttons A and B in one panel, moving from A to B
// sends exit to A and enter to B, while the panel, their common ancestor, hears nothing.
void EventSystem::EnterExit(PointerEventData& d, Object* enter) {
    // Forget objects that died since the last event.
    std::erase_if(d.hovered, [](Object* o) { return !o || !o->alive(); });
    if (d.pointerEnter && !d.pointerEnter->alive()) d.pointerEnter = nullptr;
    // Without an old or a new element there is no common ancestor to keep, so whatever is still
    // entered is left. This also covers an old element that died: its living ancestors get their
    // exit here, then an enter again if the new element shares them.
    if (!enter || !d.pointerEnter) {
        // Walks a copy because the handlers receive d and could change hovered during the loop.
        for (Object* o : std::vector<Object*>(d.hovered))
            if (o->alive()) ExecuteEvents::Execute<IPointerExitHandler>(o, d, &IPointerExitHandler::OnPointerExit);
        d.hovered.clear();
        d.pointerEnter = nullptr;
        if (!enter) return;
    }
    if (d.pointerEnter == enter) return;
    // The nearest object above both stays entered.
    Object* common = nullptr;
    for (Transform* t = d.pointerEnter ? &d.pointerEnter->transform() : nullptr; t && !common; t = t->parent())
        if (IsAncestorOrSelf(t->gameObject(), enter)) common = t->gameObject();
    // Exits run from the old element outwards and stop below the common ancestor. Without one, the
    // walk goes on to the root.
    for (Transform* t = d.pointerEnter ? &d.pointerEnter->transform() : nullptr; t; t = t->parent()) {
        Object* o = t->gameObject();
        if (o == common) break;
        ExecuteEvents::Execute<IPointerExitHandler>(o, d, &IPointerExitHandler::OnPointerExit);
        std::erase(d.hovered, o);
    }
    // Set between the two walks, so exit handlers still see the old element in pointerEnter and
    // enter handlers see the new one.
    d.pointerEnter = enter;
    for (Transform* t = &enter->transform(); t; t = t->parent()) {
        Object* o = t->gameObject();
        if (o == common) break;
        ExecuteEvents::Execute<IPointerEnterHandler>(o, d, &IPointerEnterHandler::OnPointerEnter);
        d.hovered.push_back(o);
    }
}

// Starts a press. The hover is brought up to date first, so a finger that lands without hovering
// sends enter before down. The selection is cleared before the down event, which leaves the
// pressed control free to select itself in its handler.
void EventSystem::PointerDown(int id, glm::vec2 pos) {
    PointerEventData& d = Data(id);
    d.delta = glm::vec2(0.f);
    d.position = pos;
    d.used = false;
    Raycast(d);
    Object* hit = d.pointerCurrentRaycast.gameObject;
    EnterExit(d, hit);
    d.eligibleForClick = true;
    d.dragging = false;
    d.useDragThreshold = true;
    d.pressPosition = pos;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    // Pressing something that cannot be selected clears the selection.
    if (ExecuteEvents::GetEventHandler<ISelectHandler>(hit) != selected_.get()) SetSelectedGameObject(nullptr);
    // The press belongs to the nearest down handler. If there is none, the nearest click handler
    // takes it, so a control that implements nothing but clicking can still match in PointerUp.
    Object* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(hit, d, &IPointerDownHandler::OnPointerDown);
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
    double now = Time::unscaledTime();
    if (pressed && pressed == d.pointerPress && now - d.clickTime < kDoubleClickSeconds) ++d.clickCount;
    else d.clickCount = 1;
    d.clickTime = now;
    d.pointerPress = pressed;
    d.rawPointerPress = hit;
    // The drag target is looked up apart from the press target, so a button inside a scrolling
    // list can hold the press while the list stands ready to drag. The handler called next may
    // clear useDragThreshold, which was reset above for this press.
    d.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(hit);
    if (d.pointerDrag)
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(d.pointerDrag, d,
                                                                &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

// Advances a possible drag after a move. The distance is measured from the press position, not
// from the last step, and compared squared to avoid a root. With a threshold of 10, a move of (6,
// 8) gives 100 and starts the drag, while (7, 7) gives 98 and does not.
void EventSystem::ProcessDrag(PointerEventData& d) {
    if (!d.pointerDrag || !d.pointerDrag->alive()) {
        d.pointerDrag = nullptr;
        return;
    }
    if (d.delta == glm::vec2(0.f)) return;
    if (!d.dragging) {
        float t = static_cast<float>(pixelDragThreshold);
        glm::vec2 moved = d.position - d.pressPosition;
        if (!d.useDragThreshold || glm::dot(moved, moved) >= t * t) {
            // dragging is still false inside OnBeginDrag. The same move then goes on to send the
            // first OnDrag.
            ExecuteEvents::Execute<IBeginDragHandler>(d.pointerDrag, d, &IBeginDragHandler::OnBeginDrag);
            d.dragging = true;
        }
    }
    if (!d.dragging) return;
    // A drag takes the press away: the pressed control is released and will not click.
    if (d.pointerPress && d.pointerPress != d.pointerDrag) {
        ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress, d, &IPointerUpHandler::OnPointerUp);
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    // Tested again because the handlers called above receive d and may have cleared the target.
    if (d.pointerDrag) ExecuteEvents::Execute<IDragHandler>(d.pointerDrag, d, &IDragHandler::OnDrag);
}

void EventSystem::PointerMove(int id, glm::vec2 pos) {
    PointerEventData& d = Data(id);
    d.delta = pos - d.position;
    d.position = pos;
    d.used = false;
    Raycast(d);
    EnterExit(d, d.pointerCurrentRaycast.gameObject);
    ProcessDrag(d);
}

// Ends a press in a fixed order: up, then click or drop, then end-drag, then exit. A release at a
// new position is first played as a move, so that hover, drag and the raycast used below belong to
// the release point.
void EventSystem::PointerUp(int id, glm::vec2 pos) {
    PointerEventData& d = Data(id);
    if (pos != d.position) PointerMove(id, pos);
    Object* hit = d.pointerCurrentRaycast.gameObject;
    if (d.pointerPress && d.pointerPress->alive())
        ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress, d, &IPointerUpHandler::OnPointerUp);
    // A click needs the handler under the release to be the one that took the press. Pressing
    // button A and releasing over B sends A its up event and clicks neither.
    Object* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
    if (d.pointerPress && d.pointerPress == clickHandler && d.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(d.pointerPress, d, &IPointerClickHandler::OnPointerClick);
    else if (d.pointerDrag && d.dragging)
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(hit, d, &IDropHandler::OnDrop);
    // The press is cleared before OnEndDrag, but dragging is cleared after it, so that handler
    // sees a drag in progress with no press.
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    if (d.pointerDrag && d.dragging && d.pointerDrag->alive())
        ExecuteEvents::Execute<IEndDragHandler>(d.pointerDrag, d, &IEndDragHandler::OnEndDrag);
    d.dragging = false;
    d.pointerDrag = nullptr;
    // A lifted finger is gone: whatever it was over is left.
    EnterExit(d, nullptr);
    // Copied out first because d refers to the entry erased below.
    int clicks = d.clickCount;
    double at = d.clickTime;
    pointers_.erase(id);
    // Keep the click history so a quick second tap counts as a double click.
    PointerEventData& kept = Data(id);
    kept.clickCount = clicks;
    kept.clickTime = at;
    kept.position = pos;
}

// Works on temporary event data, so scrolling leaves the hover, press and drag state of tracked
// pointers as it was.
void EventSystem::Scroll(glm::vec2 pos, glm::vec2 delta) {
    PointerEventData d;
    d.pointerId = -1;
    d.position = pos;
    d.scrollDelta = delta;
    auto hits = UiSystem::RaycastAll(pos);
    if (hits.empty()) return;
    ExecuteEvents::ExecuteHierarchy<IScrollHandler>(hits.front().gameObject, d, &IScrollHandler::OnScroll);
}

void EventSystem::SelectFirst() {
    // The upper-left interactable control of the top-most canvas that has one.
    auto canvases = UiSystem::SortedCanvases();
    Selectable* best = nullptr;
    int bestKey = 0;
    glm::vec2 bestPos(0.f);
    for (Selectable* s : Selectable::all()) {
        if (!s->IsInteractable() || s->navigation == Selectable::NavigationMode::None || !s->gameObject()->activeInHierarchy())
            continue;
        Canvas* c = s->gameObject()->GetComponentInParent<Canvas>();
        // Climbs past nested canvases that do not sort on their own, to the one whose place in the
        // sorted list decides the order.
        while (c && !c->sortsOnItsOwn()) {
            Transform* p = c->transform().parent();
            c = p ? p->gameObject()->GetComponentInParent<Canvas>() : nullptr;
        }
        if (!c) continue;
        int key = static_cast<int>(std::find(canvases.begin(), canvases.end(), c) - canvases.begin());
        Rect r = s->gameObject()->GetComponent<RectTransform>()->worldRect();
        // The top-left corner, since y grows upwards. Tops within half a unit count as one row,
        // where the smaller x wins: corners at (200, 400.3) and (50, 400) are level, so the second
        // is chosen.
        glm::vec2 pos(r.x, r.y + r.height);
        bool better = !best || key > bestKey ||
                      (key == bestKey && (pos.y > bestPos.y + 0.5f || (std::abs(pos.y - bestPos.y) <= 0.5f && pos.x < bestPos.x)));
        if (better) {
            best = s;
            bestKey = key;
            bestPos = pos;
        }
    }
    if (best) SetSelectedGameObject(best->gameObject());
}

void EventSystem::Navigate(MoveDirection dir) {
    if (!sendNavigationEvents || dir == MoveDirection::None) return;
    Object* sel = selected_.get();
    // With nothing active selected, the key press is spent on selecting a first control and does
    // not also move on from it.
    if (!sel || !sel->activeInHierarchy()) {
        if (selectOnNavigate) SelectFirst();
        return;
    }
    AxisEventData e;
    e.moveDir = dir;
    e.moveVector = dir == MoveDirection::Left ? glm::vec2(-1, 0)
                   : dir == MoveDirection::Right ? glm::vec2(1, 0)
                   : dir == MoveDirection::Up    ? glm::vec2(0, 1)
                                                 : glm::vec2(0, -1);
    ExecuteEvents::Execute<IMoveHandler>(sel, e, &IMoveHandler::OnMove);
}

void EventSystem::Submit() {
    if (!sendNavigationEvents) return;
    if (Object* sel = selected_.get(); sel && sel->activeInHierarchy()) {
        BaseEventData e;
        ExecuteEvents::Execute<ISubmitHandler>(sel, e, &ISubmitHandler::OnSubmit);
    }
}

void EventSystem::Cancel() {
    if (Object* sel = selected_.get(); sel && sel->activeInHierarchy() && sendNavigationEvents) {
        BaseEventData e;
        ExecuteEvents::Execute<ICancelHandler>(sel, e, &ICancelHandler::OnCancel);
    }
    // Cleared before the raise so that a listener can take this press; the answer then stands
    // until the next Cancel. The event is raised whether or not something is selected.
    backTaken_ = false;
    backPressed.Raise();
}

// Reading the input layer ------------------------------------------------------------------------

void EventSystem::ReadPointers() {
    // Fingers still down after this frame, which become the new touchesDown_. Those that ended are
    // listed apart so that the loop for vanished fingers does not lift them twice.
    std::map<int, glm::vec2> seen;
    std::vector<int> ended;
    int n = Input::touchCount();
    if (!multiTouchEnabled) n = std::min(n, 1);
    for (int i = 0; i < n; ++i) {
        Touch t = Input::GetTouch(i);
        auto was = touchesDown_.find(t.fingerId);
        bool wasDown = was != touchesDown_.end();
        // The input layer may show a phase for more than one frame: react to changes only.
        if (!wasDown) PointerDown(t.fingerId, t.position);
        else if (t.position != was->second) PointerMove(t.fingerId, t.position);
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            PointerUp(t.fingerId, t.position);
            ended.push_back(t.fingerId);
        } else {
            seen[t.fingerId] = t.position;
        }
    }
    // A finger that vanished without ending (input reset, multi-touch switched off) is lifted.
    for (auto& [id, pos] : touchesDown_)
        if (!seen.count(id) && std::find(ended.begin(), ended.end(), id) == ended.end()) PointerUp(id, pos);
    touchesDown_ = std::move(seen);
    // The mouse without a button: hover only.
    if (touchesDown_.empty()) {
        glm::vec2 m = Input::mousePosition();
        if (m != lastMouse_) {
            // lastMouse_ starts at -1, so the first reading is recorded without an event and
            // hovering begins once the mouse moves.
            if (lastMouse_.x >= 0) PointerMove(-1, m);
            lastMouse_ = m;
        }
    }
}

void EventSystem::ReadNavigation() {
    if (!sendNavigationEvents) return;
    // A field being typed into takes the keys itself.
    if (InputField::focused() || InputField::tookKeysThisFrame()) return;
    static const InputAction kSubmit{"Submit"}, kBack{"Back"}, kLeft{"NavigateLeft"}, kRight{"NavigateRight"}, kUp{"NavigateUp"},
        kDown{"NavigateDown"};
    // Submit and back act once, when the key goes down, whereas directions are read as held so
    // that they can repeat. With several held, left wins over right, then up, then down, so there
    // is no diagonal.
    if (InputActions::GetActionDown(kSubmit)) Submit();
    if (InputActions::GetActionDown(kBack)) Cancel();
    MoveDirection dir = MoveDirection::None;
    if (InputActions::GetAction(kLeft)) dir = MoveDirection::Left;
    else if (InputActions::GetAction(kRight)) dir = MoveDirection::Right;
    else if (InputActions::GetAction(kUp)) dir = MoveDirection::Up;
    else if (InputActions::GetAction(kDown)) dir = MoveDirection::Down;
    double now = Time::unscaledTime();
    if (dir == MoveDirection::None) {
        heldDir_ = MoveDirection::None;
        return;
    }
    // A new direction moves at once and then waits. With the defaults, a key held from time 0
    // moves at 0, 0.5, 0.6 and 0.7 s. The next time is counted from now, so a long frame causes
    // one step and not a burst.
    if (dir != heldDir_) {
        heldDir_ = dir;
        nextRepeat_ = now + repeatDelay;
        Navigate(dir);
    } else if (now >= nextRepeat_) {
        nextRepeat_ = now + repeatRate;
        Navigate(dir);
    }
}

void EventSystem::Update() {
    // Several systems may be enabled at once; letting the current one alone read input keeps a
    // press from being handled twice.
    if (current() != this) return;
    ReadPointers();
    ReadNavigation();
}

// The quoted names are those the registry knows the fields by, so renaming a member leaves them
// valid, while changing a string does not.
KM_COMPONENT(EventSystem) {
    t.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
    t.Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);
    t.Field("selectOnNavigate", &EventSystem::selectOnNavigate);
    t.Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject);
    t.Field("repeatDelay", &EventSystem::repeatDelay);
    t.Field("repeatRate", &EventSystem::repeatRate);
}

}  // namespace km
