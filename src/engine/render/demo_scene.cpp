/*
 * Builds a small street scene in code, renders it off screen, draws text and images over it and
 * saves the picture to a file. The helpers fill one DemoScene, which holds the draw list and keeps
 * alive the meshes and materials that list points to. Material pointers are filled in once the
 * last object is added; then the scene is rendered, the overlay drawn into the same target and the
 * result saved, in that order.
 */
#include "engine/render/demo_scene.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"

namespace km {

namespace {

// Entry i of meshes, materials and list.items belongs to one object, so the three must grow
// together. The draw items hold plain pointers; the two vectors share ownership of what they point
// to and must outlive the render.
struct DemoScene {
    RenderList list;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;

    void Add(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, const glm::mat4& m) {
        meshes.push_back(mesh);
        materials.push_back(mat);
        DrawItem d;
        d.mesh = mesh.get();
        d.localToWorld = m;
        list.items.push_back(d);
    }
    // Items point into the materials vector itself, so this runs after the last Add: a later
    // push_back could move the storage and leave these pointers dangling.
    void Finish() {
        for (size_t i = 0; i < list.items.size(); ++i) {
            list.items[i].materials = &materials[i];
            list.items[i].materialCount = 1;
        }
    }
};

// Each call makes a new material. To share one finish, pass the same pointer to several Add calls,
// as the four wheels do.
std::shared_ptr<Material> Paint(Color c, float metallic, float smoothness) {
    auto m = Material::Create();
    m->SetColor(c);
    m->SetFloat("_Metallic", metallic);
    m->SetFloat("_Glossiness", smoothness);
    return m;
}

// Scale acts first, then the turn, then the move, so scale follows the mesh's own axes and p is
// not rotated. Despite its name yawDeg turns about whatever axis is given; the wheels use z.
glm::mat4 At(glm::vec3 p, glm::vec3 scale = glm::vec3(1.f), float yawDeg = 0, glm::vec3 axis = {0, 1, 0}) {
    glm::mat4 m = glm::translate(glm::mat4(1.f), p);
    if (yawDeg != 0) m = glm::rotate(m, glm::radians(yawDeg), axis);
    return glm::scale(m, scale);
}

// A car from primitives: body, cabin, four wheels, head and tail lights, with its lights.
void AddCar(DemoScene& s, glm::vec3 at, float yaw, std::shared_ptr<Material> paint) {
    // Parts are placed in the car's own frame, with y = 0 on the ground and +z to the front. A yaw
    // of 20 points the nose along about (0.34, 0, 0.94).
    glm::mat4 base = At(at, glm::vec3(1.f), yaw);
    auto box = Mesh::SharedPrimitive(PrimitiveType::Box);
    auto cyl = Mesh::SharedPrimitive(PrimitiveType::Cylinder);
    s.Add(box, paint, base * At({0, 0.55f, 0}, {1.8f, 0.6f, 4.2f}));
    s.Add(box, paint, base * At({0, 1.1f, -0.3f}, {1.6f, 0.55f, 2.2f}));
    auto glass = Paint({0.08f, 0.1f, 0.14f, 1}, 0.2f, 0.95f);
    // Wider than the cabin (1.62 against 1.6) but lower and shorter, so the glass shows only at
    // the sides and shares no surface with the paint.
    s.Add(box, glass, base * At({0, 1.12f, -0.28f}, {1.62f, 0.45f, 2.0f}));
    auto tyre = Paint({0.05f, 0.05f, 0.05f, 1}, 0.f, 0.2f);
    // The 0.12 thins the cylinder along its own y, which the quarter turn about z then lays across
    // the car as the axle. The centre height 0.38 is half of 0.76, so the wheel rests on the
    // ground.
    for (float x : {-0.9f, 0.9f})
        for (float z : {-1.35f, 1.35f})
            s.Add(cyl, tyre, base * At({x, 0.38f, z}, {0.76f, 0.12f, 0.76f}, 90, {0, 0, 1}));
    auto head = Material::Create("Unlit");
    head->SetColor({1, 1, 0.85f, 1});
    auto tail = Material::Create("Unlit");
    tail->SetColor({0.9f, 0.05f, 0.05f, 1});
    for (float x : {-0.6f, 0.6f}) {
        s.Add(box, head, base * At({x, 0.65f, 2.11f}, {0.35f, 0.15f, 0.02f}));
        s.Add(box, tail, base * At({x, 0.7f, -2.11f}, {0.35f, 0.12f, 0.02f}));
    }
    for (float x : {-0.6f, 0.6f}) {
        LightData l;
        l.type = LightType::Spot;
        // A position takes w = 1 to pick up the car's translation; the direction below takes w = 0
        // so that it is only rotated.
        l.position = glm::vec3(base * glm::vec4(x, 0.65f, 2.2f, 1));
        l.direction = glm::vec3(base * glm::vec4(0, -0.15f, 1, 0));
        l.color = {1, 0.95f, 0.8f, 1};
        l.intensity = 3;
        l.range = 18;
        l.spotAngle = 50;
        s.list.lights.push_back(l);
    }
    LightData brake;
    brake.type = LightType::Point;
    brake.position = glm::vec3(base * glm::vec4(0, 0.7f, -2.6f, 1));
    brake.color = {1, 0.1f, 0.05f, 1};
    brake.intensity = 2;
    brake.range = 4;
    s.list.lights.push_back(brake);
}

std::shared_ptr<Texture> BadgeTexture() {
    const int n = 64;
    std::vector<uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &px[(y * n + x) * 4];
            // The 6 pixel frame wins over the 8 pixel checks. Pixel (8, 8) gives 1 + 1, even, the
            // light colour; (16, 8) gives 2 + 1, odd, the dark one.
            bool edge = x < 6 || y < 6 || x >= n - 6 || y >= n - 6;
            bool check = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = edge ? 250 : check ? 255 : 30;
            p[1] = edge ? 200 : check ? 190 : 60;
            p[2] = edge ? 40 : check ? 40 : 120;
            p[3] = 255;
        }
    return Texture::FromPixels(n, n, 4, px.data(), "badge");
}

}  // namespace

bool RenderDemoScene(const std::filesystem::path& path, int width, int height) {
    // Stays empty when the current device is already off screen and can be reused. Declared before
    // the scene, so a device made here is destroyed after the scene's own references are released.
    std::unique_ptr<RenderDevice> own;
    RenderDevice* dev = RenderDevice::current();
    if (!dev || !dev->offscreen()) {
        own = RenderDevice::CreateOffscreen(width, height);
        dev = own.get();
    }
    if (!dev) return false;
    dev->MakeCurrent();
    dev->Resize(width, height);

    DemoScene s;
    auto ground = Paint({0.35f, 0.42f, 0.3f, 1}, 0, 0.15f);
    s.Add(Mesh::Plane(400, 1), ground, glm::mat4(1.f));
    auto road = Paint({0.18f, 0.18f, 0.2f, 1}, 0, 0.3f);
    // The road's top lies at 0.02 and the markings below span 0.02 to 0.03, which keeps the
    // visible faces from fighting over depth with the ground at 0.
    s.Add(Mesh::SharedPrimitive(PrimitiveType::Box), road, At({0, 0.01f, 60}, {8, 0.02f, 200}));
    auto lines = Material::Create("Unlit");
    lines->SetColor({0.95f, 0.95f, 0.9f, 1});
    for (int i = 0; i < 25; ++i)
        s.Add(Mesh::SharedPrimitive(PrimitiveType::Box), lines, At({0, 0.025f, -10.f + i * 8}, {0.15f, 0.01f, 3}));
    const Color boxColours[] = {{0.8f, 0.3f, 0.2f, 1}, {0.25f, 0.5f, 0.8f, 1}, {0.85f, 0.75f, 0.3f, 1}, {0.6f, 0.6f, 0.62f, 1}};
    for (int i = 0; i < 12; ++i) {
        float side = i % 2 ? 1.f : -1.f;
        // Steps through 0, 2, 4, 1, 3, giving heights from 1.5 to 5.5. Box 1 is 3.5 high, so its
        // centre goes at 1.75 to stand on the ground.
        float h = 1.5f + (i * 7 % 5);
        s.Add(Mesh::SharedPrimitive(PrimitiveType::Box), Paint(boxColours[i % 4], 0, 0.3f),
              At({side * (9.f + (i % 3) * 2.f), h * 0.5f, 4.f + i * 9.f}, {4, h, 4}, float(i * 17)));
    }
    s.Add(Mesh::SharedPrimitive(PrimitiveType::Sphere), Paint({0.9f, 0.9f, 0.95f, 1}, 1, 0.95f), At({-5, 1, 8}, glm::vec3(2)));
    s.Add(Mesh::SharedPrimitive(PrimitiveType::Capsule), Paint({0.2f, 0.7f, 0.4f, 1}, 0, 0.6f), At({5, 1, 10}));
    // Four paint finishes side by side: gloss, metallic, chrome, matte.
    AddCar(s, {-1.8f, 0, 6}, 20, Paint({0.75f, 0.05f, 0.05f, 1}, 0.f, 0.9f));
    AddCar(s, {2.6f, 0, 11}, -15, Paint({0.1f, 0.25f, 0.7f, 1}, 0.7f, 0.75f));
    s.list.items.reserve(s.list.items.size());

    LightData sun;
    sun.type = LightType::Directional;
    sun.direction = glm::normalize(glm::vec3(0.5f, -0.75f, -0.45f));   // low from ahead: shadows fall towards us
    sun.color = {1, 0.96f, 0.88f, 1};
    sun.intensity = 1.1f;
    sun.shadows = LightShadows::Soft;
    s.list.lights.push_back(sun);
    LightData lamp;
    lamp.type = LightType::Point;
    lamp.position = {-6, 3, 20};
    lamp.color = {1, 0.6f, 0.2f, 1};
    lamp.intensity = 3;
    lamp.range = 10;
    s.list.lights.push_back(lamp);
    s.Finish();

    ParticleSettings smoke;
    smoke.startLifetime = {1.5f, 2.5f};
    smoke.startSpeed = {0.5f, 1.2f};
    smoke.startSize = {0.4f, 0.8f};
    smoke.startColor = {0.8f, 0.8f, 0.8f, 0.6f};
    smoke.startColor2 = {0.6f, 0.6f, 0.6f, 0.4f};
    smoke.gravityModifier = -0.05f;
    smoke.rateOverTime = 40;
    smoke.shapeAngle = 20;
    smoke.shapeRadius = 0.1f;
    smoke.simulationSpace = ParticleSimulationSpace::World;
    smoke.colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    smoke.sizeOverLifetime = {{0, 0.5f}, {1, 2.f}};
    smoke.randomSeed = 7;
    ParticleSimulation exhaust(smoke);
    // The first factor repeats the red car's place and yaw, raised by 0.3; move both together. The
    // half turn makes the smoke leave backwards.
    glm::mat4 exhaustPose = At({-1.8f, 0.3f, 6}, glm::vec3(1), 20) * At({0.5f, 0, -2.2f}, glm::vec3(1), 180);
    exhaust.Play();
    // Runs 3 seconds ahead, past the longest lifetime of 2.5, so the picture shows a full plume.
    for (int i = 0; i < 90; ++i) exhaust.Simulate(1.f / 30, exhaustPose);
    ParticleDraw pd;
    pd.system = &exhaust;
    pd.localToWorld = exhaustPose;
    s.list.particles.push_back(pd);

    CameraData cam;
    cam.position = {0, 3.2f, -6};
    // Tips the view 14 degrees down: from height 3.2 its centre meets the ground about 12.8 ahead,
    // near z = 6.8, beside the red car.
    cam.rotation = glm::quat(glm::radians(glm::vec3(14, 0, 0)));
    cam.fieldOfView = 55;
    Environment env;
    env.fog = true;
    env.fogMode = FogMode::Exponential;
    env.fogDensity = 0.012f;
    env.fogColor = {0.72f, 0.8f, 0.88f, 1};
    env.ambientLight = {0.32f, 0.34f, 0.38f, 1};
    dev->renderer().Render(s.list, cam, env, dev->target());

    auto& ov = dev->overlay();
    ov.Begin(dev->target());
    // The border of 8 covers the 6 pixel frame, so slicing stretches the middle and not the frame.
    auto badge = Sprite::Create(BadgeTexture(), {}, {8, 8, 8, 8});
    ov.DrawRect({20, 20, 420, 96}, {0, 0, 0, 0.45f});
    TextStyle title;
    title.fontSize = 34;
    title.fontStyle = FontStyle::Bold;
    title.color = {1, 1, 1, 1};
    title.outline = true;
    title.outlineWidth = 2;
    ov.DrawText({36, 26, 400, 44}, "Kestrelmark", title);
    TextStyle sub;
    sub.fontSize = 20;
    sub.color = {1, 0.9f, 0.5f, 1};
    ov.DrawText({36, 72, 400, 30}, "Level 3 · parking · مرحبا · 駐車", sub);
    ImageDraw sliced;
    sliced.sprite = badge.get();
    sliced.type = ImageType::Sliced;
    // Keeps 20 pixels from the right edge; below a width of 660 it would overlap the title panel,
    // which ends at 440.
    ov.DrawImage({float(width) - 220, 20, 200, 60}, sliced);
    ImageDraw radial;
    radial.sprite = badge.get();
    radial.type = ImageType::Filled;
    radial.fillAmount = 0.7f;
    ov.DrawImage({float(width) - 120, float(height) - 120, 100, 100}, radial);
    TextStyle speed;
    speed.fontSize = 40;
    speed.color = {1, 1, 1, 1};
    speed.alignment = TextAnchor::MiddleCenter;
    // Uses the dial's rectangle, so the centred number sits in its middle.
    ov.DrawText({float(width) - 120, float(height) - 120, 100, 100}, "42", speed);
    ov.End();
    return SaveScreenshot(*dev, path);
}

}  // namespace km
