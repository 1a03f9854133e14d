#include "common.glsl"
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
// Per instance: the object's transform and its normal matrix (draws of one mesh and material
// are batched into one instanced call).
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
uniform vec4 uMainST;   // xy scale, zw offset
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
#ifdef WET_GLASS
uniform vec4 uRefractionST;
out vec2 vRefrUV;
#endif
void main() {
    vec4 wp = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vWorldPos = wp.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vUV = aUV * uMainST.xy + uMainST.zw;
#ifdef WET_GLASS
    vRefrUV = aUV * uRefractionST.xy + uRefractionST.zw;
#endif
    gl_Position = uViewProj * wp;
}
