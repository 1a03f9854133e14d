#include "common.glsl"
// Lit surfaces. LOD_HIGH adds specular highlights and sky reflections, which is what tells the
// paint finishes apart (matte, gloss, metallic, chrome); UNLIT skips lighting altogether.
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
uniform sampler2D uMainTex;
uniform sampler2DShadow uShadowMap;   // depth, compared and blended by the sampler
uniform vec4 uColor;
uniform float uMetallic;
uniform float uSmoothness;
uniform vec3 uEmission;
uniform float uCutoff;
uniform int uFogToBlack;
#ifdef CAR_PAINT
// Car paint: x clear coat, y reflection strength, z reflection power (the fresnel falloff),
// w specular strength; the front colour is what the paint shows facing the eye (a its weight).
uniform vec4 uPaint;
uniform vec4 uFrontColor;
#endif
#ifdef PAINT_LAYERS
// The paint's pictures, each laid flat over the body in the model's own space (metres): the
// body wrap from above (x, z) and from the side (z, y), where the top one gives way to the side
// one by the surface's tilt and by height; then four decals from the side. A picture covers its
// square (scale and offset as a texture's) once; missing pictures are clear.
in vec3 vObjPos;
in vec3 vObjNormal;
uniform sampler2D uWrapTop;
uniform sampler2D uWrapSide;
uniform vec4 uWrapTopST;
uniform vec4 uWrapSideST;
uniform vec4 uWrapFade;    // x tilt (degrees from straight up) where the top gives way, y over how
                           // many degrees; z height (m) below which the top gives way, w over how much
uniform vec4 uWrapTrans;   // xy shift of both wraps (m)
uniform float uWrapRot;    // degrees
uniform sampler2D uDecal1;
uniform sampler2D uDecal2;
uniform sampler2D uDecal3;
uniform sampler2D uDecal4;
uniform vec4 uDecalST[4];
uniform vec4 uDecalColor[4];
uniform vec4 uDecalTrans[4];
uniform float uDecalRot[4];
vec2 Turned(vec2 p, float degreesTurn) {
    float a = radians(degreesTurn);
    float c = cos(a), s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}
vec4 Picture(sampler2D t, vec4 st, vec2 p) {
    vec2 uv = p * st.xy + st.zw;
    bool inside = uv.x >= 0.0 && uv.y >= 0.0 && uv.x <= 1.0 && uv.y <= 1.0;
    return inside ? texture(t, uv) : vec4(0.0);
}
vec3 PaintLayers(vec3 base) {
    vec3 n = normalize(vObjNormal);
    float tilt = degrees(acos(clamp(n.y, -1.0, 1.0)));
    float onTop = 1.0 - smoothstep(uWrapFade.x - 0.5 * uWrapFade.y, uWrapFade.x + 0.5 * uWrapFade.y + 1e-3, tilt);
    onTop *= smoothstep(uWrapFade.z - 0.5 * uWrapFade.w - 1e-3, uWrapFade.z + 0.5 * uWrapFade.w, vObjPos.y);
    vec4 top = Picture(uWrapTop, uWrapTopST, Turned(vObjPos.xz + uWrapTrans.xy, uWrapRot));
    vec4 side = Picture(uWrapSide, uWrapSideST, Turned(vObjPos.zy + uWrapTrans.xy, uWrapRot));
    vec3 c = mix(base, side.rgb, side.a * (1.0 - onTop));
    c = mix(c, top.rgb, top.a * onTop);
    // Decals sit on the sides: none on the roof or the bonnet.
    float onSide = smoothstep(0.35, 0.6, abs(n.x));
    vec4 d[4];
    d[0] = Picture(uDecal1, uDecalST[0], Turned(vObjPos.zy - uDecalTrans[0].xy, uDecalRot[0]));
    d[1] = Picture(uDecal2, uDecalST[1], Turned(vObjPos.zy - uDecalTrans[1].xy, uDecalRot[1]));
    d[2] = Picture(uDecal3, uDecalST[2], Turned(vObjPos.zy - uDecalTrans[2].xy, uDecalRot[2]));
    d[3] = Picture(uDecal4, uDecalST[3], Turned(vObjPos.zy - uDecalTrans[3].xy, uDecalRot[3]));
    for (int k = 0; k < 4; ++k) c = mix(c, d[k].rgb * uDecalColor[k].rgb, d[k].a * uDecalColor[k].a * onSide);
    return c;
}
#endif
// Light counts are compiled in (0, 2, 4 or 8 each): the software rasteriser runs a loop body
// at least once whatever its count, and constant bounds unroll into straight code.
#ifndef POINT_LIGHTS
#define POINT_LIGHTS 0
#endif
#ifndef SPOT_LIGHTS
#define SPOT_LIGHTS 0
#endif
#if POINT_LIGHTS > 0
uniform vec4 uPointPos[POINT_LIGHTS];     // xyz position, w 1 / range^2
uniform vec3 uPointColor[POINT_LIGHTS];   // colour * intensity
#endif
#if SPOT_LIGHTS > 0
uniform vec4 uSpotPos[SPOT_LIGHTS];
uniform vec3 uSpotColor[SPOT_LIGHTS];
uniform vec4 uSpotDir[SPOT_LIGHTS];       // xyz direction, w cosine of half the cone
#endif
#ifdef WET_GLASS
in vec2 vRefrUV;
uniform sampler2D uGrab;
uniform sampler2D uRefraction;
uniform float uRefractionStrength;
#endif
out vec4 fragColor;

// SHADOWS: 0 none, 1 hard, 2 soft. The map's coordinates come from the vertex shader (the
// light's projection is orthographic, so they interpolate exactly): far cheaper per pixel under a
// software rasteriser than a projection here. Each lookup is one linear comparison sample: the
// four texels around the point compared and blended by where it lies among them (bilinear
// percentage-closer filtering), so a shadow's edge falls off across one texel instead of
// stepping from texel to texel. It gives the same picture as fetching the four texels and
// comparing them here, for less. Soft shadows average four such lookups half a texel apart (a
// tent over three texels).
#ifndef SHADOWS
#define SHADOWS 0
#endif
#if SHADOWS > 0
in vec3 vShadowPos;
in vec3 vShadowOffset;
float ShadowBilinear(vec2 uv, float z) { return texture(uShadowMap, vec3(uv, z)); }
float ShadowFactor() {
    // Offset along the normal of the face seen (double-sided faces turn it around).
    vec3 c = vShadowPos + (gl_FrontFacing ? vShadowOffset : -vShadowOffset);
    float z = c.z - uShadowParams.y;
#if SHADOWS == 1
    float s = ShadowBilinear(c.xy, z);
#else
    float t = uShadowParams.x * 0.5;
    float s = ShadowBilinear(c.xy + vec2(-t, -t), z);
    s += ShadowBilinear(c.xy + vec2(t, -t), z);
    s += ShadowBilinear(c.xy + vec2(-t, t), z);
    s += ShadowBilinear(c.xy + vec2(t, t), z);
    s *= 0.25;
#endif
    // Outside the map (beyond the shadow distance) everything is lit.
    bool inside = c.x > 0.0 && c.x < 1.0 && c.y > 0.0 && c.y < 1.0 && c.z < 1.0;
    return inside ? s : 1.0;
}
#endif

vec3 Shade(vec3 N, vec3 V, vec3 L, vec3 radiance, vec3 diffuse, vec3 specColor, float shininess) {
    float ndl = max(dot(N, L), 0.0);
    vec3 c = diffuse * ndl;
#ifdef LOD_HIGH
    // exp2(n (x - 1) / ln 2) follows pow(x, n) closely near the peak and costs one exp2.
    vec3 H = normalize(L + V);
    float spec = exp2(shininess * 1.442695 * (max(dot(N, H), 0.0) - 1.0)) * (shininess + 8.0) / 25.1327;
    c += specColor * spec * ndl;
#endif
    return c * radiance;
}

void main() {
#ifdef KMX_NOTEX
    vec4 albedo = uColor;
#else
    vec4 albedo = uColor * texture(uMainTex, vUV);
#endif
#ifdef CUTOUT
    if (albedo.a < uCutoff) discard;
#endif
    vec3 toCam = uCameraPos.xyz - vWorldPos;
    float dist = length(toCam);
#ifdef WET_GLASS
    // The drops map: xy the slope of the water's surface, a how much of the texel a drop covers.
    vec4 drop = texture(uRefraction, vRefrUV);
    vec2 bump = drop.xy * 2.0 - 1.0;
    vec2 screen = (gl_FragCoord.xy - uViewport.xy) / uViewport.zw;
    vec3 behind = texture(uGrab, screen + bump * uRefractionStrength * 0.015).rgb;
    // Each drop catches the sky on its upper side and darkens along its lower rim, so it reads
    // as a bead of water rather than as a smear of the view.
    float lit = dot(bump, vec2(-0.35, 0.6));
    float wet = drop.a * clamp(uRefractionStrength * 1.5, 0.0, 1.0);
    vec3 c = behind * albedo.rgb;
    c += wet * max(lit, 0.0) * 0.45 * uSkyHorizon.rgb;
    c *= 1.0 - wet * max(-lit, 0.0) * 0.4;
    fragColor = vec4(c, 1.0);
    return;
#endif
#ifdef UNLIT
    vec3 color = albedo.rgb;
#else
    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) N = -N;
    vec3 V = toCam / max(dist, 1e-5);
#ifdef CAR_PAINT
    float facing = max(dot(N, V), 0.0);
    albedo.rgb = mix(albedo.rgb, uFrontColor.rgb, uFrontColor.a * facing * facing);
#endif
#ifdef PAINT_LAYERS
    albedo.rgb = PaintLayers(albedo.rgb);
#endif
#ifdef LOD_HIGH
    vec3 diffuse = albedo.rgb * (1.0 - uMetallic);
#else
    vec3 diffuse = albedo.rgb;   // the simple variant has no metals: everything is diffuse
#endif
    vec3 specColor = mix(vec3(0.04), albedo.rgb, uMetallic);
    float shininess = exp2(11.0 * uSmoothness + 1.0);
#ifdef CAR_PAINT
    vec3 highlight = specColor * (0.25 + 1.5 * uPaint.w);   // the paint's specular strength
#else
    vec3 highlight = specColor;
#endif
    vec3 color = uAmbient.rgb * diffuse;
    if (uSunDir.w > 0.0) {
#if SHADOWS > 0
        float sh = mix(1.0, ShadowFactor(), uSunColor.w);
#else
        float sh = 1.0;
#endif
        color += Shade(N, V, uSunDir.xyz, uSunColor.rgb * sh, diffuse, highlight, shininess);
#if defined(CAR_PAINT) && defined(LOD_HIGH)
        // The clear coat: a sharp white highlight over the paint's own.
        color += Shade(N, V, uSunDir.xyz, uSunColor.rgb * sh, vec3(0.0), vec3(0.05 * uPaint.x), 4096.0);
#endif
    }
#if POINT_LIGHTS > 0
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        vec3 d = uPointPos[i].xyz - vWorldPos;
        float dd = dot(d, d);
        float r2 = dd * uPointPos[i].w;
        float window = max(1.0 - r2, 0.0);   // nothing beyond the range
        float atten = window * window / (1.0 + 25.0 * r2);
        // Point lights (brake, reverse, indicator, street lamps) light diffusely: highlights come
        // from the sun and the spot lights, and the highlight math is the dearest part per light.
        color += diffuse * (max(dot(N, d), 0.0) * inversesqrt(max(dd, 1e-8)) * atten) * uPointColor[i];
    }
#endif
#if SPOT_LIGHTS > 0
    for (int i = 0; i < SPOT_LIGHTS; ++i) {
        vec3 d = uSpotPos[i].xyz - vWorldPos;
        float dd = dot(d, d);
        float r2 = dd * uSpotPos[i].w;
        float window = max(1.0 - r2, 0.0);
        vec3 L = d * inversesqrt(max(dd, 1e-8));
        float outer = uSpotDir[i].w;
        float cone = smoothstep(outer, mix(outer, 1.0, 0.2), dot(-L, uSpotDir[i].xyz));
        float atten = window * window / (1.0 + 25.0 * r2) * cone;
        color += Shade(N, V, L, uSpotColor[i] * atten, diffuse, highlight, shininess);
    }
#endif
#ifdef LOD_HIGH
    vec3 R = reflect(-V, N);
    float rough = 1.0 - uSmoothness;
    vec3 env = mix(SkyColor(R), 0.5 * (uSkyHorizon.rgb + uSkyGround.rgb), rough * rough);
    float k = 1.0 - max(dot(N, V), 0.0);
#ifdef CAR_PAINT
    float fres = pow(k, max(uPaint.z, 0.5));
    vec3 F = specColor + (max(vec3(uSmoothness), specColor) - specColor) * fres;
    color += env * F * (0.25 + 0.75 * uSmoothness) * (0.5 + 0.5 * uPaint.y);
    // The coat mirrors the sky along the edges whatever the paint under it.
    color += SkyColor(R) * 0.3 * fres * uPaint.x * uPaint.y;
#else
    float fres = (k * k) * (k * k) * k;
    vec3 F = specColor + (max(vec3(uSmoothness), specColor) - specColor) * fres;
    color += env * F * (0.25 + 0.75 * uSmoothness);
#endif
#endif
#endif
    color += uEmission;
    float f = FogFactor(dist);
    color = mix(uFogToBlack == 1 ? vec3(0.0) : uFogColor.rgb, color, f);
    fragColor = vec4(color, albedo.a);
}
