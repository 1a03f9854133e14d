#include "common.glsl"
in vec4 vProj;
in vec3 vNormal;
in vec3 vWorldPos;
uniform sampler2D uMainTex;
uniform vec4 uColor;
uniform vec3 uProjectorDir;
out vec4 fragColor;
void main() {
    // Only what lies inside the projector's frustum and faces it takes the picture.
    vec3 ndc = vProj.xyz / max(vProj.w, 1e-6);
    if (vProj.w <= 0.0 || abs(ndc.x) > 1.0 || abs(ndc.y) > 1.0 || abs(ndc.z) > 1.0) discard;
    if (dot(normalize(vNormal), uProjectorDir) >= 0.0) discard;
    vec4 c = texture(uMainTex, ndc.xy * 0.5 + 0.5) * uColor;
    // Into the fog the picture fades with the surface under it.
    c.a *= FogFactor(distance(vWorldPos, uCameraPos.xyz));
    fragColor = c;
}
