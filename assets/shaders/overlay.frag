in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform float uAlphaClip;   // masks write the stencil only where the mask image shows
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uTex, vUV);
    if (c.a <= uAlphaClip) discard;
    fragColor = c;
}
