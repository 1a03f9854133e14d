#pragma once
// Controls the player can point at, press and reach with the keyboard or a controller: the
// selectable base (interactable flag, colour transitions of a target graphic, navigation) and
// buttons, toggles with their groups, sliders and scrollbars.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/object.hpp"
#include "engine/core/port.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_event.hpp"

namespace km {

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;   // s of real time
};
template <> struct FieldCodec<ColorBlock> {
    static bool Read(const Json& j, ColorBlock& out, LoadContext& ctx);
    static void Write(const ColorBlock& v, Json& out);
};

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
public:
    enum class Transition { None, ColorTint };
    enum class NavigationMode { None, Horizontal, Vertical, Automatic, Explicit };
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;   // the graphic that shows the state (default: the one on this element)
    // Shown only while the control holds the keyboard and controller focus (a ring round it), so
    // focus reads apart from the pointer's hover; hidden otherwise. Optional.
    Ref<Graphic> focusGraphic;
    NavigationMode navigation = NavigationMode::Automatic;
    Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;   // Explicit

    // Interactable here and in every canvas group above.
    bool IsInteractable() const;
    void SetInteractable(bool on) { interactable = on; }
    SelectionState currentSelectionState() const;
    void Select();
    // The neighbours named for Explicit navigation are the scene's left-to-right ones: in a
    // mirrored (right-to-left) layout the one named on the right is drawn on the left.
    Selectable* FindSelectableOnLeft() const {
        return FindInDirection({-1, 0}, NavigationMode::Horizontal, LaidOutMirrored() ? selectOnRight : selectOnLeft);
    }
    Selectable* FindSelectableOnRight() const {
        return FindInDirection({1, 0}, NavigationMode::Horizontal, LaidOutMirrored() ? selectOnLeft : selectOnRight);
    }
    Selectable* FindSelectableOnUp() const { return FindInDirection({0, 1}, NavigationMode::Vertical, selectOnUp); }
    Selectable* FindSelectableOnDown() const { return FindInDirection({0, -1}, NavigationMode::Vertical, selectOnDown); }
    // Enabled selectables on active objects.
    static const std::vector<Selectable*>& all();
    // Drawn mirrored for a right-to-left language.
    bool LaidOutMirrored() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    void OnMove(AxisEventData& e) override;

protected:
    void Evaluate(bool instant);
    void DoStateTransition(SelectionState s, bool instant);
    Selectable* FindInDirection(glm::vec2 dir, NavigationMode axis, const Ref<Selectable>& explicitTarget) const;
    bool pointerInside_ = false, pointerDown_ = false, hasSelection_ = false;
    SelectionState shown_ = SelectionState::Normal;
    bool shownOnce_ = false;
};

// Told of every press of any button or toggle that acts (the interface's click sound).
struct PressListener {
    virtual ~PressListener() = default;
    virtual void Pressed(Selectable& pressed) = 0;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    // The interface's sounds bind themselves while they live; unbound, presses are silent.
    static inline Port<PressListener> anyPressed;

    UiEvent<> onClick;
    // Runs the click listeners when active and interactable (what a tap does).
    void Press();
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

private:
    Routine FlashPressed();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class ToggleTransition { None, Fade };
    bool isOn = false;
    Ref<ToggleGroup> group;
    Ref<Graphic> graphic;   // the check mark
    ToggleTransition toggleTransition = ToggleTransition::Fade;
    UiEvent<bool> onValueChanged;

    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    void SetGroup(ToggleGroup* g);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void InternalToggle();
    void PlayEffect(bool instant);
    ToggleGroup* registeredIn_ = nullptr;
};

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // Turns every other toggle off.
    void NotifyToggleOn(Toggle* t, bool sendCallback = true);
    // Without switch-off, exactly one toggle is on.
    void EnsureValidState();
    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);

    void Start() override { EnsureValidState(); }
    void OnEnable() override { EnsureValidState(); }

private:
    std::vector<Toggle*> toggles_;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
int AxisOf(SliderDirection d);         // 0 horizontal, 1 vertical
bool IsReversed(SliderDirection d);    // counts from the right or the top
// +1 / -1 when a navigation move steps a control of that direction up / down, 0 when it is
// across the control's axis.
float StepSign(SliderDirection d, MoveDirection m, bool mirrored = false);

class Slider : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
public:
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    float value = 0;
    UiEvent<float> onValueChanged;

    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void SetNormalizedValue(float n);

    void Start() override;
    void Update() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnMove(AxisEventData& e) override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateDrag(glm::vec2 screen);
    float ClampValue(float v) const;
    float lastShown_ = -1e30f;
    glm::vec2 offset_{0.f};
};

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IInitializePotentialDragHandler {
public:
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float value = 0;   // 0..1
    float size = 0.2f;   // 0..1, the handle's share of the bar
    int numberOfSteps = 0;
    UiEvent<float> onValueChanged;

    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }

    void Start() override;
    void Update() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnMove(AxisEventData& e) override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateDrag(glm::vec2 screen);
    glm::vec2 offset_{0.f};
    float shownValue_ = -1, shownSize_ = -1;
};

}  // namespace km
