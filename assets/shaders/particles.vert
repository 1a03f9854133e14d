#include "common.glsl"
layout(location = 0) in vec2 aCorner;     // -0.5..0.5
layout(location = 1) in vec4 iPosSize;    // world position, size
layout(location = 2) in vec4 iColor;
layout(location = 3) in float iRotation;  // radians
layout(location = 4) in vec3 iVelocity;   // m/s, world
// Stretched particles: x their length in sizes, y length per m/s of speed; (0, 0) draws squares
// facing the camera.
uniform vec2 uStretch;
out vec2 vUV;
out vec4 vColor;
out float vDist;
void main() {
    vec3 right = vec3(uView[0][0], uView[1][0], uView[2][0]);
    vec3 up = vec3(uView[0][1], uView[1][1], uView[2][1]);
    vec3 wp;
    if (uStretch.x + uStretch.y > 0.0) {
        // Long along the velocity as the camera sees it, a size wide across it.
        vec3 toCam = normalize(uCameraPos.xyz - iPosSize.xyz);
        vec3 across = iVelocity - toCam * dot(iVelocity, toCam);
        float seen = length(across);
        vec3 along = seen > 1e-4 ? across / seen : up;
        vec3 side = normalize(cross(along, toCam));
        float len = iPosSize.w * uStretch.x + length(iVelocity) * uStretch.y;
        wp = iPosSize.xyz + side * (aCorner.x * iPosSize.w) + along * (aCorner.y * len);
    } else {
        float c = cos(iRotation), s = sin(iRotation);
        vec2 k = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * iPosSize.w;
        wp = iPosSize.xyz + right * k.x + up * k.y;
    }
    vUV = vec2(aCorner.x + 0.5, 0.5 - aCorner.y);
    vColor = iColor;
    vDist = length(uCameraPos.xyz - wp);
    gl_Position = uViewProj * vec4(wp, 1.0);
}
