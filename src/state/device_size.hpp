#pragma once
// Screen shape: the aspect class among thirteen known ratios, the 2:1 flag and the phone test,
// plus the small layout components that read them.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

class DeviceSize : public km::Component {
public:
    enum class ScreenAspect {
        ASPECT_16_9 = 0, ASPECT_3_2 = 1, ASPECT_4_3 = 2, ASPECT_5_3 = 3, ASPECT_16_10 = 4, ASPECT_80_47 = 5,
        ASPECT_128_69 = 6, ASPECT_128_75 = 7, ASPECT_427_240 = 8, ASPECT_2048_1536 = 9, ASPECT_2160_1080 = 10,
        ASPECT_2436_1125 = 11, ASPECT_19_9 = 12,
    };

    static inline float AspectRatio = 0;   // width / height in pixels
    static inline ScreenAspect m_curAspectRatio = ScreenAspect::ASPECT_16_9;
    static inline float screenWidth = 0;    // in
    static inline float screenHeight = 0;   // in
    static inline double devSize = 0;       // diagonal, in

    void Start() override;

    // |W / H - width / height| <= 0.02, computed as |(W - (width / height) H) / H| in single precision.
    static bool isAspectRatio(int W, int H);
    static void detectAspectRatio();
    // A diagonal of at most 6.5 inches (also when it cannot be computed) is a phone.
    static bool isPhone();
    // Lets tests classify a new screen in the same run.
    static void ResetClassification() { classified_ = false; m_curAspectRatio = ScreenAspect::ASPECT_16_9; }

private:
    static inline bool classified_ = false;
};

// Canvas scaling by screen shape: very wide screens match the height and inset the safe-area
// panel by 50 units a side, 4:3 tablets match the width, the rest use the scene's choice.
class SetCanvasBounds : public km::Component {
public:
    bool matchWidth = true;
    float matchValueNormal = 0;
    float matchValueIPhoneX = 0.5f;   // kept for scenes; not used
    float matchValueAndroid = 0.5f;
    bool applySafeArea = true;
    bool hasPanelForSafeArea = false;
    // Results for the canvas scaler and the panels (the interface toolkit applies them).
    float matchWidthOrHeight = 0;   // 0 matches the width, 1 the height
    glm::vec2 safeAreaOffsetMin{0}, safeAreaOffsetMax{0};
    glm::vec2 panelAnchorMin{0}, panelAnchorMax{1};
    glm::vec4 lastSafeArea{0};   // x, y, width, height

    void Start() override;
    void ApplySafeArea(glm::vec4 area);
};

// Moves its object up by posy world units when it starts.
class AdjustPosition : public km::Component {
public:
    float posy = 0.15f;
    void Start() override;
};

// Keeps the notch object alive across scene loads.
class NotchHelper : public km::Component {
public:
    void Start() override;
};

// The input event system's object, one for the whole run.
class EventSystemManager : public km::Component {
public:
    static inline km::Ref<EventSystemManager> instance;
    void Start() override;
    void OnDestroy() override;
};

// Drag threshold of the input event system from the canvas scale: |scale| x 5, truncated (px).
int DragThresholdForCanvasScale(const glm::vec3& scale);
