/*
 * Runs scenes built from components through the engine and checks what reaches the render target,
 * the global counters and the objects themselves. A test loads a scene from a file or a registered
 * builder, adds to it where needed, lets Engine::Tick or Engine::Run step the frames where it
 * needs them, then reads pixels, upload counts or shader builds. Engine, render settings, caches,
 * overlay handlers and screen size are shared between tests, so the fixture resets some of them
 * around each test and single tests put back what else they change.
 */
#include <imgui.h>
#include <stb_image.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/shader.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

struct RenderComponents : testing::Test {
    // The assets root is set before the caches are emptied, so a lookup by name in the test starts
    // afresh under the test fixtures and cannot return what an earlier test loaded.
    void SetUp() override {
        Engine::Reset();
        RenderSettings::Reset();
        Paths::SetAssets(std::string(KM_TEST_DIR) + "/fixtures");
        Resources::ClearCache();
        RenderAssets::ClearCache();
    }
    // Resetting again on the way out keeps a test's objects and its fog from reaching tests that
    // do not use this fixture.
    void TearDown() override {
        Engine::Reset();
        RenderSettings::Reset();
    }
    // The mesh goes in by name, for the filter to look up. The material is unlit, so the tests can
    // compare pixels with the given colour without placing a light.
    Object* Make(const char* name, glm::vec3 pos, const char* mesh, Color c, int layer = 0) {
        Object* o = CreateObject(name);
        o->layer = layer;
        o->transform().SetPosition(pos);
        o->AddComponent<MeshFilter>()->meshName = mesh;
        auto m = Material::Create("Unlit");
        m->SetColor(c);
        o->AddComponent<MeshRenderer>()->SetMaterial(m);
        return o;
    }
    // The camera keeps its default rotation, which looks along +z: a box at z 5 is in front of a
    // camera at the origin. The solid background makes pixels that no object covers predictable.
    Camera* MakeCamera(const char* name, glm::vec3 pos, float depth, Color bg) {
        Object* o = CreateObject(name);
        o->transform().SetPosition(pos);
        auto* c = o->AddComponent<Camera>();
        c->depth = depth;
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = bg;
        return c;
    }
    // The builder adds nothing, so the caller places its objects in the active scene after the
    // load. A failed ASSERT here leaves only this helper; the calling test runs on.
    void EmptyScene(const char* name) {
        SceneManager::RegisterBuilder(name, [](Scene&) {});
        ASSERT_TRUE(SceneManager::LoadSceneNow(name));
    }
};

TEST_F(RenderComponents, SceneFileBuildsCamerasLightsMeshesParticlesAndSettings) {
    KM_REQUIRE_GL(dev);
    ASSERT_TRUE(SceneManager::LoadSceneNow("RenderBasics"));
    EXPECT_TRUE(RenderSettings::fog);
    EXPECT_EQ(RenderSettings::fogMode, FogMode::Linear);
    // The expected channels are bytes over 255, so 0x33 is 51 / 255 = 0.2, and they must match
    // exactly.
    EXPECT_EQ(RenderSettings::fogColor, (Color{0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 1}));
    ASSERT_NE(Camera::main(), nullptr);
    auto* light = FindObject("Sun")->GetComponent<Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Directional);
    EXPECT_EQ(light->shadows, LightShadows::Soft);
    Engine::Run(30, 1.0 / 30);   // one second of frames, each one rendered
    // Thirty frames have run and the count is still 1: it covers the last frame, not the whole
    // run.
    EXPECT_EQ(RenderSystem::Get().camerasRendered(), 1);
    Color c = dev->ReadPixel(64, 64);
    EXPECT_GT(c.r, 0.6f);
    EXPECT_LT(c.g, 0.2f);
    // The two spheres share one material document until one asks for its own copy.
    auto* a = FindObject("Twin")->GetComponent<MeshRenderer>();
    auto* b = FindObject("Twin2")->GetComponent<MeshRenderer>();
    EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial());
    EXPECT_FLOAT_EQ(a->sharedMaterial()->GetFloat("_spec"), 0.5f);
    // material() gives this renderer its own copy and puts it in the shared slot, so the yellow
    // set here must not show on the twin, which keeps the document's colour.
    a->material()->SetColor({1, 1, 0, 1});
    EXPECT_NE(a->sharedMaterial(), b->sharedMaterial());
    EXPECT_EQ(b->sharedMaterial()->color(), (Color{0x20 / 255.f, 0x40 / 255.f, 0xC0 / 255.f, 1}));
    // The particle system played on waking: its burst and a second of emission.
    auto* smoke = FindObject("Smoke")->GetComponent<ParticleSystem>();
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_GE(smoke->particleCount(), 5 + 15);
    EXPECT_EQ(RenderSystem::Get().lastList().particles.size(), 1u);
}

// A copy shares its original's meshes, materials and textures, even those made in code that no
// name finds again; the dump of a live object still names them, and a file cannot use the copy's
// hand-over form.
TEST_F(RenderComponents, ACopySharesTheMeshesMaterialsAndTexturesMadeInCode) {
    // Nothing is drawn in this test, so it asks for no GL device.
    EmptyScene("Copies");
    auto mesh = Mesh::Box(glm::vec3(1.8f, 1.4f, 4.2f));
    mesh->name = "Made_Body";
    // Two texels of four bytes each, red then green, for the 2 by 1 texture below.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255};
    auto palette = Texture::FromPixels(2, 1, 4, pixels, "MadePalette");
    auto paint = Material::Create("Standard");
    paint->SetMainTexture(palette);
    Object* car = CreateObject("Car");
    Object* body = CreateObject("Body", car);
    body->AddComponent<MeshFilter>()->SetMesh(mesh);
    body->AddComponent<MeshRenderer>()->sharedMaterials = {paint, paint};

    LogCapture log;
    Object* copy = Instantiate(car);
    ASSERT_NE(copy, nullptr);
    Transform* copiedBody = copy->transform().Find("Body");
    ASSERT_NE(copiedBody, nullptr);
    // This compares pointers, so an equal but separate mesh would fail.
    EXPECT_EQ(copiedBody->gameObject()->GetComponent<MeshFilter>()->sharedMesh(), mesh);
    EXPECT_EQ(copiedBody->gameObject()->GetComponent<MeshFilter>()->meshName, "Made_Body");
    const auto& materials = copiedBody->gameObject()->GetComponent<MeshRenderer>()->sharedMaterials;
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0], paint);
    EXPECT_EQ(materials[1], paint);
    // A copy of the copy shares them too.
    Object* again = Instantiate(copy);
    EXPECT_EQ(again->transform().Find("Body")->gameObject()->GetComponent<MeshFilter>()->sharedMesh(), mesh);
    EXPECT_EQ(log.Count("", LogLevel::Warning), 0);

    nlohmann::json dump;
    SceneFile::Dump(*body, dump);
    // The filter was added before the renderer, so it is entry 0 of the dump.
    EXPECT_EQ(dump["components"][0]["mesh"], "Made_Body");

    Log::quietStderr = true;
    int errors = 0;
    // The text imitates the hand-over form in both places that can hold it, the filter's mesh and
    // the renderer's material list. Each is one error, hence 2 below, yet the object is still
    // built, with both references left null.
    const char* token = R"({"objects": [{"name": "Forged", "components": [{"type": "MeshFilter", "mesh": {"$shared": 0}},
        {"type": "MeshRenderer", "materials": [{"$shared": 0}]}]}]})";
    auto roots = SceneFile::BuildFromText(token, SceneManager::GetActiveScene(), nullptr, "forged.json", &errors);
    // Restored before the checks, because a failing ASSERT returns at once and would leave later
    // tests without their error output.
    Log::quietStderr = false;
    EXPECT_EQ(errors, 2);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->GetComponent<MeshFilter>()->sharedMesh(), nullptr);
    EXPECT_EQ(roots[0]->GetComponent<MeshRenderer>()->sharedMaterial(), nullptr);
}

// A loaded scene's textures go to the GPU before its first frame draws, those of objects still
// hidden too (a cockpit shown later): a frame that shows them uploads nothing.
TEST_F(RenderComponents, TheFirstFrameAfterALoadUploadsEveryTextureOfTheSceneHiddenOnesToo) {
    KM_REQUIRE_GL(dev);
    // Each call makes a new 2 by 2 texture, so each of the three has an upload state of its own.
    auto texture = [](uint8_t v) {
        const uint8_t px[] = {v, v, v, 255, v, 0, 0, 255, 0, v, 0, 255, 0, 0, v, 255};
        return Texture::FromPixels(2, 2, 4, px);
    };
    std::shared_ptr<Texture> shown = texture(200), hidden = texture(90), lateScene = texture(40);
    auto textured = [](const char* name, const std::shared_ptr<Texture>& t, glm::vec3 pos) {
        Object* o = CreateObject(name);
        o->transform().SetPosition(pos);
        o->AddComponent<MeshFilter>()->meshName = "Cube";
        auto m = Material::Create("Unlit");
        m->SetMainTexture(t);
        o->AddComponent<MeshRenderer>()->SetMaterial(m);
        return o;
    };
    Object* cockpit = nullptr;
    // The builder captures this test's locals by reference and fills in cockpit when it runs, so
    // the scene must be loaded while they are alive, and cockpit is null until then.
    SceneManager::RegisterBuilder("WarmTown", [&](Scene&) {
        MakeCamera("Cam", {0, 0, -5}, 0, {0, 0, 0, 1});
        textured("Shown", shown, {-1, 0, 0});
        cockpit = textured("Cockpit", hidden, {1, 0, 0});
        cockpit->SetActive(false);
    });
    SceneManager::RegisterBuilder("WarmExtra", [&](Scene&) { textured("Late", lateScene, {0, 1, 0})->SetActive(false); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("WarmTown"));
    // Loading alone uploads nothing; the work belongs to the next frame.
    EXPECT_FALSE(hidden->uploaded());
    Engine::Run(1, 1.0 / 30);
    EXPECT_TRUE(shown->uploaded());
    EXPECT_TRUE(hidden->uploaded());
    // Taken after the warming frame, so a later upload by any texture, not only the cockpit's,
    // would change the count.
    const int64_t before = Texture::uploads();
    ASSERT_NE(cockpit, nullptr);
    cockpit->SetActive(true);
    Engine::Run(2, 1.0 / 30);
    EXPECT_EQ(Texture::uploads(), before);
    // A scene added later is warmed by the frame after it loads.
    ASSERT_TRUE(SceneManager::LoadSceneNow("WarmExtra", LoadMode::Additive));
    Engine::Run(1, 1.0 / 30);
    // Its object was never active, so only the warming can have uploaded it.
    EXPECT_TRUE(lateScene->uploaded());
}

TEST_F(RenderComponents, TheFirstFrameAfterALoadBuildsEveryShaderItsObjectsCanDrawWith) {
    KM_REQUIRE_GL(dev);
    // Makes a cube with the default material, which takes light, so the shader it needs can depend
    // on the lights around it as well as on its blend mode.
    auto lit = [](const char* name, glm::vec3 pos, BlendMode mode = BlendMode::Opaque) {
        Object* o = CreateObject(name);
        o->transform().SetPosition(pos);
        o->AddComponent<MeshFilter>()->meshName = "Cube";
        auto m = Material::Create();
        m->blendMode = mode;
        if (mode == BlendMode::Cutout) m->SetFloat("_Cutoff", 0.5f);
        o->AddComponent<MeshRenderer>()->SetMaterial(m);
        return o;
    };
    auto lamp = [](const char* name, glm::vec3 pos, LightType type, float range) {
        Object* o = CreateObject(name);
        o->transform().SetPosition(pos);
        auto* l = o->AddComponent<Light>();
        l->type = type;
        l->range = range;
        return o;
    };
    Object *cam = nullptr, *cockpit = nullptr, *glass = nullptr, *brakeLamps = nullptr;
    SceneManager::RegisterBuilder("WarmStreet", [&](Scene&) {
        cam = MakeCamera("Cam", {0, 0, -6}, 0, {0, 0, 0, 1})->gameObject();
        Object* sun = CreateObject("Sun");
        sun->transform().SetRotation(glm::quat(glm::radians(glm::vec3(50, 30, 0))));
        auto* l = sun->AddComponent<Light>();
        l->type = LightType::Directional;
        l->shadows = LightShadows::Hard;
        lit("Road", {0, -1, 0});
        // All three street lamps reach the kerb as well as the road: the farthest, at x -1 and y
        // 1, is sqrt(16 + 4) = 4.5 m from the kerb's centre, under the range of 6.
        lit("Kerb", {3, -1, 0});
        // Three street lamps over the road, on from the start.
        for (int i = 0; i < 3; ++i) lamp(("Lamp" + std::to_string(i)).c_str(), {-1.f + i, 1, 0}, LightType::Point, 6);
        // Shown later: a cut-out interior and the wet windscreen.
        cockpit = lit("Cockpit", {0, 0, -3}, BlendMode::Cutout);
        cockpit->SetActive(false);
        glass = CreateObject("Glass");
        glass->transform().SetPosition({0, 0, -4});
        glass->AddComponent<MeshFilter>()->meshName = "Quad";
        glass->AddComponent<MeshRenderer>()->SetMaterial(Material::Create("WetGlass"));
        glass->SetActive(false);
        // A car's lamps, off until it brakes: two more lights on whatever it passes.
        brakeLamps = CreateObject("BrakeLamps");
        // The parent still stands at the origin, so the lamp's place relative to it is also {20,
        // 0, 0}, far from the road until the parent moves.
        lamp("Left", {20, 0, 0}, LightType::Spot, 8)->transform().SetParent(&brakeLamps->transform());
        lamp("Right", {21, 0, 0}, LightType::Spot, 8)->transform().SetParent(&brakeLamps->transform());
        brakeLamps->SetActive(false);
    });
    ASSERT_TRUE(SceneManager::LoadSceneNow("WarmStreet"));
    Engine::Run(1, 1.0 / 30);
    // Counted after one whole frame, so the builds that the load itself causes are not held
    // against the steps below.
    const int64_t built = ShaderProgram::builds();
    // Everything the level may show or do next: the hidden objects come on, the car's lamps come
    // on beside the road, and the view turns so that lamps leave it one by one.
    cockpit->SetActive(true);
    glass->SetActive(true);
    brakeLamps->SetActive(true);
    // Moving the parent by -20 brings the lamps from x 20 and 21 to x 0 and 1, among the street
    // lamps, so the road can have five lamps near it besides the sun.
    brakeLamps->transform().SetPosition({-20, -0.5f, 0});
    for (float x : {0.f, 2.f, 4.f, 8.f, -3.f}) {
        cam->transform().SetPosition({x, 0, -6});
        Engine::Run(1, 1.0 / 30);
    }
    EXPECT_EQ(ShaderProgram::builds(), built) << "a shader was built after the load";
}

TEST_F(RenderComponents, CamerasDrawInDepthOrderIntoTheirViewports) {
    KM_REQUIRE_GL(dev);
    EmptyScene("Cams");
    Camera* full = MakeCamera("Full", {0, 0, 0}, 0, {1, 0, 0, 1});
    Camera* right = MakeCamera("Right", {0, 0, 0}, 1, {0, 1, 0, 1});
    // The right half of the 128 px target, columns 64 to 127: pixel 100 lies inside it and pixel
    // 20 does not.
    right->rect = {0.5f, 0, 0.5f, 1};
    // The right camera has depth 1. With the full one at 0 it draws later and its green covers the
    // right half; with the full one at 2 the red clear comes last and hides it.
    struct Case {
        float fullDepth;
        bool rightVisible;
    } cases[] = {{0, true}, {2, false}};
    for (auto& c : cases) {
        full->depth = c.fullDepth;
        Engine::Tick(1.0 / 60);
        EXPECT_TRUE(test::Near(dev->ReadPixel(20, 64), {1, 0, 0, 1}));
        EXPECT_TRUE(test::Near(dev->ReadPixel(100, 64), c.rightVisible ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1}))
            << "full camera depth " << c.fullDepth;
    }
    // A disabled camera draws nothing at all; with none left the screen is black.
    full->SetEnabled(false);
    right->SetEnabled(false);
    Engine::Tick(1.0 / 60);
    EXPECT_EQ(RenderSystem::Get().camerasRendered(), 0);
    // The frame before left red here, so black shows that the screen is cleared even when no
    // camera draws.
    EXPECT_TRUE(test::Near(dev->ReadPixel(20, 64), {0, 0, 0, 1}));
}

TEST_F(RenderComponents, ATargetTextureCameraRendersFirstForTheScreenToShow) {
    KM_REQUIRE_GL(dev);
    EmptyScene("MiniMap");
    Make("Box", {0, 0, 5}, "Cube", {0, 0, 1, 1});
    Camera* screen = MakeCamera("Screen", {0, 0, -100}, -5, {0, 0, 0, 1});   // sees nothing
    // Depth 10 alone would put this camera after the screen camera at -5; its target texture is
    // what moves it to the front.
    Camera* map = MakeCamera("Map", {0, 0, 0}, 10, {1, 1, 1, 1});
    map->targetTexture = RenderAssets::NamedRenderTexture("MiniMap", 32, 32);
    (void)screen;
    // The handler asks for the same name and size as the map camera, and so gets the texture that
    // camera drew into. It is removed by its token after the frame, since the pass is not owned by
    // this test.
    int token = RenderSystem::overlayPass.Add([&](OverlayRenderer& ov) {
        ov.DrawTexture({0, 0, 128, 128}, RenderAssets::NamedRenderTexture("MiniMap", 32, 32).get());
    });
    Engine::Tick(1.0 / 60);
    RenderSystem::overlayPass.Remove(token);
    EXPECT_TRUE(test::Near(dev->ReadPixel(64, 64), {0, 0, 1, 1}));   // the box, seen by the map camera
    EXPECT_TRUE(test::Near(dev->ReadPixel(2, 2), {1, 1, 1, 1}));     // the map camera's background
}

TEST_F(RenderComponents, LayerCullingScalesTheCameraDistancesAndMasksStillApply) {
    KM_REQUIRE_GL(dev);
    EmptyScene("Layers");
    Make("Near", {-1.5f, 0, 8}, "Cube", {1, 0, 0, 1}, 0);
    Make("Far", {1.5f, 0, 8}, "Cube", {0, 1, 0, 1}, 9);
    Camera* cam = MakeCamera("Cam", {0, 0, 0}, 0, {0, 0, 0, 1});
    auto* lc = cam->gameObject()->AddComponent<LayerCulling>();
    // One distance for each of the 32 layers. Zero sets no limit, which is why the cube on layer 0
    // stays visible in every case.
    lc->distances.assign(32, 0.f);
    lc->distances[9] = 10;
    struct Case {
        float multiplier;
        int mask;
        // The far cube is sqrt(1.5² + 8²) = 8.1 m away. Its layer's limit is 10 x 1 = 10 m in the
        // first case, so it shows, and 10 x 0.7 = 7 m in the second, so it goes. In the third the
        // distance would allow it, but the mask lacks bit 9.
        bool farSeen;
    } cases[] = {{1.f, -1, true}, {0.7f, -1, false}, {1.f, ~(1 << 9), false}};
    for (auto& c : cases) {
        lc->distanceMultiplier = c.multiplier;
        cam->cullingMask = c.mask;
        Engine::Tick(1.0 / 60);
        EXPECT_GT(dev->ReadPixel(64 - 15, 64).r, 0.5f);
        EXPECT_EQ(dev->ReadPixel(64 + 15, 64).g > 0.5f, c.farSeen) << "multiplier " << c.multiplier;
    }
}

TEST_F(RenderComponents, CameraMapsBetweenWorldAndScreen) {
    KM_REQUIRE_GL(dev);
    EmptyScene("Proj");
    Camera* cam = MakeCamera("Cam", {1, 2, 3}, 0, {0, 0, 0, 1});
    cam->transform().SetEulerAngles({10, 30, 0});
    glm::vec3 ahead = cam->transform().position() + cam->transform().forward() * 10.f;
    glm::vec3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, 64, 0.01f);
    EXPECT_NEAR(s.y, 64, 0.01f);
    // The z of a screen point is the distance ahead of the camera in world units, not a 0 to 1
    // depth value.
    EXPECT_NEAR(s.z, 10, 1e-3f);
    for (glm::vec3 p : {glm::vec3(20, 100, 7), glm::vec3(120, 5, 30)}) {
        glm::vec3 w = cam->ScreenToWorldPoint(p);
        glm::vec3 back = cam->WorldToScreenPoint(w);
        EXPECT_NEAR(back.x, p.x, 1e-2f);
        EXPECT_NEAR(back.y, p.y, 1e-2f);
        EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
    auto [origin, dir] = cam->ScreenPointToRay({64, 64});
    EXPECT_NEAR(glm::dot(dir, cam->transform().forward()), 1.f, 1e-4f);
    // The ray starts on the near plane. Its distance from the camera equals nearClipPlane only at
    // the centre of the view; towards the edges it is longer.
    EXPECT_NEAR(glm::distance(origin, cam->transform().position()), cam->nearClipPlane, 1e-3f);
}

TEST_F(RenderComponents, ScreenshotWritesTheCurrentFrame) {
    KM_REQUIRE_GL(dev);
    EmptyScene("Shot");
    Make("Box", {0, 0, 3}, "Cube", {0, 1, 0, 1});
    MakeCamera("Cam", {0, 0, 0}, 0, {0, 0, 0, 1});
    Screen::Set(128, 128);
    auto path = std::filesystem::path(KM_BINARY_DIR) / "render_components_shot.png";
    // A picture left by an earlier run must not stand in for one that was not written.
    std::filesystem::remove(path);
    ASSERT_TRUE(RenderScreenshot(path.string()));
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 128);
    // Four channels are asked for, so a pixel starts at (y * 128 + x) * 4 and + 1 is its green:
    // the box in the middle, then the black background near a corner.
    EXPECT_GT(px[(64 * 128 + 64) * 4 + 1], 200);
    EXPECT_LT(px[(2 * 128 + 2) * 4 + 1], 20);
    stbi_image_free(px);
    // The screen size is global, so it does not stay at the 128 by 128 this test needed.
    Screen::Set(1280, 720);
}

TEST_F(RenderComponents, DeveloperOverlayDrawsOnlyWhenSwitchedOn) {
    KM_REQUIRE_GL(dev);
    EmptyScene("Dev");
    MakeCamera("Cam", {0, 0, 0}, 0, {0, 0, 0, 1});
    auto& overlay = DevOverlay::Get();
    int drawn = 0;
    // The window fills the whole 128 px target in white, so one pixel tells whether it was drawn,
    // and the counter tells whether the callback ran at all.
    int id = overlay.AddWindow("Frames", [&] {
        ++drawn;
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({128, 128});
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 1, 1, 1));
        ImGui::Begin("Frames");
        ImGui::Text("60.0 FPS");
        ImGui::End();
        ImGui::PopStyleColor();
    });
    EXPECT_FALSE(overlay.enabled);   // off by default
    Engine::Tick(1.0 / 60);
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(test::Near(dev->ReadPixel(64, 100), {0, 0, 0, 1}));
    overlay.enabled = true;
    Engine::Tick(1.0 / 60);
    overlay.enabled = false;
    // The overlay outlives this test while the callback refers to the local counter, so the window
    // has to be removed before the test returns.
    overlay.RemoveWindow(id);
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(test::Near(dev->ReadPixel(64, 100), {1, 1, 1, 1}));
}

}  // namespace
}  // namespace km
