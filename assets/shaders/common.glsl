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
    vec4 uFogParams;      // x unused, y density, z start, w end
    vec4 uSkyTop;
    vec4 uSkyHorizon;
    vec4 uSkyGround;
    vec4 uShadowParams;   // x texel size, y depth bias, z normal offset
    vec4 uViewport;       // x, y, width, height in pixels of the camera's viewport
};

vec3 SkyColor(vec3 dir) {
    // sqrt rather than pow: the gradient is sampled per pixel by the sky and every reflection.
    float y = dir.y;
    if (y >= 0.0) return mix(uSkyHorizon.rgb, uSkyTop.rgb, sqrt(y));
    return mix(uSkyHorizon.rgb, uSkyGround.rgb, sqrt(min(-y * 4.0, 1.0)));
}

// Fog mode and shadows are compiled in: the software rasteriser evaluates both sides of every
// branch, so a run-time switch would pay for all three fog formulas on every pixel.
#ifndef FOG_MODE
#define FOG_MODE 0
#endif
float FogFactor(float d) {
#if FOG_MODE == 1
    return clamp((uFogParams.w - d) / max(uFogParams.w - uFogParams.z, 1e-4), 0.0, 1.0);
#elif FOG_MODE == 2
    return clamp(exp2(-1.442695 * uFogParams.y * d), 0.0, 1.0);
#elif FOG_MODE == 3
    float x = uFogParams.y * d;
    return clamp(exp2(-1.442695 * x * x), 0.0, 1.0);
#else
    return 1.0;
#endif
}
