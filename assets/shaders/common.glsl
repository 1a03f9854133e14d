// Per-frame values shared by the scene shaders (block binding 0).
layout(std140) uniform Frame {
    mat4 uViewProj;
    mat4 uView;
    mat4 uLightViewProj;
    vec4 uCameraPos;      // xyz position, w time in seconds
    vec4 uAmbient;
    vec4 uSunDir;         // xyz towards the light, w 1 when there is a directional light
    vec4 uSunColor;       // rgb colour * intensity, w shadow strength (0: no shadows)
    vec4 uFogColor;
    vec4 uFogParams;      // x mode (0 off, 1 linear, 2 exp, 3 exp2), y density, z start, w end
    vec4 uSkyTop;
    vec4 uSkyHorizon;
    vec4 uSkyGround;
    vec4 uShadowParams;   // x texel size, y depth bias, z normal offset, w 1 for soft shadows
    vec4 uViewport;       // x, y, width, height in pixels of the camera's viewport
};

vec3 SkyColor(vec3 dir) {
    // sqrt rather than pow: the gradient is sampled per pixel by the sky and every reflection.
    float y = dir.y;
    if (y >= 0.0) return mix(uSkyHorizon.rgb, uSkyTop.rgb, sqrt(y));
    return mix(uSkyHorizon.rgb, uSkyGround.rgb, sqrt(min(-y * 4.0, 1.0)));
}

float FogFactor(float d) {
    int mode = int(uFogParams.x + 0.5);
    if (mode == 0) return 1.0;
    float f;
    if (mode == 1) {
        f = (uFogParams.w - d) / max(uFogParams.w - uFogParams.z, 1e-4);
    } else if (mode == 2) {
        f = exp(-uFogParams.y * d);
    } else {
        float x = uFogParams.y * d;
        f = exp(-x * x);
    }
    return clamp(f, 0.0, 1.0);
}
