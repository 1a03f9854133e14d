#include "common.glsl"
layout(location = 0) in vec2 aCorner;     // -0.5..0.5
layout(location = 1) in vec4 iPosSize;    // world position, size
layout(location = 2) in vec4 iColor;
layout(location = 3) in float iRotation;  // radians
out vec2 vUV;
out vec4 vColor;
out float vDist;
void main() {
    vec3 right = vec3(uView[0][0], uView[1][0], uView[2][0]);
    vec3 up = vec3(uView[0][1], uView[1][1], uView[2][1]);
    float c = cos(iRotation), s = sin(iRotation);
    vec2 k = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * iPosSize.w;
    vec3 wp = iPosSize.xyz + right * k.x + up * k.y;
    vUV = vec2(aCorner.x + 0.5, 0.5 - aCorner.y);
    vColor = iColor;
    vDist = length(uCameraPos.xyz - wp);
    gl_Position = uViewProj * vec4(wp, 1.0);
}
