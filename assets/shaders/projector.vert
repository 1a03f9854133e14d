#include "common.glsl"
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uProjector;   // world to the projector's clip space
out vec4 vProj;
out vec3 vNormal;
out vec3 vWorldPos;
void main() {
    vec4 wp = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    mat3 m = mat3(iModel0.xyz, iModel1.xyz, iModel2.xyz);
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vNormal = cof * aNormal * sign(dot(cross(m[0], m[1]), m[2]));
    vWorldPos = wp.xyz;
    vProj = uProjector * wp;
    gl_Position = uViewProj * wp;
}
