#pragma once
// The scene-wide look: ambient light, distance fog, the sky gradient and the shader level of
// detail. Game code sets the static RenderSettings; the renderer reads an Environment snapshot.
#include <climits>

#include "engine/core/value.hpp"

namespace km {

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct Environment {
    Color ambientLight{0.21f, 0.23f, 0.26f, 1.f};
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.f};
    float fogDensity = 0.01f;        // 1/m, exponential modes
    float fogStartDistance = 0.f;    // m, linear mode
    float fogEndDistance = 300.f;    // m, linear mode
    Color skyTopColor{0.24f, 0.45f, 0.78f, 1.f};
    Color skyHorizonColor{0.72f, 0.83f, 0.93f, 1.f};
    Color skyGroundColor{0.36f, 0.34f, 0.31f, 1.f};
    float shadowDistance = 50.f;     // m from the camera covered by the directional shadow map
    // Shaders above this level fall back to their simpler variant (the lit shader is 300 with
    // reflections and specular, 200 without).
    int globalMaximumLOD = INT_MAX;
    // The running level has set its own fog (mode, density, colour): a camera's screen fog then
    // draws with those instead of its own, so each level keeps the fog it was made with. A new
    // base scene's settings clear it.
    bool levelFog = false;
    double time = 0;                 // s, for scrolling and animated shaders
};

// The settings in force. Each name refers into one Environment, so a snapshot is a copy.
class RenderSettings {
public:
    static inline Environment values;
    static inline Color& ambientLight = values.ambientLight;
    static inline bool& fog = values.fog;
    static inline FogMode& fogMode = values.fogMode;
    static inline Color& fogColor = values.fogColor;
    static inline float& fogDensity = values.fogDensity;
    static inline float& fogStartDistance = values.fogStartDistance;
    static inline float& fogEndDistance = values.fogEndDistance;
    static inline Color& skyTopColor = values.skyTopColor;
    static inline Color& skyHorizonColor = values.skyHorizonColor;
    static inline Color& skyGroundColor = values.skyGroundColor;
    static inline float& shadowDistance = values.shadowDistance;
    static inline int& globalMaximumLOD = values.globalMaximumLOD;
    static inline bool& levelFog = values.levelFog;

    static Environment Capture(double time = 0) {
        Environment e = values;
        e.time = time;
        return e;
    }
    // Back to the built-in values (scene unloads and tests).
    static void Reset() { values = Environment{}; }
};

}  // namespace km
