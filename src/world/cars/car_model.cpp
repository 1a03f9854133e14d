#include "world/cars/car_model.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/render/render_components.hpp"
#include "world/cars/car_geometry.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_materials.hpp"
#include "world/cars/car_model_parts.hpp"
#include "world/cars/car_parts.hpp"
#include "world/cars/light_flash.hpp"

namespace world {

namespace {

// Mass and the height of the centre of mass (share of the body height) by vehicle type.
struct TypeMass {
    const char* type;
    float mass;         ///< kg
    float comShare;     // centre of mass height over body height
};
const TypeMass kTypeMass[] = {
    {"CAR", 1250.f, 0.33f},        {"CAR_01", 1450.f, 0.31f},     {"CAR_02", 1650.f, 0.33f},
    {"NEW_CAR", 1550.f, 0.32f},    {"SEDAN", 1750.f, 0.33f},      {"TAXI", 1450.f, 0.33f},
    {"SUV", 1800.f, 0.34f},        {"SUV_01", 2300.f, 0.35f},     {"SUV_02", 2150.f, 0.36f},
    {"SUV_03", 2500.f, 0.35f},     {"NEW_SUV", 1950.f, 0.34f},    {"TRUCK", 2200.f, 0.35f},
    {"TRUCK_01", 2700.f, 0.36f},   {"MINI_BUS", 3200.f, 0.36f},   {"NEW_MINI_BUS", 3200.f, 0.36f},
    {"BUS", 8000.f, 0.38f},        {"BUS_01", 8000.f, 0.38f},     {"BUS_02", 8000.f, 0.38f},
    {"NEW_BUS", 8000.f, 0.38f},    {"MONSTER_CAR", 3600.f, 0.42f}, {"MONSTER_CAR_01", 3400.f, 0.42f},
    {"OTHER", 1500.f, 0.33f},
};

// The neon palette every car offers.
const std::array<km::Color, 4> kNeon = {km::Color{0.1f, 0.9f, 1.f, 1}, km::Color{1.f, 0.15f, 0.8f, 1},
                                        km::Color{0.3f, 1.f, 0.2f, 1}, km::Color{1.f, 0.55f, 0.05f, 1}};

struct CarAssets {
    CarModelSpec spec;
    std::shared_ptr<km::Mesh> body, headGlow, tailGlow, reverseGlow, blinkerLeft, blinkerRight, sirenRed, sirenBlue,
        shadow, neon, policeDecal, interior, steering, needle, driver, tyre, caliperLeft, caliperRight;
    std::vector<int> bodySlots;
    float steeringTilt = 20.f;
    glm::vec3 bodySize{0.f};
};

std::shared_ptr<km::Mesh> Finish(const carmesh::MeshBuilder& b, const std::string& name) {
    return b.triangles() == 0 ? nullptr : b.Finish(name, nullptr);
}

// A cone of light from the lamp forward, for the full beam at night.
std::shared_ptr<km::Mesh> BeamMesh() {
    static std::shared_ptr<km::Mesh> mesh = [] {
        carmesh::MeshBuilder cone(1), out(1);
        cone.Lathe(0, {0, 0, 0}, {{0.f, 0.06f}, {7.f, 1.3f}}, 16);
        out.Append(cone, glm::rotate(glm::mat4(1), -glm::half_pi<float>(), glm::vec3(0, 1, 0)));
        return out.Finish("LightBeam", nullptr);
    }();
    return mesh;
}

std::unique_ptr<CarAssets> MakeAssets(const CarDesign& d) {
    auto a = std::make_unique<CarAssets>();
    CarGeometry g = BuildCarGeometry(d);
    a->body = g.body.Finish(d.name + "_Body", &a->bodySlots);
    a->headGlow = Finish(g.headGlow, "HeadlightGlow");
    a->tailGlow = Finish(g.tailGlow, "TailLightGlow");
    a->reverseGlow = Finish(g.reverseGlow, "ReverseLightGlow");
    a->blinkerLeft = Finish(g.blinkerLeft, "BlinkerGlowLeft");
    a->blinkerRight = Finish(g.blinkerRight, "BlinkerGlowRight");
    a->sirenRed = Finish(g.sirenRed, "SirenRedGlow");
    a->sirenBlue = Finish(g.sirenBlue, "SirenBlueGlow");
    a->shadow = Finish(g.shadow, "Shadow");
    a->neon = Finish(g.neon, "Neon");
    a->policeDecal = Finish(g.policeDecal, "PoliceDecal");
    a->interior = Finish(g.interior, "Interior");
    a->steering = Finish(g.steeringWheel, "SteeringWheel");
    a->needle = Finish(g.needle, "Needle");
    a->driver = Finish(g.driver, "Driver");
    a->steeringTilt = g.steeringTilt;
    float rimR = d.wheelRadius * d.rimShare;
    carmesh::MeshBuilder tyre(kBodySlots);
    BuildTyre(tyre, d.wheelRadius, d.wheelWidth, rimR, 0.f);   // one mesh serves both sides
    a->tyre = tyre.Finish(d.name + "_Tyre", nullptr);
    // A brake caliper, seen through the spokes: a block on the disc at the back of its top, in
    // the wheel's own frame (one for each side, as the disc sits inboard of the face).
    for (const float out : {-1.f, 1.f}) {
        carmesh::MeshBuilder caliper(1);
        caliper.Box(0, glm::vec3(out * -0.06f, 0.43f, -0.36f) * rimR, glm::vec3(0.05f, 0.2f, 0.12f) * rimR,
                    glm::angleAxis(glm::radians(-40.f), glm::vec3(1, 0, 0)));
        (out < 0.f ? a->caliperLeft : a->caliperRight) = Finish(caliper, d.name + (out < 0.f ? "_CaliperL" : "_CaliperR"));
    }
    // Lighter stand-ins for cars far enough away that they move the outline by under half a
    // pixel. The body's keep their shading: a vertex of a smooth glossy panel goes only where the
    // faces left shade every point it stood for within some degrees (a positions-only simplifier
    // leaves a bright streak along the sills). Near, that bound is half a degree, as a gloss
    // coat's sharp sun highlight shows more; farther, where a panel is a few pixels, more. The
    // driver and the matte tyres simplify by position without a change to be seen. Of these only
    // the body casts a shadow (the tyres and the driver lie in its): it also gets the bare shape
    // for the shadow map, within half of its texels (some 6 cm).
    if (a->body) a->body->AddShadingStandIns({{0.005f, 0.5f}, {0.012f, 0.5f}, {0.03f, 8.f}, {0.07f, 16.f}});
    if (a->driver && a->driver->AddStandIn(Finish(g.driverFewer, "Driver (segments)"), g.driverFewerError))
        a->driver->coarse->AddSimplifiedStandIns({0.03f, 0.08f});
    // The tyre's farther stand-ins are built again with fewer segments round: the tread's chord
    // height, r (1 - cos(pi / n)), is how far they stray from the round tyre.
    a->tyre->AddSimplifiedStandIns({0.01f});
    for (int segments : {12, 10, 9, 8, 6}) {
        carmesh::MeshBuilder fewer(kBodySlots);
        BuildTyre(fewer, d.wheelRadius, d.wheelWidth, rimR, 0.f, segments);
        a->tyre->AddStandIn(fewer.Finish(d.name + "_Tyre (segments)", nullptr),
                            d.wheelRadius * (1.f - std::cos(glm::pi<float>() / float(segments))));
    }
    if (a->body) a->body->AddShadowStandIn(0.03f);

    CarModelSpec& s = a->spec;
    s.name = d.name;
    s.style = d.style;
    s.category = d.category;
    s.type = d.type;
    s.wheelRadius = d.wheelRadius;
    s.wheelWidth = d.wheelWidth;
    s.rimRadius = rimR;
    s.rimDesign = d.rimDesign;
    for (int i = 0; i < 4; ++i) s.wheelPositions[size_t(i)] = g.wheels[size_t(i)];
    s.secondaryWheelPositions.assign(g.wheels.begin() + 4, g.wheels.end());
    s.suspensionDistance = d.wheelRadius > 0.6f ? 0.35f : (d.wheelRadius > 0.42f ? 0.25f : 0.2f);
    const TypeMass* tm = &kTypeMass[0];
    for (const auto& t : kTypeMass)
        if (d.type == t.type) tm = &t;
    s.mass = tm->mass;
    // Engines sit in front in most cars, behind the cabin in the mid-engined and the bug.
    float comZ = (d.style == BodyStyle::Supercar || d.style == BodyStyle::Bug) ? -0.12f : 0.08f;
    s.centreOfMass = {0.f, d.height * tm->comShare, comZ};
    s.bodySize = {d.width, d.height, d.length};
    float overhangs = std::max(d.length - d.wheelbase, 0.2f);
    s.bodyCentreZ = d.wheelbase * 0.5f + overhangs * d.frontOverhangShare - d.length * 0.5f;
    s.seatPosition = g.seat;
    s.interiorCameraPosition = g.eye;
    s.bonnetCameraPosition = g.bonnetCamera;
    s.cameraLookAt = g.lookAt;
    s.steeringWheelPosition = g.steering;
    s.speedometerPosition = g.speedometer;
    s.tachometerPosition = g.tachometer;
    s.driverDoorPosition = g.driverDoor;
    s.spoilerAnchorPosition = g.spoilerAnchor;
    s.headlightPositions = g.headlights;
    s.tailLightPositions = g.taillights;
    s.hasSiren = d.siren;
    s.sirenPosition = g.siren;
    s.openTop = d.profile.cabin == CabinKind::Open;
    s.defaultSpoiler = d.defaultSpoiler;
    s.palette = d.palette;
    s.neonPalette = kNeon;
    int wheels = int(g.wheels.size());
    s.triangles = g.body.triangles() + wheels * (tyre.triangles() + RimTriangles(d.rimDesign)) + g.driver.triangles() +
                  g.shadow.triangles();
    if (d.defaultSpoiler >= 0) s.triangles += int(SpoilerMesh(d.defaultSpoiler, d.width * 0.5f)->indices.size() / 3);
    s.interiorTriangles = g.interior.triangles() + g.steeringWheel.triangles() + 2 * g.needle.triangles();
    return a;
}

// Each car name's meshes, made on first use.
std::map<std::string, std::unique_ptr<CarAssets>, std::less<>>& Made() {
    static std::map<std::string, std::unique_ptr<CarAssets>, std::less<>> cache;
    return cache;
}

const CarAssets* AssetsFor(std::string_view name) {
    auto& cache = Made();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.get();
    const CarDesign* d = FindCarDesign(name);
    if (!d) return nullptr;
    auto [pos, ok] = cache.emplace(std::string(name), MakeAssets(*d));
    return pos->second.get();
}

km::Object* Child(const char* name, km::Object* parent, const glm::vec3& pos = glm::vec3(0.f)) {
    auto* o = km::CreateObject(name, parent);
    o->transform().SetLocalPosition(pos);
    return o;
}

km::MeshRenderer* Draw(km::Object* o, const std::shared_ptr<km::Mesh>& mesh,
                       std::vector<std::shared_ptr<km::Material>> mats, bool shadows = true) {
    o->AddComponent<km::MeshFilter>()->SetMesh(mesh);
    auto* r = o->AddComponent<km::MeshRenderer>();
    r->sharedMaterials = std::move(mats);
    r->castShadows = shadows;
    return r;
}

// A light object: its glow mesh, hidden until the car's light code shows it.
km::Object* LightObject(const char* name, km::Object* parent, const std::shared_ptr<km::Mesh>& glow,
                        const std::shared_ptr<km::Material>& mat) {
    auto* o = Child(name, parent);
    if (glow) Draw(o, glow, {mat}, false);
    o->SetActive(false);
    return o;
}

void Headlamp(km::Object* group, const char* name, const glm::vec3& pos, bool fullBeam) {
    auto* h = Child(name, group, pos);
    h->transform().SetLocalEulerAngles({fullBeam ? 3.f : 8.f, 0.f, 0.f});
    auto* l = h->AddComponent<km::Light>();
    l->type = km::LightType::Spot;
    l->color = {1.f, 0.96f, 0.86f, 1};
    l->intensity = fullBeam ? 1.4f : 1.f;
    l->range = fullBeam ? 60.f : 30.f;
    l->spotAngle = fullBeam ? 50.f : 70.f;
    if (fullBeam) {
        auto* beam = Child("LightBeamColor", h);
        Draw(beam, BeamMesh(), {carmat::Beam()}, false);
    }
}

}  // namespace

std::optional<CarModelSpec> CarModelFor(std::string_view carName) {
    const CarAssets* a = AssetsFor(carName);
    if (!a) return std::nullopt;
    return a->spec;
}

int PrepareCarModels(const std::vector<std::string>& carNames) {
    std::vector<const CarDesign*> todo;
    for (const std::string& name : carNames) {
        const CarDesign* d = Made().count(name) ? nullptr : FindCarDesign(name);
        if (d && std::find(todo.begin(), todo.end(), d) == todo.end()) todo.push_back(d);
    }
    // MakeAssets reads only its design and the constant tables, and the meshes it makes are
    // not uploaded until drawn, so names are made apart and filed here, on the calling thread.
    std::vector<std::unique_ptr<CarAssets>> made(todo.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < todo.size(); i = next++) made[i] = MakeAssets(*todo[i]);
    };
    const size_t threads = std::min<size_t>(todo.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> pool;
    try {
        for (size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No threads to be had: the names left are made here.
    }
    work();
    for (auto& t : pool) t.join();
    for (size_t i = 0; i < todo.size(); ++i) Made().emplace(todo[i]->name, std::move(made[i]));
    return int(todo.size());
}

bool CarModelMade(std::string_view carName) { return Made().count(carName) > 0; }

std::vector<std::string> CarModelNames() {
    std::vector<std::string> out;
    for (const auto& d : CarDesigns()) out.push_back(d.name);
    return out;
}

bool BuildCarModel(std::string_view carName, km::Object* root) {
    const CarAssets* a = root ? AssetsFor(carName) : nullptr;
    const CarDesign* d = FindCarDesign(carName);
    if (!a || !d) {
        km::Log::Warning("car model: no model for '" + std::string(carName) + "'");
        return false;
    }
    const CarModelSpec& s = a->spec;

    // Body: one mesh, one material per slot that holds geometry.
    auto paint = carmat::Paint(d->paint);
    std::vector<std::shared_ptr<km::Material>> mats;
    for (int slot : a->bodySlots) {
        switch (slot) {
        case kPaintSlot: mats.push_back(paint); break;
        case kDecalSlot: mats.push_back(carmat::DecalSlot()); break;
        case kGlassSlot: mats.push_back(carmat::Glass()); break;
        case kDetailSlot: mats.push_back(carmat::Detail()); break;
        case kChromeSlot: mats.push_back(carmat::Chrome()); break;
        default: mats.push_back(carmat::Accent(d->accent)); break;
        }
    }
    auto* body = Child("Body", root);
    Draw(body, a->body, mats);

    auto* full = LightObject("Headlights", body, a->headGlow, carmat::Glow("Head"));
    auto* dip = LightObject("dipper headlights", body, a->headGlow, carmat::Glow("Head"));
    for (km::Object* group : {full, dip}) {
        Headlamp(group, "Headlight_L", s.headlightPositions[0], group == full);
        Headlamp(group, "Headlight_R", s.headlightPositions[1], group == full);
    }
    LightObject("Tail_Lights", body, a->tailGlow, carmat::Glow("Tail"));
    LightObject("Reverse_Lights", body, a->reverseGlow, carmat::Glow("Reverse"));
    auto* blinkers = Child("Blinkers", body);
    LightObject("Blinker_left", blinkers, a->blinkerLeft, carmat::Glow("Blinker"))->AddComponent<LightFlash>();
    LightObject("Blinker_right", blinkers, a->blinkerRight, carmat::Glow("Blinker"))->AddComponent<LightFlash>();
    auto* shadow = Child("Shadow", body);
    Draw(shadow, a->shadow, {carmat::Shadow()}, false);
    auto* anchor = Child("SpoilerAnchor", body, s.spoilerAnchorPosition);
    auto spoilerPaint = carmat::SpoilerPaint(d->paint);
    if (d->defaultSpoiler >= 0) {
        auto* sp = BuildSpoiler(d->defaultSpoiler, d->width * 0.5f, spoilerPaint, anchor);
        sp->name = "Spoiler";
    }
    LightObject("PoliceDecal", body, a->policeDecal, carmat::PoliceDecal());
    if (d->siren) {
        auto* siren = Child("Siren", body);
        for (int i = 0; i < 2; ++i) {
            bool red = i == 0;
            auto* lamp = Child(red ? "Siren_Red" : "Siren_Blue", siren);
            Draw(lamp, red ? a->sirenRed : a->sirenBlue, {carmat::Glow(red ? "SirenRed" : "SirenBlue")}, false);
            auto* l = lamp->AddComponent<km::Light>();
            l->type = km::LightType::Point;
            l->color = red ? km::Color{1.f, 0.1f, 0.1f, 1} : km::Color{0.2f, 0.35f, 1.f, 1};
            l->range = 9.f;
            l->intensity = 1.5f;
            lamp->transform().SetLocalPosition({0, 0, 0});
            auto* f = lamp->AddComponent<LightFlash>();
            f->interval = 0.25f;
            f->phase = red ? 0.f : 0.25f;
        }
        siren->SetActive(false);
    }

    // Wheels: the tyre on the wheel object, the rim on its first child (scaled to the rim).
    auto* wheels = Child("Wheels", root);
    const char* names[6] = {"FrontLeft", "FrontRight", "BackLeft", "BackRight", "MiddleLeft", "MiddleRight"};
    std::vector<glm::vec3> centres(s.wheelPositions.begin(), s.wheelPositions.end());
    centres.insert(centres.end(), s.secondaryWheelPositions.begin(), s.secondaryWheelPositions.end());
    for (size_t i = 0; i < centres.size() && i < 6; ++i) {
        auto* w = Child(names[i], wheels, centres[i]);
        // The body's shadow covers the wheels': they stay out of the shadow pass.
        Draw(w, a->tyre, {carmat::Detail()}, false);
        auto* holder = Child("Rim", w);
        holder->transform().SetLocalScale(glm::vec3(s.rimRadius));
        if (centres[i].x < 0.f) holder->transform().SetLocalEulerAngles({0.f, 180.f, 0.f});
        BuildRim(d->rimDesign, holder);
        // The four main wheels show their calipers on the garage's car only (a level's car keeps
        // them hidden).
        if (i < 4 && a->caliperLeft && a->caliperRight) {
            const nlohmann::json holder = {
                {"name", "CaliperHolder"},
                {"components", nlohmann::json::array({{{"type", "DisableCaliberInGame"}, {"CaliberObject", "CaliperHolder/Caliper"}}})},
                {"children", nlohmann::json::array({{{"name", "Caliper"}, {"active", false}}})}};
            for (km::Object* o : km::SceneFile::Build(nlohmann::json{{"object", holder}}, nullptr, &w->transform(), s.name))
                if (km::Transform* c = o->transform().Find("Caliper"))
                    Draw(c->gameObject(), centres[i].x < 0.f ? a->caliperLeft : a->caliperRight,
                         {carmat::Accent({0.72f, 0.07f, 0.05f, 1.f})}, false);
        }
    }

    // Cockpit, shown in the interior view.
    auto* interior = Child("Interior", root);
    Draw(interior, a->interior, {carmat::Detail(), carmat::Gauges()}, false);
    auto* wheel = Child("SteeringWheel", interior, s.steeringWheelPosition);
    wheel->transform().SetLocalEulerAngles({-a->steeringTilt, 0.f, 0.f});
    Draw(wheel, a->steering, {carmat::Detail()}, false);
    Draw(Child("Speedometer", interior, s.speedometerPosition), a->needle, {carmat::Detail()}, false);
    Draw(Child("Tachometer", interior, s.tachometerPosition), a->needle, {carmat::Detail()}, false);
    interior->SetActive(false);

    auto* driver = Child("Driver", root);
    Draw(driver, a->driver, {carmat::Detail()}, false);   // inside the body's shadow

    auto* neon = Child("Neon", root);
    Draw(neon, a->neon, {carmat::Neon(s.neonPalette[0])}, false);
    neon->SetActive(false);

    // The materials and presets the car and customisation code set on the model.
    auto* parts = root->AddComponent<CarModelParts>();
    parts->carName = s.name;
    parts->defaultPaint = paint;
    parts->defaultDecal = carmat::DecalSlot();
    for (int i = 0; i < 4; ++i) parts->paintMaterials.push_back(carmat::Paint(s.palette[size_t(i)], "Paint_" + std::to_string(i)));
    parts->paintMaterials.push_back(carmat::Paint(s.palette[0], "Paint_Spectrum"));
    for (int i = 0; i < kDecalDesigns; ++i) {
        parts->decalMaterials.push_back(DecalMaterial(i));
        parts->decalIcons.push_back(DecalMaterial(i)->mainTexture());
    }
    parts->neonMaterial = neon->GetComponent<km::MeshRenderer>()->sharedMaterials[0];
    parts->spoilerMaterial = spoilerPaint;
    parts->rimDesigns = kRimDesigns;
    parts->spoilerDesigns = kSpoilerDesigns;

    auto* points = Child("CameraPoints", root);
    Child("InteriorPoint", points, s.interiorCameraPosition);
    Child("BonnetPoint", points, s.bonnetCameraPosition);
    Child("CameraLookAt", points, s.cameraLookAt);
    ApplyStoredLook(root, s.name);   // the player's customisation, wherever the car is shown
    return true;
}

}  // namespace world
