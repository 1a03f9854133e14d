#pragma once
// Small interface widgets and test displays: a flashing tick mark, a snapping horizontal
// scroller, two-dot pagination, pointer callbacks, one-argument events, rectangle-inset helpers,
// frame-rate displays (drawn in the developer overlay, which is off unless switched on) and the
// engine-log toggle.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/value.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_event.hpp"

namespace km {
class Object;
class Image;
class Canvas;
class CanvasScaler;
class RectTransform;
class ScrollRect;
class Toggle;
}  // namespace km

class TickmarkScript : public km::Component {
public:
    // Shows the mark's object, then hides it 2 s of game time later.
    void showTickMark();

private:
    km::Routine HideLater();
};

// Glides the scroller's anchored x to the nearest snap point once the pointer is released; the
// later of two equally near points wins.
class Snap : public km::Component {
public:
    km::Ref<km::RectTransform> scroller;
    std::vector<float> snapPoints;
    float toSnapPoint = 0;
    std::vector<float> distances;
    float minValue = std::numeric_limits<float>::max();
    int minIndex = -1;
    int index = -1;
    float snapSpeed = 10;

    void Start() override;
    void Update() override;
};

// Two page dots coloured by the scroll view's horizontal position (0..1).
class Pagination : public km::Component {
public:
    km::Ref<km::Image> FirstPage, SecondPage;
    km::Ref<km::ScrollRect> Scroll;
    km::Color ActiveColor = km::Color::White();
    km::Color InactiveColor{0.5f, 0.5f, 0.5f, 1};
    km::Ref<km::Canvas> ParentCanvas;               // kept for scenes; not used
    km::Ref<km::CanvasScaler> ParentCanvasScalar;   // kept for scenes; not used
    float scrollThreshold = 0.5f;

    void Start() override;
    void OnScroll();   // bound to the scroll view's change
};

class SliderDrag : public km::Component, public km::IPointerUpHandler {
public:
    void OnPointerUp(km::PointerEventData& e) override;
};

class ButtonCallBacks : public km::Component, public km::IPointerDownHandler, public km::IPointerUpHandler {
public:
    km::UiEvent<> PointerDown;
    km::UiEvent<> PointerUp;
    void OnPointerDown(km::PointerEventData&) override { PointerDown.Invoke(); }
    void OnPointerUp(km::PointerEventData&) override { PointerUp.Invoke(); }
};

// One-argument events whose listeners are set in the scenes.
using MyBoolEvent = km::UiEvent<bool>;
using MyIntEvent = km::UiEvent<int>;

// Left and right insets of a stretched rectangle.
struct RectTransformExtensions {
    static void SetLeft(km::RectTransform& rt, float left);
    static void SetRight(km::RectTransform& rt, float right);
};

// A draggable frame-rate window for testing.
class FPSDisplay : public km::Component {
public:
    static inline km::Ref<FPSDisplay> instance;
    km::Rect startRect{10, 10, 300, 200};   // window place, pixels from the top-left
    bool updateColor = true;
    bool allowDrag = true;
    float frequency = 0.5f;   // s of game time between refreshes
    int nbDecimal = 1;
    float accum = 0;
    int frames = 0;
    km::Color color = km::Color::White();
    std::string sFPS;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // Shows fps: green from 30, red above 10, yellow otherwise.
    void Refresh();
    // What the window says.
    std::string Label() const { return sFPS + " FPS"; }
    // The developer overlay's drawing of the window.
    void Draw();

private:
    km::Routine Measure();
    int window_ = -1;
    std::optional<km::Rect> placed_;   // where the window was put last
};

// A bottom-of-screen frame-rate label for testing.
class FpsDisplay : public km::Component {
public:
    static inline km::Ref<FpsDisplay> instance;
    float interval = 0.2f;   // s
    double startTime = 0;
    float dt = 0;
    int flameCnt = 0;
    int fps = 0;

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    struct Label {
        int x, y, width, height, fontSize;   // pixels from the top-left
        std::string text;
    };
    Label LabelFor(int screenWidth, int screenHeight) const;
    void Draw();

private:
    int window_ = -1;
};

// Shows and sets the engine log switch.
class DebugToggle : public km::Component {
public:
    km::Ref<km::Toggle> toggle;
    void Start() override;
    void OnValueChanged(bool on);
};

class Dummy : public km::Component {};

struct PragmaData {
    std::string name;
    bool val = false;
};
struct Pragmas {
    std::vector<PragmaData> pData;
};
