#include "common.glsl"
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
// Per instance: the object's transform (draws of one mesh and material are batched into one
// instanced call).
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform vec4 uMainST;   // xy scale, zw offset
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
#if SHADOWS > 0
out vec3 vShadowPos;      // shadow map coordinates and depth, 0..1
out vec3 vShadowOffset;   // the normal offset in the same units, for the front face
#endif
#ifdef WET_GLASS
uniform vec4 uRefractionST;
out vec2 vRefrUV;
#endif
#ifdef PAINT_LAYERS
out vec3 vObjPos;      // the paint's pictures lie in the model's own space
out vec3 vObjNormal;
#endif
void main() {
    vec4 wp = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vWorldPos = wp.xyz;
    // The cofactor matrix is the inverse transpose times the determinant: right for any scale
    // once normalised, with the determinant's sign put back for mirrored objects.
    mat3 m = mat3(iModel0.xyz, iModel1.xyz, iModel2.xyz);
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vNormal = cof * aNormal * sign(dot(cross(m[0], m[1]), m[2]));
    vUV = aUV * uMainST.xy + uMainST.zw;
#ifdef PAINT_LAYERS
    vObjPos = aPos;
    vObjNormal = aNormal;
#endif
#ifdef WET_GLASS
    vRefrUV = aUV * uRefractionST.xy + uRefractionST.zw;
#endif
#if SHADOWS > 0
    // The light's projection is orthographic (w stays 1), so these are affine in the position.
    vShadowPos = (uLightViewProj * wp).xyz * 0.5 + 0.5;
    vShadowOffset = mat3(uLightViewProj) * normalize(vNormal) * (uShadowParams.z * 0.5);
#endif
    gl_Position = uViewProj * wp;
}
