#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/overlay.hpp"
#include "engine/render/particles.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

using test::ForwardCamera;
using test::Near;

// A draw list that owns its meshes and materials.
struct Scene {
    RenderList list;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> mats;
    void Add(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, const glm::mat4& m, int layer = 0) {
        meshes.push_back(mesh);
        mats.push_back(mat);
        DrawItem d;
        d.mesh = mesh.get();
        d.localToWorld = m;
        d.layer = layer;
        list.items.push_back(d);
    }
    RenderList& Finish() {
        for (size_t i = 0; i < list.items.size(); ++i) {
            list.items[i].materials = &mats[i];
            list.items[i].materialCount = 1;
        }
        return list;
    }
};

std::shared_ptr<Material> Unlit(Color c) {
    auto m = Material::Create("Unlit");
    m->SetColor(c);
    return m;
}

glm::mat4 At(glm::vec3 p, glm::vec3 s = glm::vec3(1.f)) { return glm::scale(glm::translate(glm::mat4(1), p), s); }

// Matte white, so the light that reaches it is what shows.
std::shared_ptr<Material> Matte() {
    auto m = Material::Create();
    m->SetFloat("_Glossiness", 0.f);
    return m;
}

// Straight down from 20 m, orthographic: 64 / halfSize pixels per metre, the origin at the centre.
CameraData LookingDown(float halfSize) {
    CameraData cam = ForwardCamera();
    cam.position = {0, 20, 0};
    cam.rotation = glm::quat(glm::radians(glm::vec3(90, 0, 0)));
    cam.orthographic = true;
    cam.orthographicSize = halfSize;
    return cam;
}

// Only the scene's own lights: no ambient and no sky to reflect.
Environment Dark() {
    Environment env;
    env.ambientLight = env.skyTopColor = env.skyHorizonColor = env.skyGroundColor = {0, 0, 0, 1};
    return env;
}

LightData Sun(glm::vec3 dir, float intensity = 1.f) {
    LightData l;
    l.type = LightType::Directional;
    l.direction = glm::normalize(dir);
    l.intensity = intensity;
    return l;
}

TEST(SceneRender, RedBoxInFrontOfCameraIsRedAtCentre) {
    KM_REQUIRE_GL(dev);
    Scene s;
    auto lit = Material::Create();
    lit->SetColor({1, 0, 0, 1});
    s.Add(Mesh::Box(), lit, At({0, 0, 3}));
    s.list.lights.push_back(Sun({0.2f, -0.3f, 1}));
    Environment env;
    env.ambientLight = {0.2f, 0.2f, 0.2f, 1};
    dev->renderer().Render(s.Finish(), ForwardCamera(), env, dev->target());
    Color c = dev->ReadPixel(64, 64);
    EXPECT_GT(c.r, 0.5f);
    EXPECT_LT(c.g, 0.15f);
    EXPECT_LT(c.b, 0.15f);
    // The corner sees past the box: the background.
    EXPECT_TRUE(Near(dev->ReadPixel(2, 2), {0, 0, 0, 1}));
}

TEST(SceneRender, MirroredAndStretchedObjectsAreLitLikeTheirOriginals) {
    KM_REQUIRE_GL(dev);
    auto lit = Matte();
    lit->SetColor({0.8f, 0.8f, 0.8f, 1});
    auto centre = [&](glm::vec3 scale) {
        Scene s;
        s.Add(Mesh::Sphere(), lit, At({0, 0, 3}, scale));
        s.list.lights.push_back(Sun({0.4f, -0.4f, 1}));
        dev->renderer().Render(s.Finish(), ForwardCamera(), Dark(), dev->target());
        return glm::vec2(dev->ReadPixel(64, 64).r, dev->ReadPixel(64 + 20, 64 - 20).r);
    };
    glm::vec2 plain = centre({1.5f, 1.5f, 1.5f});
    EXPECT_GT(plain.x, 0.3f);
    for (glm::vec3 scale : {glm::vec3(-1.5f, 1.5f, 1.5f), glm::vec3(1.5f, 1.5f, -1.5f)}) {
        glm::vec2 c = centre(scale);
        EXPECT_NEAR(c.x, plain.x, 0.03f) << "mirrored " << scale.x << " " << scale.z;
        EXPECT_NEAR(c.y, plain.y, 0.03f);
    }
    // Stretched along z (towards the camera) the facing normal still points at the camera.
    EXPECT_NEAR(centre({1.5f, 1.5f, 4.f}).x, plain.x, 0.05f);
}

TEST(SceneRender, FarGroundTakesTheFogColourInEveryMode) {
    KM_REQUIRE_GL(dev);
    const Color fogColour{0.8f, 0.2f, 0.9f, 1};
    struct Case {
        FogMode mode;
        float density, start, end;
    } cases[] = {
        {FogMode::Linear, 0.f, 5.f, 60.f},
        {FogMode::Exponential, 0.05f, 0.f, 0.f},
        {FogMode::ExponentialSquared, 0.05f, 0.f, 0.f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fog mode " << int(c.mode));
        Scene s;
        s.Add(Mesh::Plane(4000), Unlit({0.1f, 0.8f, 0.1f, 1}), glm::mat4(1));
        s.Add(Mesh::Box(), Unlit({1, 0, 0, 1}), At({0, 1.6f, 2.5f}, glm::vec3(0.3f)));
        CameraData cam = ForwardCamera();
        cam.position = {0, 2, 0};
        Environment env;
        env.fog = true;
        env.fogMode = c.mode;
        env.fogColor = fogColour;
        env.fogDensity = c.density;
        env.fogStartDistance = c.start;
        env.fogEndDistance = c.end;
        dev->renderer().Render(s.Finish(), cam, env, dev->target());
        // Just below the horizon the ground is a few hundred metres away.
        EXPECT_TRUE(Near(dev->ReadPixel(20, 65), fogColour)) << "far ground";
        // Close by, the box keeps (most of) its own colour.
        Color nearBox = dev->ReadPixel(64, 82);
        EXPECT_GT(nearBox.r, 0.8f);
        EXPECT_LT(nearBox.g, 0.2f);
        // Without fog the far ground is its own green.
        env.fog = false;
        dev->renderer().Render(s.list, cam, env, dev->target());
        EXPECT_TRUE(Near(dev->ReadPixel(20, 65), {0.1f, 0.8f, 0.1f, 1})) << "unfogged ground";
    }
}

TEST(SceneRender, PointLightLightsOnlyWithinItsRange) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Plane(100), Matte(), glm::mat4(1));
    for (float range : {3.f, 6.f}) {
        SCOPED_TRACE(testing::Message() << "range " << range);
        s.list.lights.clear();
        LightData p;
        p.type = LightType::Point;
        p.position = {0, 1, 0};
        p.range = range;
        p.intensity = 4;
        s.list.lights.push_back(p);
        dev->renderer().Render(s.Finish(), LookingDown(8), Dark(), dev->target());   // 8 px per metre
        float reach = std::sqrt(range * range - 1.f);   // on the ground, 1 m below the light
        EXPECT_GT(dev->ReadPixel(64, 64).r, 0.3f) << "under the light";
        EXPECT_GT(dev->ReadPixel(64 + int(reach * 0.6f * 8), 64).r, 0.f) << "inside the range";
        EXPECT_EQ(dev->ReadPixel(64 + int((reach + 0.4f) * 8), 64).r, 0.f) << "just outside the range";
        EXPECT_EQ(dev->ReadPixel(64, 64 + int((reach + 0.4f) * 8)).r, 0.f) << "outside, other side";
    }
}

TEST(SceneRender, OneObjectTakesEightPointAndEightSpotLightsTheNearestFirst) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Plane(16), Matte(), glm::mat4(1));
    s.Finish();
    // A 4 x 4 grid of small pools of light, 4 m apart: the top two rows points, the bottom two
    // spots; one more point far out in a corner, the ninth nearest, which the plane must not take.
    auto cell = [](int i) { return glm::vec3(-6.f + (i % 4) * 4.f, 0.8f, 6.f - (i / 4) * 4.f); };
    for (int i = 0; i < 16; ++i) {
        LightData l;
        l.type = i < 8 ? LightType::Point : LightType::Spot;
        l.position = cell(i);
        l.direction = {0, -1, 0};
        l.spotAngle = 90;
        l.range = 1.5f;
        l.intensity = 6;
        s.list.lights.push_back(l);
    }
    LightData extra;
    extra.position = {7.5f, 0.8f, 7.5f};
    extra.range = 1.5f;
    extra.intensity = 6;
    s.list.lights.push_back(extra);
    dev->renderer().Render(s.list, LookingDown(8), Dark(), dev->target());   // 8 px per metre
    auto px = [](glm::vec3 w) { return glm::ivec2(64 + int(w.x * 8), 64 - int(w.z * 8)); };
    for (int i = 0; i < 16; ++i) {
        glm::ivec2 p = px(cell(i));
        EXPECT_GT(dev->ReadPixel(p.x, p.y).r, 0.2f) << (i < 8 ? "point " : "spot ") << i;
    }
    glm::ivec2 corner = px(extra.position);
    EXPECT_EQ(dev->ReadPixel(corner.x, corner.y).r, 0.f) << "the ninth point light";
}

// A big ground reached by many lights: those whose reach lies outside the view take no place
// from the one that lights what is seen, though they are nearer the ground's centre.
TEST(SceneRender, LightsOutOfViewLeaveTheirPlacesToTheOnesInView) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Plane(100), Matte(), At({30, 0, 0}));   // x -20..80; the view sees x -8..8
    s.Finish();
    for (int i = 0; i < 8; ++i) {
        LightData l;
        l.type = LightType::Point;
        l.position = {26.f + float(i), 1.f, 0.f};
        l.range = 4;
        l.intensity = 4;
        s.list.lights.push_back(l);
    }
    LightData seen;
    seen.type = LightType::Point;
    seen.position = {0, 1, 0};
    seen.range = 4;
    seen.intensity = 4;
    s.list.lights.push_back(seen);
    dev->renderer().Render(s.list, LookingDown(8), Dark(), dev->target());
    EXPECT_GT(dev->ReadPixel(64, 64).r, 0.3f) << "under the light in view";
}

TEST(SceneRender, CameraDrawsOnlyTheLayersInItsMaskAndWithinLayerDistances) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Box(), Unlit({1, 0, 0, 1}), At({-1.5f, 0, 8}), 0);   // left, layer 0
    s.Add(Mesh::Box(), Unlit({0, 1, 0, 1}), At({1.5f, 0, 8}), 8);    // right, layer 8
    s.Finish();
    struct Case {
        int mask;
        float layer8Distance;
        bool left, right;
    } cases[] = {
        {-1, 0, true, true},
        {~(1 << 8), 0, true, false},
        {1 << 8, 0, false, true},
        {-1, 5.f, true, false},   // layer 8 culled beyond 5 m
        {-1, 20.f, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " distance " << c.layer8Distance);
        CameraData cam = ForwardCamera();
        cam.cullingMask = c.mask;
        cam.layerCullDistances[8] = c.layer8Distance;
        dev->renderer().Render(s.list, cam, Environment{}, dev->target());
        Color l = dev->ReadPixel(64 - 15, 64), r = dev->ReadPixel(64 + 15, 64);
        EXPECT_EQ(l.r > 0.5f, c.left);
        EXPECT_EQ(r.g > 0.5f, c.right);
    }
}

// Mean colour of a square around a point.
glm::vec3 Mean(RenderDevice& dev, int cx, int cy, int half) {
    glm::vec3 sum(0.f);
    int n = 0;
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x) {
            Color c = dev.ReadPixel(x, y);
            sum += glm::vec3(c.r, c.g, c.b);
            ++n;
        }
    return sum / float(n);
}

TEST(SceneRender, PaintFinishesLookDifferentAndTheSimpleShaderLevelDropsReflections) {
    KM_REQUIRE_GL(dev);
    struct Finish {
        const char* name;
        float metallic, smoothness;
    } finishes[] = {{"gloss", 0.f, 0.9f}, {"metallic", 0.7f, 0.75f}, {"chrome", 1.f, 1.f}, {"matte", 0.f, 0.1f}};
    // What tells finishes apart: the face towards us, the grazing rim, and the highlight.
    struct Look {
        glm::vec3 centre, rim;
        float peak;
    };
    auto render = [&](const Finish& f, int lod) {
        Scene s;
        auto m = Material::Create();
        m->SetColor({0.7f, 0.1f, 0.1f, 1});
        m->SetFloat("_Metallic", f.metallic);
        m->SetFloat("_Glossiness", f.smoothness);
        s.Add(Mesh::Sphere(0.5f, 48, 32), m, At({0, 0, 2.2f}, glm::vec3(2)));
        s.list.lights.push_back(Sun({-0.3f, -0.5f, 1}));
        Environment env;
        env.globalMaximumLOD = lod;
        dev->renderer().Render(s.Finish(), ForwardCamera(), env, dev->target());
        Look look{Mean(*dev, 64, 64, 6), Mean(*dev, 64, 64 - 50, 3), 0.f};
        auto px = dev->ReadPixels();
        for (size_t i = 0; i < px.size(); i += 4) look.peak = std::max(look.peak, px[i + 1] / 255.f);   // green: not the paint
        return look;
    };
    std::vector<Look> high;
    for (auto& f : finishes) high.push_back(render(f, 1000));
    for (size_t i = 0; i < high.size(); ++i)
        for (size_t j = i + 1; j < high.size(); ++j) {
            float d = glm::length(high[i].centre - high[j].centre) + glm::length(high[i].rim - high[j].rim) +
                      std::abs(high[i].peak - high[j].peak);
            EXPECT_GT(d, 0.1f) << finishes[i].name << " vs " << finishes[j].name;
        }
    // Gloss has a sharp white highlight; matte has none.
    EXPECT_GT(high[0].peak, 0.6f);
    EXPECT_LT(high[3].peak, 0.3f);
    // At shader level 249 only the diffuse variant runs: gloss and matte look the same.
    Look glossLow = render(finishes[0], 249), matteLow = render(finishes[3], 249);
    EXPECT_LT(glm::length(glossLow.centre - matteLow.centre), 0.02f);
    EXPECT_NEAR(glossLow.peak, matteLow.peak, 0.02f);
}

// A texture whose left half is red and right half blue.
std::shared_ptr<Texture> SplitTexture() {
    std::vector<uint8_t> px(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &px[(y * 8 + x) * 4];
            p[0] = x < 4 ? 255 : 0;
            p[2] = x < 4 ? 0 : 255;
            p[3] = 255;
        }
    auto t = Texture::FromPixels(8, 8, 4, px.data());
    t->filter = TextureFilter::Point;
    return t;
}

TEST(SceneRender, TextureOffsetScrollsTheImage) {
    KM_REQUIRE_GL(dev);
    Scene s;
    auto m = Unlit({1, 1, 1, 1});
    m->SetMainTexture(SplitTexture());
    s.Add(Mesh::Quad(), m, At({0, 0, 1}, glm::vec3(2, 2, 1)));
    s.Finish();
    for (auto [offset, leftRed] : {std::pair{0.f, true}, {0.5f, false}, {1.f, true}, {-0.5f, false}}) {
        m->SetMainTextureOffset({offset, 0});
        dev->renderer().Render(s.list, ForwardCamera(), Environment{}, dev->target());
        Color c = dev->ReadPixel(40, 64);
        EXPECT_EQ(c.r > 0.5f, leftRed) << "offset " << offset;
        EXPECT_EQ(c.b > 0.5f, !leftRed) << "offset " << offset;
    }
}

TEST(SceneRender, WetGlassRefractsWhatIsBehindItAndItsNormalsScroll) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Quad(), Unlit({1, 0, 0, 1}), At({-1, 0, 2}, glm::vec3(2, 4, 1)));   // left half red
    s.Add(Mesh::Quad(), Unlit({0, 1, 0, 1}), At({1, 0, 2}, glm::vec3(2, 4, 1)));    // right half green
    // A normal map whose left half bends light to the right and right half to the left (alpha 0:
    // a bend without a drop's rim, so only the refraction shows).
    std::vector<uint8_t> px(8 * 8 * 4);
    for (int i = 0; i < 64; ++i) {
        uint8_t* p = &px[i * 4];
        p[0] = (i % 8) < 4 ? 255 : 0;
        p[1] = 128;
        p[2] = 255;
        p[3] = 0;
    }
    auto normals = Texture::FromPixels(8, 8, 4, px.data());
    normals->filter = TextureFilter::Point;
    auto glass = Material::Create("WetGlass");
    glass->blendMode = BlendMode::Transparent;
    glass->SetTexture("_RefractionNormal", normals);
    s.Add(Mesh::Quad(), glass, At({0, 0, 1}, glm::vec3(2, 2, 1)));
    s.Finish();
    CameraData cam = ForwardCamera();
    cam.fieldOfView = 90;
    auto probe = [&](float strength, float offsetX) {
        glass->SetFloat("_RefractionStrength", strength);
        glass->SetTextureOffset("_RefractionNormal", {offsetX, 0});
        dev->renderer().Render(s.list, cam, Environment{}, dev->target());
        return dev->ReadPixel(60, 64);   // just left of the red/green edge
    };
    EXPECT_TRUE(Near(probe(0, 0), {1, 0, 0, 1})) << "no refraction: what is behind";
    EXPECT_TRUE(Near(probe(4, 0), {0, 1, 0, 1})) << "bent to the right: the green side";
    EXPECT_TRUE(Near(probe(4, 0.5f), {1, 0, 0, 1})) << "normals scrolled by half: bent left";
    // Drops (alpha 255) catch the sky on their upper side and darken along their lower rim.
    auto drops = [&](uint8_t slopeY) {
        for (int i = 0; i < 64; ++i) {
            uint8_t* p = &px[i * 4];
            p[0] = 128, p[1] = slopeY, p[2] = 255, p[3] = 255;
        }
        glass->SetTexture("_RefractionNormal", Texture::FromPixels(8, 8, 4, px.data()));
        return probe(0.6f, 0);
    };
    const Color plain = probe(0, 0), upper = drops(255), lower = drops(0);
    EXPECT_GT(upper.r + upper.g + upper.b, plain.r + plain.g + plain.b + 0.1f) << "a drop's lit side";
    EXPECT_LT(lower.r, plain.r - 0.05f) << "a drop's shaded rim";
}

TEST(SceneRender, CameraRendersIntoATextureThatTheOverlayShowsUpright) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Quad(), Unlit({1, 0, 0, 1}), At({0, 0.5f, 1}, glm::vec3(4, 1, 1)));    // upper half red
    s.Add(Mesh::Quad(), Unlit({0, 1, 0, 1}), At({0, -0.5f, 1}, glm::vec3(4, 1, 1)));   // lower half green
    CameraData mirror = ForwardCamera();
    mirror.fieldOfView = 90;
    mirror.targetTexture = RenderTexture::Create(64, 64);
    dev->renderer().Render(s.Finish(), mirror, Environment{}, dev->target());
    // The screen itself was not touched; now show the texture full screen.
    auto& ov = dev->overlay();
    glBindFramebuffer(GL_FRAMEBUFFER, dev->target().framebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ov.Begin(dev->target());
    ov.DrawTexture({0, 0, 128, 128}, mirror.targetTexture.get());
    ov.End();
    EXPECT_TRUE(Near(dev->ReadPixel(64, 20), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(dev->ReadPixel(64, 108), {0, 1, 0, 1}));
}

TEST(SceneRender, ShadowOfABoxDarkensTheGroundBesideIt) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Plane(100), Matte(), glm::mat4(1));
    s.Add(Mesh::Box(), Unlit({1, 0, 0, 1}), At({0, 2, 0}, glm::vec3(2, 0.2f, 2)));   // a table top
    // Light from the upper left: the top's shadow falls 2 m to its right (x 1..3).
    CameraData cam = LookingDown(4);   // 16 px per metre
    Environment env;
    env.ambientLight = {0.1f, 0.1f, 0.1f, 1};
    for (auto mode : {LightShadows::None, LightShadows::Hard, LightShadows::Soft}) {
        SCOPED_TRACE(testing::Message() << "shadows " << int(mode));
        s.list.lights = {Sun({1, -1, 0})};
        s.list.lights[0].shadows = mode;
        dev->renderer().Render(s.Finish(), cam, env, dev->target());
        float shadowSide = dev->ReadPixel(64 + 32, 64).g, sunSide = dev->ReadPixel(64 - 32, 64).g;
        EXPECT_GT(sunSide, 0.6f);
        if (mode == LightShadows::None) EXPECT_NEAR(shadowSide, sunSide, 0.02f);
        else EXPECT_LT(shadowSide, 0.2f);
    }
}

// Only receivers whose box meets the shadow map look the shadow up: a box beyond the shadow
// distance is drawn without the lookup, while the ground reaching into the map keeps it and
// still shows the near box's shadow.
TEST(SceneRender, OnlyReceiversInsideTheShadowMapLookTheShadowUp) {
    KM_REQUIRE_GL(dev);
    Scene s;
    s.Add(Mesh::Plane(10), Matte(), At({0, 0, 50}, glm::vec3(20)));   // 200 m of ground, through the map's edge
    s.Add(Mesh::Box(), Matte(), At({0, 1, 6}));                        // near: casts and receives
    s.Add(Mesh::Box(), Matte(), At({0, 2, 90}, glm::vec3(4)));          // far beyond the shadow distance
    s.list.lights = {Sun(glm::normalize(glm::vec3(1, -1, 0.5f)))};
    s.list.lights[0].shadows = LightShadows::Hard;
    CameraData cam = ForwardCamera();
    cam.position = {0, 1.5f, 0};
    Environment env;
    env.shadowDistance = 15.f;
    dev->renderer().Render(s.Finish(), cam, env, dev->target());
    EXPECT_EQ(dev->renderer().stats().shadowReceivers, 2) << "the ground and the near box";
    const auto shadowed = dev->ReadPixels();
    s.list.items[1].castShadows = false;
    dev->renderer().Render(s.list, cam, env, dev->target());
    EXPECT_NE(shadowed, dev->ReadPixels()) << "the near box's shadow on the ground";
    // Moved into the map, the far box looks it up again.
    s.list.items[2].localToWorld = At({0, 2, 12}, glm::vec3(4));
    dev->renderer().Render(s.list, cam, env, dev->target());
    EXPECT_EQ(dev->renderer().stats().shadowReceivers, 3);
}

// Stretched particles (rain) are drawn along their velocity as the camera sees it: a drop falling
// at 10 m/s with a velocity scale of 0.1 s is a streak 1.2 m long and one size (0.2 m) wide; the
// same drop as a billboard is a 0.2 m square.
TEST(SceneRender, StretchedParticlesAreDrawnAlongTheirVelocity) {
    KM_REQUIRE_GL(dev);
    ParticleSettings set;
    set.maxParticles = 1;
    set.rateOverTime = 0;
    set.startSpeed = {0, 0};
    set.startSize = {0.2f, 0.2f};
    set.startLifetime = {10, 10};
    set.simulationSpace = ParticleSimulationSpace::World;
    ParticleSimulation sim(set);
    sim.Emit(1, glm::mat4(1.f));
    ASSERT_EQ(sim.particles().size(), 1u);
    sim.particles()[0].position = {0, 0, 5};
    sim.particles()[0].velocity = {0, -10, 0};
    auto white = Material::Create("Particles");
    white->SetMainTexture(Texture::White());
    RenderList list;
    ParticleDraw p;
    p.system = &sim;
    p.material = white.get();
    list.particles.push_back(p);
    CameraData cam = ForwardCamera();
    cam.orthographic = true;
    cam.orthographicSize = 2.f;   // 32 px per metre, the view's centre at x 0, y 0
    struct Case {
        ParticleRenderMode mode;
        bool above, beside;   // 0.4 m above the drop; 0.4 m beside it
    };
    for (const Case& c : {Case{ParticleRenderMode::Billboard, false, false}, Case{ParticleRenderMode::Stretch, true, false}}) {
        set.renderMode = c.mode;
        set.lengthScale = 1.f;
        set.velocityScale = 0.1f;
        dev->renderer().Render(list, cam, Environment{}, dev->target());
        const int mode = int(c.mode);
        EXPECT_GT(dev->ReadPixel(64, 64).r, 0.9f) << "mode " << mode << ": the drop itself";
        EXPECT_EQ(dev->ReadPixel(64, 64 - 13).r > 0.9f, c.above) << "mode " << mode << ": 0.4 m above";
        EXPECT_EQ(dev->ReadPixel(64 + 13, 64).r > 0.9f, c.beside) << "mode " << mode << ": 0.4 m beside";
    }
}

// A caster's sub-meshes that lie side by side in its index buffer, cast by the same objects with
// the same face mode, go into the shadow map in one call; a double-sided one in between splits it.
TEST(SceneRender, ASubMeshedCasterDrawsItsShadowInOneCallWhereItsPartsAgree) {
    KM_REQUIRE_GL(dev);
    auto ground = Mesh::Plane(100);
    auto top = Mesh::Box();
    top->subMeshes = {{0, 12}, {12, 12}, {24, 12}};
    top->MarkChanged();
    std::shared_ptr<Material> groundMat = Matte();
    std::shared_ptr<Material> parts[3] = {Unlit({1, 0, 0, 1}), Unlit({1, 0, 0, 1}), Unlit({1, 0, 0, 1})};
    Environment env;
    env.ambientLight = {0.1f, 0.1f, 0.1f, 1};
    for (bool splitByFaceMode : {false, true}) {
        SCOPED_TRACE(splitByFaceMode ? "double-sided middle" : "all alike");
        parts[1]->doubleSided = splitByFaceMode;
        int calls[2] = {0, 0};
        for (bool casts : {false, true}) {
            RenderList list;
            DrawItem g;
            g.mesh = ground.get();
            g.materials = &groundMat;
            g.materialCount = 1;
            list.items.push_back(g);
            DrawItem t;
            t.mesh = top.get();
            t.materials = parts;
            t.materialCount = 3;
            t.castShadows = casts;
            t.localToWorld = At({0, 2, 0}, glm::vec3(2, 0.2f, 2));
            list.items.push_back(t);
            list.lights = {Sun({1, -1, 0})};
            list.lights[0].shadows = LightShadows::Hard;
            dev->renderer().Render(list, LookingDown(4), env, dev->target());
            calls[casts] = dev->renderer().stats().drawCalls;
            if (casts) {
                EXPECT_EQ(dev->renderer().stats().shadowCasters, 4) << "the ground and the top's three parts";
                EXPECT_LT(dev->ReadPixel(64 + 32, 64).g, 0.2f) << "the top's whole shadow";
            }
        }
        EXPECT_EQ(calls[1] - calls[0], splitByFaceMode ? 3 : 1);
    }
}

// Opaque batches draw nearest first whatever their materials, so the surfaces a near object
// hides fail the depth test before they are shaded: each screen pixel is shaded once.
TEST(SceneRender, OpaqueBatchesDrawNearestFirstSoHiddenSurfacesAreNotShaded) {
    KM_REQUIRE_GL(dev);
    GLuint query = 0;
    glGenQueries(1, &query);
    for (bool wallFirst : {false, true}) {
        SCOPED_TRACE(wallFirst ? "the wall listed first" : "the box listed first");
        Scene s;
        auto wall = [&] { s.Add(Mesh::Box(), Unlit({0, 0, 1, 1}), At({0, 0, 20}, glm::vec3(100, 100, 1))); };
        auto box = [&] { s.Add(Mesh::Box(), Unlit({1, 0, 0, 1}), At({0, 0, 3})); };
        if (wallFirst) wall(), box();
        else box(), wall();
        glBeginQuery(GL_SAMPLES_PASSED, query);
        dev->renderer().Render(s.Finish(), ForwardCamera(), Dark(), dev->target());
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint shaded = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &shaded);
        EXPECT_EQ(shaded, 128u * 128u);
        EXPECT_GT(dev->ReadPixel(64, 64).r, 0.9f) << "the box in front";
        EXPECT_GT(dev->ReadPixel(2, 2).b, 0.9f) << "the wall around it";
    }
    glDeleteQueries(1, &query);
}

// The street lies nearer the eye by its box than the car standing on it, but hides nothing that
// shows: it is drawn after the car, and fails the depth test under it. A ceiling above the eye
// keeps its place by distance, before what lies above it.
TEST(SceneRender, TheGroundUnderTheEyeDrawsAfterWhatStandsOnIt) {
    KM_REQUIRE_GL(dev);
    GLuint query = 0;
    glGenQueries(1, &query);
    struct Case {
        const char* name;
        float eyeY, pitch;   // m; degrees, down
        bool ceiling;        // the plane faces down, the box above it
    };
    for (const Case& c : {Case{"a car on the street", 2.f, 15.f, false}, Case{"a box above the ceiling", -2.f, -15.f, true}}) {
        SCOPED_TRACE(c.name);
        Scene s;
        const glm::mat4 turn = c.ceiling ? glm::rotate(glm::mat4(1.f), glm::pi<float>(), glm::vec3(0, 0, 1)) : glm::mat4(1.f);
        s.Add(Mesh::Plane(100), Unlit({0.5f, 0.5f, 0.5f, 1}), turn);
        s.Add(Mesh::Box(), Unlit({1, 0, 0, 1}), At({0, 0.76f, 0}, glm::vec3(2, 1.5f, 4)));
        // A wall far off fills the rest of the view: standing on the street, or past the ceiling's end.
        s.Add(Mesh::Box(), Unlit({0, 0, 1, 1}),
              c.ceiling ? At({0, 0, 55}, glm::vec3(200, 200, 1)) : At({0, 50, 30}, glm::vec3(200, 100, 1)));
        CameraData cam = ForwardCamera();
        cam.position = {0, c.eyeY, -6};
        cam.rotation = glm::quat(glm::radians(glm::vec3(c.pitch, 0, 0)));
        glBeginQuery(GL_SAMPLES_PASSED, query);
        dev->renderer().Render(s.Finish(), cam, Dark(), dev->target());
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint shaded = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &shaded);
        EXPECT_EQ(shaded, 128u * 128u) << "each pixel shaded once";
        if (!c.ceiling) {
            EXPECT_GT(dev->ReadPixel(64, 64).r, 0.9f) << "the car in view";
        }
    }
    glDeleteQueries(1, &query);
}

// A cut-out material whose colour is more transparent than its threshold (a car's empty decal
// slot) costs no draw in the view or in the shadow map.
TEST(SceneRender, AnEmptyCutOutSlotIsNeitherDrawnNorCastsAShadow) {
    KM_REQUIRE_GL(dev);
    Renderer::Stats stats[2];
    for (int withSlot : {0, 1}) {
        Scene s;
        s.Add(Mesh::Plane(100), Matte(), glm::mat4(1.f));
        s.Add(Mesh::Box(), Matte(), At({0, 1, 0}));
        for (float alpha : {0.f, 0.49f}) {
            if (!withSlot) continue;
            auto m = Material::Create();
            m->blendMode = BlendMode::Cutout;
            m->SetFloat("_Cutoff", 0.5f);
            m->SetColor({1, 1, 1, alpha});
            s.Add(Mesh::Box(), m, At({0, 1, 0}, glm::vec3(1.1f)));
        }
        s.list.lights = {Sun({1, -1, 0.3f})};
        s.list.lights[0].shadows = LightShadows::Hard;
        dev->renderer().Render(s.Finish(), LookingDown(4), Dark(), dev->target());
        stats[withSlot] = dev->renderer().stats();
    }
    EXPECT_EQ(stats[1].drawCalls, stats[0].drawCalls);
    EXPECT_EQ(stats[1].shadowCasters, stats[0].shadowCasters);
    EXPECT_EQ(stats[1].triangles, stats[0].triangles);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// A projector's picture lands on the surfaces inside its frustum that face it, over their own
// colour, and nowhere else: not outside the frustum, not on layers it ignores, not on a surface
// it sees from behind.
TEST(SceneRender, AProjectorCastsItsPictureOnlyInsideItsFrustumOnFacingSurfaces) {
    KM_REQUIRE_GL(dev);
    auto red = Material::Create("Unlit");
    red->SetColor({1, 0, 0, 1});
    auto projection = [&](glm::vec3 at, glm::vec3 eulerDegrees, int ignoreLayers) {
        CameraData view;
        view.position = at;
        view.rotation = glm::quat(glm::radians(eulerDegrees));
        view.orthographic = true;
        view.orthographicSize = 2.f;
        view.nearClipPlane = 0.1f;
        view.farClipPlane = 30.f;
        ProjectorData p;
        p.viewProj = view.Projection(1.f) * view.View();
        p.direction = view.rotation * glm::vec3(0, 0, 1);
        p.material = red.get();
        p.ignoreLayers = ignoreLayers;
        return p;
    };
    struct Case {
        const char* what;
        glm::vec3 at, euler;
        int groundLayer, ignore;
        bool tinted;
    };
    const Case cases[] = {
        {"straight down onto the ground", {0, 10, 0}, {90, 0, 0}, 0, 0, true},
        {"the ground's layer ignored", {0, 10, 0}, {90, 0, 0}, 3, 1 << 3, false},
        {"from below, seeing the ground's back", {0, -10, 0}, {-90, 0, 0}, 0, 0, false},
        {"too far for its frustum", {0, 40, 0}, {90, 0, 0}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.Add(Mesh::Plane(), Unlit({1, 1, 1, 1}), At({0, 0, 0}, {3, 1, 3}), c.groundLayer);
        s.list.projectors.push_back(projection(c.at, c.euler, c.ignore));
        dev->renderer().Render(s.Finish(), LookingDown(10.f), Dark(), dev->target());
        const Color centre = dev->ReadPixel(64, 64);
        EXPECT_EQ(Near(centre, {1, 0, 0, 1}), c.tinted) << centre.r << " " << centre.g << " " << centre.b;
        if (!c.tinted) {
            EXPECT_TRUE(Near(centre, {1, 1, 1, 1}));
        }
        // 4 m out: outside the picture's 2 m half-width, the ground keeps its white.
        EXPECT_TRUE(Near(dev->ReadPixel(64 + 26, 64), {1, 1, 1, 1}));
    }
}

// A car paint's pictures: the decals lie on the body's sides only, the top body wrap on its top;
// a paint without them is its plain colour.
TEST(SceneRender, CarPaintDrawsItsDecalsOnTheSidesAndItsBodyWrapOnTop) {
    KM_REQUIRE_GL(dev);
    const uint8_t redPixel[4] = {255, 0, 0, 255}, bluePixel[4] = {0, 0, 255, 255};
    auto red = Texture::FromPixels(1, 1, 4, redPixel, "red");
    auto blue = Texture::FromPixels(1, 1, 4, bluePixel, "blue");
    auto paint = [&](bool decal, bool wrap) {
        auto m = Material::Create();
        m->SetColor({1, 1, 1, 1});
        m->SetFloat("_Glossiness", 0.f);
        m->SetFloat("_Coat", 0.f);
        m->SetColor("_fColor", {1, 1, 1, 0});
        if (decal) {
            m->SetTexture("_DecalTexture", red);
            m->SetTextureOffset("_DecalTexture", {0.5f, 0.5f});   // the unit box's side, whole
            m->SetColor("_Decal1C", {1, 1, 1, 1});
        }
        if (wrap) {
            m->SetTexture("_BodyWrapTop", blue);
            m->SetTextureOffset("_BodyWrapTop", {0.5f, 0.5f});
            m->SetFloat("_BodywrapFade", 45.f);
            m->SetFloat("_BodywrapFadew", 10.f);
            m->SetFloat("_BodywrapFadeY", -10.f);
        }
        return m;
    };
    Environment env = Dark();
    env.ambientLight = {1, 1, 1, 1};   // flat light: the pictures show as they are
    CameraData side = ForwardCamera();
    side.position = {3, 0, 0};
    side.rotation = glm::quat(glm::radians(glm::vec3(0, -90, 0)));   // looking along -x at the +x side
    CameraData top = LookingDown(2.f);
    struct Case {
        const char* what;
        bool decal, wrap;
        CameraData cam;
        Color expected;
    };
    const Case cases[] = {
        {"plain paint from the side", false, false, side, {1, 1, 1, 1}},
        {"a decal on the side", true, false, side, {1, 0, 0, 1}},
        {"no decal on the roof", true, false, top, {1, 1, 1, 1}},
        {"the top wrap on the roof", true, true, top, {0, 0, 1, 1}},
        {"the top wrap off the side", false, true, side, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.Add(Mesh::Box(), paint(c.decal, c.wrap), At({0, 0, 0}));
        dev->renderer().Render(s.Finish(), c.cam, env, dev->target());
        const Color px = dev->ReadPixel(64, 64);
        EXPECT_TRUE(Near(px, c.expected, 0.12f)) << px.r << " " << px.g << " " << px.b;
    }
}

}  // namespace
}  // namespace km
