#include "common.glsl"
in vec2 vUV;
in vec4 vColor;
in float vDist;
uniform sampler2D uMainTex;
uniform vec4 uColor;
uniform int uFogToBlack;
out vec4 fragColor;
void main() {
    vec4 c = vColor * uColor * texture(uMainTex, vUV);
    float f = FogFactor(vDist);
    c.rgb = mix(uFogToBlack == 1 ? vec3(0.0) : uFogColor.rgb, c.rgb, f);
    fragColor = c;
}
