#pragma once
// Small interface widgets and test displays: a flashing tick mark, a snapping horizontal
// scroller, two-dot pagination, pointer callbacks, one-argument events, frame-rate displays and
// the engine-log toggle.
#include <limits>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/event.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/value.hpp"

namespace km { class Object; }

class TickmarkScript : public km::Component {
public:
    // Shows the mark's object, then hides it 2 s of game time later.
    void showTickMark();

private:
    km::Routine HideLater();
};

// Glides the scroller's x (its local position) to the nearest snap point once the pointer is
// released; the later of two equally near points wins.
class Snap : public km::Component {
public:
    km::Ref<km::Object> scroller;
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
    km::Color ActiveColor = km::Color::White();
    km::Color InactiveColor{0.5f, 0.5f, 0.5f, 1};
    float scrollThreshold = 0.5f;
    float horizontalNormalizedPosition = 0;   // the scroll view's position
    km::Color FirstPage, SecondPage;          // the dots' colours

    void Start() override;
    void OnScroll();
};

class SliderDrag : public km::Component {
public:
    void OnPointerUp();   // bound to the slider's release
};

class ButtonCallBacks : public km::Component {
public:
    km::Event<> PointerDown;
    km::Event<> PointerUp;
    void OnPointerDown() { PointerDown.Raise(); }
    void OnPointerUp() { PointerUp.Raise(); }
};

using MyBoolEvent = km::Event<bool>;
using MyIntEvent = km::Event<int>;

// A draggable frame-rate window for testing.
class FPSDisplay : public km::Component {
public:
    static inline km::Ref<FPSDisplay> instance;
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

private:
    km::Routine Measure();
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
        int x, y, width, height, fontSize;
        std::string text;
    };
    Label LabelFor(int screenWidth, int screenHeight) const;
};

// Shows and sets the engine log switch.
class DebugToggle : public km::Component {
public:
    bool isOn = false;   // the toggle's state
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
