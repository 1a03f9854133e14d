#pragma once
// Screen shape: the aspect class among thirteen known ratios, the 2:1 flag and the phone test,
// plus the small layout components that read them.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"

namespace km {
class EventSystem;
class Object;
class RectTransform;
}  // namespace km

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
    static inline km::Ref<DeviceSize> instance;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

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

// Canvas scaling by screen shape, on a canvas with a CanvasScaler: very wide screens match the
// height and inset the safe-area panel by 50 units a side, 4:3 tablets match the width, the rest
// use the scene's choice.
class SetCanvasBounds : public km::Component {
public:
    km::Ref<km::RectTransform> canvas;   // kept for scenes; not used
    km::Ref<km::RectTransform> panel;    // fitted by ApplySafeArea
    bool matchWidth = true;
    float matchValueNormal = 0;
    float matchValueIPhoneX = 0.5f;   // kept for scenes; not used
    float matchValueAndroid = 0.5f;
    bool applySafeArea = true;
    km::Rect lastSafeArea;
    km::Ref<km::RectTransform> _panelForSafeArea;   // inset on wide screens

    void Start() override;
    // Anchors `panel` to the area (screen pixels) as fractions of the screen.
    void ApplySafeArea(km::Rect area);
};

// Tablet layout of one element: on a device that is no phone it takes the scene's position,
// size, or both.
class IpadPositionChanger : public km::Component {
public:
    km::Ref<km::RectTransform> position;   // its own, taken when it starts
    float xposition = 0, yposition = 0, width = 0, height = 0;
    bool setAnchorPosition = false;
    bool isIngameNotificationPanel = false;

    // Only the phone platform counts tablets; this desktop build never is one.
    static inline bool isAndroidPlatform = false;
    // A larger side of at least 800 px on the phone platform, with a diagonal of at least
    // 6.5 in from the screen's pixels and dots per inch.
    static bool IsTablet();

    void Start() override;
};

// Places its element at (targetX, targetY) on screens at least 2.1 times as wide as high.
class iPhoneXAdjustment : public km::Component {
public:
    float targetX = 0, targetY = 0;
    void Start() override;
};

// Lowers the rendering resolution once, to lowResPercent of the screen, for the whole run.
class ScreenResManager : public km::Component {
public:
    static inline km::Ref<ScreenResManager> instance;
    bool useLowRes = true;
    float lowResPercent = 0.07f;

    void Start() override;
    void OnDestroy() override;

private:
    km::Routine SetLowResolution();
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

// On the event system's object: after every scene load the drag threshold follows the scale of
// the scene's canvas, so a drag needs the same distance in canvas units on every screen.
class dpi : public km::Component {
public:
    km::Ref<km::EventSystem> dragValue;   // default: the event system on this object
    km::Ref<km::Object> panel;            // default: the scene object named "Canvas"

    void Start() override;
    void OnDisable() override;
    void Apply();

private:
    km::Event<km::Scene*, km::LoadMode>::Token loadedToken_ = 0;
};
