/*
 * Gives controls their shared interaction states, colour tint, focus ring and arrow navigation,
 * and builds buttons, toggles, sliders and scrollbars on top. Pointer and selection handlers set
 * flags, Evaluate reduces the flags to one state, and DoStateTransition shows it. Update evaluates
 * again so that changes without an event, such as a canvas group switching off, are seen too.
 * Enabled controls sit in one static list, which the arrow search walks. Toggle, Slider and
 * Scrollbar send changes through a Set method that updates the visuals before calling the
 * control's own listeners.
 */
#include "engine/ui/selectable.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace km {

// Colour blocks ---------------------------------------------------------------------------------

bool FieldCodec<ColorBlock>::Read(const Json& j, ColorBlock& out, LoadContext& ctx) {
    if (!j.is_object()) return false;
    struct Entry {
        const char* name;
        Color ColorBlock::*member;
    };
    // Pairing names with member pointers lets one loop fill the five colours.
    static const Entry entries[] = {{"normalColor", &ColorBlock::normalColor},
                                    {"highlightedColor", &ColorBlock::highlightedColor},
                                    {"pressedColor", &ColorBlock::pressedColor},
                                    {"selectedColor", &ColorBlock::selectedColor},
                                    {"disabledColor", &ColorBlock::disabledColor}};
    for (auto& [key, value] : j.items()) {
        bool known = false;
        for (auto& e : entries)
            if (key == e.name) {
                known = true;
                // A bad value ends the read with failure, but entries read before it are already
                // in out. Entries that are absent keep the value out came with.
                if (!FieldCodec<Color>::Read(value, out.*e.member, ctx)) return false;
            }
        if (key == "colorMultiplier" || key == "fadeDuration") {
            known = true;
            if (!value.is_number()) return false;
            (key == "colorMultiplier" ? out.colorMultiplier : out.fadeDuration) = value.get<float>();
        }
        // An unknown name is reported without failing the read, so the remaining entries still
        // load.
        if (!known) ctx.Error("colors has no entry '" + key + "'");
    }
    return true;
}

void FieldCodec<ColorBlock>::Write(const ColorBlock& v, Json& out) {
    out = Json::object();
    FieldCodec<Color>::Write(v.normalColor, out["normalColor"]);
    FieldCodec<Color>::Write(v.highlightedColor, out["highlightedColor"]);
    FieldCodec<Color>::Write(v.pressedColor, out["pressedColor"]);
    FieldCodec<Color>::Write(v.selectedColor, out["selectedColor"]);
    FieldCodec<Color>::Write(v.disabledColor, out["disabledColor"]);
    out["colorMultiplier"] = v.colorMultiplier;
    out["fadeDuration"] = v.fadeDuration;
}

// Selectable ------------------------------------------------------------------------------------

namespace {
// A static inside a function is built on first use, so it does not depend on the order in which
// other globals are set up. The pointers are not owned; OnDisable has to take each one out.
std::vector<Selectable*>& Selectables() {
    static std::vector<Selectable*> v;
    return v;
}
// Alpha is scaled along with the colour channels.
Color Scale(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
}  // namespace

const std::vector<Selectable*>& Selectable::all() { return Selectables(); }

void Selectable::Awake() {
    EnsureRect(gameObject());
    // A graphic assigned beforehand is kept; the control's own one is the fallback.
    if (!targetGraphic) targetGraphic = gameObject()->GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    auto& v = Selectables();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
    // The object may have become the selected one while this control was disabled, so the flag is
    // taken from the event system.
    if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject()) hasSelection_ = true;
    Evaluate(true);
}

void Selectable::OnDisable() {
    std::erase(Selectables(), this);
    // Cleared before the transition below, which reads hasSelection_ to switch the focus ring off.
    pointerInside_ = pointerDown_ = hasSelection_ = false;
    shownOnce_ = false;
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::Update() { Evaluate(false); }

bool Selectable::IsInteractable() const {
    // A canvas group can switch off a control whose own flag is still on.
    return interactable && CanvasGroup::Effective(gameObject()).interactable;
}

// The order is the priority: a disabled control shows as disabled even while held, and a selected
// one under the pointer shows Selected, not Highlighted.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Evaluate(bool instant) {
    SelectionState s = currentSelectionState();
    // Handled before the early return because selection can change while the state stays the same,
    // as when a held control loses selection and remains Pressed.
    if (focusGraphic) {
        bool ring = hasSelection_ && s != SelectionState::Disabled;
        if (focusGraphic->enabled() != ring) focusGraphic->SetEnabled(ring);
    }
    if (shownOnce_ && s == shown_) return;
    // The first state shown appears at once, so a control does not fade in from an unrelated
    // colour.
    DoStateTransition(s, instant || !shownOnce_);
}

void Selectable::DoStateTransition(SelectionState s, bool instant) {
    shown_ = s;
    shownOnce_ = true;
    if (focusGraphic) focusGraphic->SetEnabled(hasSelection_ && s != SelectionState::Disabled);
    // The state is recorded above even when there is nothing to tint, so Evaluate does not repeat
    // the transition every frame.
    if (transition != Transition::ColorTint || !targetGraphic) return;
    Color c = colors.normalColor;
    switch (s) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Selected: c = colors.selectedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    targetGraphic->CrossFadeColor(Scale(c, colors.colorMultiplier), instant ? 0.f : colors.fadeDuration, true, true);
}

void Selectable::Select() {
    auto* es = EventSystem::current();
    // A call made from inside a selection change is dropped, so handlers cannot start a nested
    // one.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    Evaluate(false);
}
void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    Evaluate(false);
}
void Selectable::OnPointerDown(PointerEventData&) {
    // With navigation set to None, a press works the control without taking the selection from
    // another.
    if (IsInteractable() && navigation != NavigationMode::None) Select();
    // Set even when the control is disabled; currentSelectionState ranks Disabled higher, so the
    // press stays unseen until the control becomes interactable.
    pointerDown_ = true;
    Evaluate(false);
}
void Selectable::OnPointerUp(PointerEventData&) {
    pointerDown_ = false;
    Evaluate(false);
}
void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    Evaluate(false);
}
void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    Evaluate(false);
}

void Selectable::OnMove(AxisEventData& e) {
    Selectable* next = nullptr;
    switch (e.moveDir) {
        case MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case MoveDirection::Right: next = FindSelectableOnRight(); break;
        case MoveDirection::Up: next = FindSelectableOnUp(); break;
        case MoveDirection::Down: next = FindSelectableOnDown(); break;
        case MoveDirection::None: break;
    }
    // The event is marked used only when there is an active neighbour to go to.
    if (next && next->gameObject()->activeInHierarchy()) {
        e.Use();
        next->Select();
    }
}

namespace {
// Whether a control the arrows may lead to from `from` is seen: its middle inside every clipping
// rectangle above it that does not also hold `from`. Coming into a scrolled list, the arrows land
// on what the list shows; moving along the list they may go on to its hidden part, which lists
// that page or scroll bring into view.
bool SeenFrom(const Selectable& s, glm::vec2 middle, const Transform& from) {
    // Starts at the parent, so a mask on the control itself does not count.
    for (Transform* t = s.transform().parent(); t; t = t->parent()) {
        Object* o = t->gameObject();
        auto* rm = o->GetComponent<RectMask2D>();
        auto* m = o->GetComponent<Mask>();
        if (!(rm && rm->enabled()) && !(m && m->enabled())) continue;
        // Both controls lie under this mask, so it does not restrict the move.
        if (from.IsChildOf(t)) continue;
        auto* rt = o->GetComponent<RectTransform>();
        if (!rt) continue;
        Rect clip = rt->worldRect();
        // A middle exactly on the border counts as inside.
        if (middle.x < clip.x || middle.x > clip.x + clip.width || middle.y < clip.y || middle.y > clip.y + clip.height)
            return false;
    }
    return true;
}
}  // namespace

bool Selectable::LaidOutMirrored() const {
    auto* rt = gameObject()->GetComponent<RectTransform>();
    return rt && rt->mirrored();
}

// Finds the neighbour for one arrow, with dir as a unit step along an axis. An explicit target
// that can be used is returned directly; otherwise candidates are scored by distance and
// alignment. Horizontal and Vertical modes search only when axis matches them. The result is null
// when nothing qualifies.
Selectable* Selectable::FindInDirection(glm::vec2 dir, NavigationMode axis, const Ref<Selectable>& explicitTarget) const {
    if (navigation == NavigationMode::None) return nullptr;
    if (navigation == NavigationMode::Explicit) {
        // No neighbour named: the arrows stay. A named one that is hidden or off for now (a
        // button shown only for some cars) leaves the way to what lies in that direction.
        Selectable* named = explicitTarget.get();
        if (!named || (named->gameObject()->activeInHierarchy() && named->IsInteractable())) return named;
    } else if (navigation != NavigationMode::Automatic && navigation != axis) {
        return nullptr;
    }
    auto* rt = gameObject()->GetComponent<RectTransform>();
    if (!rt) return nullptr;
    Rect me = rt->worldRect();
    glm::vec2 from(me.x + me.width / 2, me.y + me.height / 2);
    // Start from this control's edge in that direction, so wide neighbours are not favoured.
    from += dir * glm::vec2(me.width / 2, me.height / 2);
    // A screen drawn over another (a store over the home screen, a list over the level) keeps the
    // focus: the arrows never lead to a control on a canvas drawn below this one's.
    auto layer = [](const Selectable* s) {
        const Canvas* c = s->gameObject()->GetComponentInParent<Canvas>();
        c = c ? c->rootCanvas() : nullptr;
        // A control without a canvas ranks lowest, so it can lead to any layer, but controls on a
        // canvas do not lead to it.
        return c ? c->sortKey() : std::numeric_limits<int>::min();
    };
    const int myLayer = layer(this);
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : Selectables()) {
        // Equal layers pass, so separate canvases with the same sort key can be crossed.
        if (s == this || !s->IsInteractable() || s->navigation == NavigationMode::None ||
            !s->gameObject()->activeInHierarchy() || layer(s) < myLayer)
            continue;
        auto* srt = s->gameObject()->GetComponent<RectTransform>();
        if (!srt) continue;
        Rect r = srt->worldRect();
        glm::vec2 to(r.x + r.width / 2, r.y + r.height / 2);
        glm::vec2 v = to - from;
        float along = glm::dot(dir, v);
        // Drops what lies behind or exactly beside the starting edge. A positive value also means
        // v is not zero, so the division below is defined.
        if (along <= 0 || !SeenFrom(*s, to, transform())) continue;
        // Favours near and straight ahead: going right, a control at (100, 0) scores 0.01 and one
        // at (100, 100) scores 0.005. One at (50, 50) also scores 0.01, and on such a tie the one
        // earlier in the list stays.
        float score = along / glm::dot(v, v);
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

// Button ------------------------------------------------------------------------------------------

void Button::Press() {
    // Press can also be called from code or scene events, so the check is here and not in the
    // pointer handler.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // The shared hook hears of the press before the button's own listeners run.
    if (anyPressed) anyPressed->Pressed(*this);
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::OnSubmit(BaseEventData&) {
    Press();
    // A listener may just have disabled or hidden this button, so the state is checked again
    // before going on.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    DoStateTransition(SelectionState::Pressed, false);
    StartRoutine(FlashPressed());
}

Routine Button::FlashPressed() {
    co_await WaitRealSeconds{colors.fadeDuration};
    DoStateTransition(currentSelectionState(), false);
}

// Toggle ------------------------------------------------------------------------------------------

void Toggle::Awake() {
    Selectable::Awake();
    // Instant, so the mark does not fade when the toggle first appears.
    PlayEffect(true);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // A disabled toggle is not registered, so joining the group is repeated on each enable.
    if (group) SetGroup(group.get());
    PlayEffect(true);
}

void Toggle::OnDisable() {
    // Uses registeredIn_, the group that really holds this toggle; the group field may have been
    // changed directly since.
    if (registeredIn_) registeredIn_->UnregisterToggle(this);
    registeredIn_ = nullptr;
    Selectable::OnDisable();
}

void Toggle::Start() { PlayEffect(true); }

void Toggle::SetGroup(ToggleGroup* g) {
    if (registeredIn_ && registeredIn_ != g) registeredIn_->UnregisterToggle(this);
    group = g;
    registeredIn_ = nullptr;
    // A disabled toggle just remembers its group and joins in OnEnable.
    if (g && isActiveAndEnabled()) {
        g->RegisterToggle(this);
        registeredIn_ = g;
        // A toggle that is on when it joins turns the others off, so the last one to join wins.
        if (isOn) g->NotifyToggleOn(this);
    }
}

void Toggle::Set(bool on, bool notify) {
    if (isOn == on) return;
    // Written before the group is asked, because AnyTogglesOn reads this very flag.
    isOn = on;
    if (group && group->isActiveAndEnabled() && isActiveAndEnabled()) {
        // A group without switch-off keeps this one on when it is the last one on.
        if (isOn || (!group->AnyTogglesOn() && !group->allowSwitchOff)) {
            isOn = true;
            // The others are turned off first, so their listeners hear false before this toggle's
            // hear true.
            group->NotifyToggleOn(this, notify);
        }
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    // Passes isOn and not the argument, so after a refused switch-off the listeners are told true.
    if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::InternalToggle() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // Toggles report to the same hook as buttons, before the value changes.
    if (Button::anyPressed) Button::anyPressed->Pressed(*this);
    Set(!isOn, true);
}

void Toggle::PlayEffect(bool instant) {
    if (!graphic) return;
    graphic->CrossFadeAlpha(isOn ? 1.f : 0.f, instant ? 0.f : 0.1f, true);
}

void Toggle::OnPointerClick(PointerEventData&) { InternalToggle(); }
void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

// Counts registered toggles, which leaves out disabled ones.
bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn; });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto* t : toggles_)
        if (t->isOn) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (auto* t : toggles_)
        if (t->isOn) return t;
    return nullptr;
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
    // Walks a copy, since a listener may enable or disable toggles and so change the list.
    for (auto* t : std::vector<Toggle*>(toggles_)) {
        if (t == on || !t->isOn) continue;
        // Written directly instead of through Set, so the group's rule is not applied again for
        // each toggle turned off.
        t->isOn = false;
        t->PlayEffect(t->toggleTransition == Toggle::ToggleTransition::None);
        if (sendCallback) t->onValueChanged.Invoke(false);
    }
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    // With switch-off forbidden, Set would turn the last toggle back on, so it is allowed for the
    // length of the loop and the old setting is then restored.
    bool keep = allowSwitchOff;
    allowSwitchOff = true;
    for (auto* t : std::vector<Toggle*>(toggles_)) t->Set(false, sendCallback);
    allowSwitchOff = keep;
}

// With none on and switch-off forbidden, the first registered toggle is turned on. With several
// on, the first of them stays.
void ToggleGroup::EnsureValidState() {
    if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) {
        toggles_.front()->Set(true, true);
        return;
    }
    auto on = ActiveToggles();
    if (on.size() > 1) NotifyToggleOn(on.front());
}

void ToggleGroup::RegisterToggle(Toggle* t) {
    // Kept free of duplicates and in order of joining, which decides the winner in
    // EnsureValidState.
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) { std::erase(toggles_, t); }

// Sliders and scrollbars ------------------------------------------------------------------------------

int AxisOf(SliderDirection d) { return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1; }
// True where the value grows toward the left or the bottom.
bool IsReversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }

namespace {
bool IsMirrored(const Component& c) {
    auto* rt = RectOf(c.gameObject());
    return rt && rt->mirrored();
}
}  // namespace

// Turns an arrow into +1, -1 or 0 for the value. Left on a RightToLeft control gives -1, which the
// reversal makes +1. An arrow across the control's axis gives 0, which the callers take as a move
// to a neighbour. Mirroring swaps left and right only.
float StepSign(SliderDirection d, MoveDirection m, bool mirrored) {
    int a = AxisOf(d);
    float sign = 0;
    // The arrows move the handle the way it is seen.
    if (mirrored && a == 0) m = m == MoveDirection::Left ? MoveDirection::Right : m == MoveDirection::Right ? MoveDirection::Left : m;
    if (a == 0 && m == MoveDirection::Right) sign = 1;
    if (a == 0 && m == MoveDirection::Left) sign = -1;
    if (a == 1 && m == MoveDirection::Up) sign = 1;
    if (a == 1 && m == MoveDirection::Down) sign = -1;
    return IsReversed(d) ? -sign : sign;
}

// Slider ------------------------------------------------------------------------------------------

float Slider::ClampValue(float v) const {
    // The limits may be given in either order, while std::clamp needs the lower one first.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero.
    if (std::abs(maxValue - minValue) < 1e-6f) return 0;
    // Works for a falling range too: from 10 to 0, a value of 8 gives -2 / -10 = 0.2.
    return std::clamp((value - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float n) { Set(minValue + (maxValue - minValue) * std::clamp(n, 0.f, 1.f), true); }

void Slider::Set(float v, bool notify) {
    v = ClampValue(v);
    // Comparing with lastShown_ as well catches a value that was written to the field directly and
    // is not drawn yet. In that case the visuals update but no event is raised.
    if (v == value && lastShown_ == value) return;
    bool changed = v != value;
    value = v;
    UpdateVisuals();
    if (notify && changed) onValueChanged.Invoke(value);
}

void Slider::Start() {
    // Brings a loaded value into range without telling listeners.
    value = ClampValue(value);
    UpdateVisuals();
}

void Slider::Update() {
    Selectable::Update();
    // The value field may be set directly (scene code, the driver's "set" verb).
    if (value != lastShown_) {
        // Such a write is clamped and drawn here, with no event.
        value = ClampValue(value);
        UpdateVisuals();
    }
}

// Places fill and handle by anchors, as fractions of their parent, so they follow when it is
// resized. At 0.25, LeftToRight fills 0 to 0.25 and RightToLeft fills 0.75 to 1. The other axis
// spans the whole parent.
void Slider::UpdateVisuals() {
    lastShown_ = value;
    float n = normalizedValue();
    int a = AxisOf(direction);
    if (fillRect) {
        glm::vec2 lo(0.f), hi(1.f);
        if (IsReversed(direction)) lo[a] = 1 - n;
        else hi[a] = n;
        fillRect->anchorMin = lo;
        fillRect->anchorMax = hi;
    }
    if (handleRect) {
        glm::vec2 lo(0.f), hi(1.f);
        // Both anchors meet in one point along the axis, so the handle moves without being
        // stretched.
        lo[a] = hi[a] = IsReversed(direction) ? 1 - n : n;
        handleRect->anchorMin = lo;
        handleRect->anchorMax = hi;
    }
}

void Slider::UpdateDrag(glm::vec2 screen) {
    RectTransform* area = nullptr;
    // The anchors are fractions of the parent, so the pointer is measured in that same rectangle.
    // The fill's parent and then the slider itself stand in when there is no handle.
    if (handleRect) area = handleRect->parentRect();
    if (!area && fillRect) area = fillRect->parentRect();
    if (!area) area = gameObject()->GetComponent<RectTransform>();
    glm::vec2 local;
    if (!area || !area->ScreenPointToLocal(screen, local)) return;
    Rect r = area->rect();
    int a = AxisOf(direction);
    float span = a == 0 ? r.width : r.height;
    if (span <= 0) return;
    // Example: with the rectangle starting at -50 and 200 wide, a pointer at 0 with no offset
    // gives 50 / 200 = 0.25.
    float n = ((local - offset_)[a] - (a == 0 ? r.x : r.y)) / span;
    n = std::clamp(n, 0.f, 1.f);
    SetNormalizedValue(IsReversed(direction) ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    // Checked before the base call, so a press on a disabled slider leaves no pressed flag behind.
    if (!IsInteractable()) return;
    Selectable::OnPointerDown(e);
    // Forgets the previous grab; a press beside the handle keeps zero and moves the value to the
    // pointer.
    offset_ = glm::vec2(0.f);
    glm::vec2 local;
    // Grabbing the handle keeps it under the finger where it was taken.
    if (handleRect && handleRect->ContainsScreenPoint(e.position) && handleRect->ScreenPointToLocal(e.position, local))
        offset_ = local;
    else UpdateDrag(e.position);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnDrag(PointerEventData& e) {
    if (!IsInteractable()) return;
    UpdateDrag(e.position);
}

void Slider::OnMove(AxisEventData& e) {
    // Ten steps cross a range of fractions: from 0 to 50, one arrow moves 5.
    float step = wholeNumbers ? 1.f : (maxValue - minValue) * 0.1f;
    float sign = IsInteractable() ? StepSign(direction, e.moveDir, IsMirrored(*this)) : 0.f;
    if (sign == 0) return Selectable::OnMove(e);
    Set(value + sign * step, true);
    // Used even when the value is already at its limit, so pressing on at the end does not move
    // the focus away.
    e.Use();
}

// Scrollbar -------------------------------------------------------------------------------------------

void Scrollbar::Set(float v, bool notify) {
    v = std::clamp(v, 0.f, 1.f);
    // Snaps to evenly spaced stops: with 5 steps, 0.6 becomes 2.4, rounds to 2 and gives 0.5. With
    // 1 step or fewer the value stays continuous.
    if (numberOfSteps > 1) v = std::round(v * (numberOfSteps - 1)) / (numberOfSteps - 1);
    bool changed = v != value;
    value = v;
    UpdateVisuals();
    if (notify && changed) onValueChanged.Invoke(value);
}

void Scrollbar::Start() { UpdateVisuals(); }

void Scrollbar::Update() {
    Selectable::Update();
    // ScrollRect writes size straight into the field, so both fields are compared each frame.
    if (value != shownValue_ || size != shownSize_) UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    shownValue_ = value;
    shownSize_ = size;
    if (!handleRect) return;
    int a = AxisOf(direction);
    float s = std::clamp(size, 0.f, 1.f);
    // The value covers only the track the handle leaves free, so the handle stays inside. With
    // size 0.25, a value of 1 puts it at 0.75 to 1, or at 0 to 0.25 when reversed.
    float move = std::clamp(value, 0.f, 1.f) * (1 - s);
    glm::vec2 lo(0.f), hi(1.f);
    if (IsReversed(direction)) {
        lo[a] = 1 - move - s;
        hi[a] = 1 - move;
    } else {
        lo[a] = move;
        hi[a] = move + s;
    }
    handleRect->anchorMin = lo;
    handleRect->anchorMax = hi;
}

void Scrollbar::UpdateDrag(glm::vec2 screen) {
    if (!handleRect) return;
    RectTransform* area = handleRect->parentRect();
    glm::vec2 local;
    if (!area || !area->ScreenPointToLocal(screen, local)) return;
    Rect r = area->rect();
    int a = AxisOf(direction);
    float parentSize = a == 0 ? r.width : r.height;
    float remaining = parentSize * (1 - std::clamp(size, 0.f, 1.f));
    // A handle that fills the track has nowhere to go, and the division below would fail.
    if (remaining <= 0) return;
    glm::vec2 handleSize = handleRect->size();
    // Subtracting offset_ gives the handle's centre, and half its size more gives its near edge.
    // On a track of 200 with a handle of 50, a centre at 100 gives 75 of 150 free, so 0.5.
    float corner = (local - offset_)[a] - (a == 0 ? r.x : r.y) - handleSize[a] * 0.5f;
    float n = std::clamp(corner / remaining, 0.f, 1.f);
    Set(IsReversed(direction) ? 1 - n : n, true);
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable() || !handleRect) return;
    // A press on the handle changes nothing until it is dragged.
    if (handleRect->ContainsScreenPoint(e.position)) return;
    // A press on the bar beside the handle pages toward it.
    glm::vec2 local;
    if (!handleRect->ScreenPointToLocal(e.position, local)) return;
    float along = local[AxisOf(direction)];
    // One page is the handle's share: at size 0.25, a press moves 0.5 to 0.75. An empty handle
    // still moves by 0.1, and Set clamps at the ends.
    float step = size > 0 ? size : 0.1f;
    bool forward = IsReversed(direction) ? along < 0 : along > 0;
    Set(value + (forward ? step : -step), true);
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Scrollbar::OnBeginDrag(PointerEventData& e) {
    offset_ = glm::vec2(0.f);
    glm::vec2 local;
    // Measured where the press happened, since the pointer may have moved before the drag began.
    if (handleRect && handleRect->ContainsScreenPoint(e.pressPosition) && handleRect->ScreenPointToLocal(e.pressPosition, local)) {
        Rect hr = handleRect->rect();
        // Taken from the handle's centre, as UpdateDrag expects. A press outside the handle leaves
        // zero, which centres the handle on the pointer.
        offset_ = local - glm::vec2(hr.x + hr.width / 2, hr.y + hr.height / 2);
    }
}

void Scrollbar::OnDrag(PointerEventData& e) {
    if (!IsInteractable()) return;
    UpdateDrag(e.position);
}

void Scrollbar::OnMove(AxisEventData& e) {
    // One arrow moves one stop: 5 steps give 0.25, which matches the rounding in Set.
    float step = numberOfSteps > 1 ? 1.f / (numberOfSteps - 1) : 0.1f;
    float sign = IsInteractable() ? StepSign(direction, e.moveDir, IsMirrored(*this)) : 0.f;
    if (sign == 0) return Selectable::OnMove(e);
    Set(value + sign * step, true);
    e.Use();
}

// Registration ------------------------------------------------------------------------------------------

namespace {
// Shared by Slider and Scrollbar, so both accept the same direction names.
const std::vector<std::pair<std::string, SliderDirection>> kDirections = {
    {"LeftToRight", SliderDirection::LeftToRight}, {"RightToLeft", SliderDirection::RightToLeft},
    {"BottomToTop", SliderDirection::BottomToTop}, {"TopToBottom", SliderDirection::TopToBottom}};
}  // namespace

KM_COMPONENT(Selectable) {
    t.Field("interactable", &Selectable::interactable);
    t.Enum("transition", &Selectable::transition,
           {{"None", Selectable::Transition::None}, {"ColorTint", Selectable::Transition::ColorTint}});
    t.Field("colors", &Selectable::colors);
    t.Field("targetGraphic", &Selectable::targetGraphic);
    t.Field("focusGraphic", &Selectable::focusGraphic);
    t.Enum("navigation", &Selectable::navigation,
           {{"None", Selectable::NavigationMode::None}, {"Horizontal", Selectable::NavigationMode::Horizontal},
            {"Vertical", Selectable::NavigationMode::Vertical}, {"Automatic", Selectable::NavigationMode::Automatic},
            {"Explicit", Selectable::NavigationMode::Explicit}});
    t.Field("selectOnUp", &Selectable::selectOnUp);
    t.Field("selectOnDown", &Selectable::selectOnDown);
    t.Field("selectOnLeft", &Selectable::selectOnLeft);
    t.Field("selectOnRight", &Selectable::selectOnRight);
    t.Method("Select", &Selectable::Select);
    t.Method("SetInteractable", &Selectable::SetInteractable);
}

KM_COMPONENT(Button) {
    t.Base<Selectable>();
    t.Field("onClick", &Button::onClick);
    t.Method("Press", &Button::Press);
}

KM_COMPONENT(Toggle) {
    t.Base<Selectable>();
    t.Field("isOn", &Toggle::isOn);
    t.Field("group", &Toggle::group);
    t.Field("graphic", &Toggle::graphic);
    t.Enum("toggleTransition", &Toggle::toggleTransition,
           {{"None", Toggle::ToggleTransition::None}, {"Fade", Toggle::ToggleTransition::Fade}});
    t.Field("onValueChanged", &Toggle::onValueChanged);
    t.Method("SetIsOn", &Toggle::SetIsOn);
}

KM_COMPONENT(ToggleGroup) {
    t.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    // The method takes a flag, so a wrapper drops the incoming argument and uses the default.
    t.Handler("SetAllTogglesOff", [](ToggleGroup& g, const Arg&) { g.SetAllTogglesOff(); });
}

KM_COMPONENT(Slider) {
    t.Base<Selectable>();
    t.Field("fillRect", &Slider::fillRect);
    t.Field("handleRect", &Slider::handleRect);
    t.Enum("direction", &Slider::direction, kDirections);
    t.Field("minValue", &Slider::minValue);
    t.Field("maxValue", &Slider::maxValue);
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    // Registered as a plain field: writing it bypasses Set, and Slider::Update picks the change
    // up.
    t.Field("value", &Slider::value);
    t.Field("onValueChanged", &Slider::onValueChanged);
    t.Method("SetValue", &Slider::SetValue);
}

KM_COMPONENT(Scrollbar) {
    t.Base<Selectable>();
    t.Field("handleRect", &Scrollbar::handleRect);
    t.Enum("direction", &Scrollbar::direction, kDirections);
    t.Field("value", &Scrollbar::value);
    t.Field("size", &Scrollbar::size);
    t.Field("numberOfSteps", &Scrollbar::numberOfSteps);
    t.Field("onValueChanged", &Scrollbar::onValueChanged);
    t.Method("SetValue", &Scrollbar::SetValue);
}

}  // namespace km
