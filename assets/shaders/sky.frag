#include "common.glsl"
in vec3 vDir;
out vec4 fragColor;
void main() { fragColor = vec4(SkyColor(normalize(vDir - uCameraPos.xyz)), 1.0); }
