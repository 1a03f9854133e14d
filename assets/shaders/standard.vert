#include "common.glsl"
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uMainST;   // xy scale, zw offset
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
#ifdef WET_GLASS
uniform vec4 uRefractionST;
out vec2 vRefrUV;
#endif
void main() {
    vec4 wp = uModel * vec4(aPos, 1.0);
    vWorldPos = wp.xyz;
    vNormal = uNormalMat * aNormal;
    vUV = aUV * uMainST.xy + uMainST.zw;
#ifdef WET_GLASS
    vRefrUV = aUV * uRefractionST.xy + uRefractionST.zw;
#endif
    gl_Position = uViewProj * wp;
}
