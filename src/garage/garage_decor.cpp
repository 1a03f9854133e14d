/*
 * Holds the garage scene's supporting pieces: random wall colours, light settings, the placing of
 * the cars, an older car browser, the star label, a drag orbit and the persistent car list. They
 * work mostly on their own, each starting from values the scene fills in. What they share lies
 * outside them: stored preferences, the global ambient light and the static instances that some of
 * them set when they start. Several read their starting state in Start, so their other methods
 * rely on Start having run.
 */
#include "garage/garage_decor.hpp"

#include <algorithm>
#include <cctype>
#include <random>

#include "engine/audio/audio_source.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/graphic.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/cars/car_model.hpp"
#include "engine/core/random.hpp"

KM_COMPONENT(GarageColors) {
    t.Field("garage1", &GarageColors::garage1);
    t.Field("garage2", &GarageColors::garage2);
    t.Field("garage3", &GarageColors::garage3);
    t.Field("garage4", &GarageColors::garage4);
    t.Field("garage1Colors", &GarageColors::garage1Colors);
    t.Field("garage2Colors", &GarageColors::garage2Colors);
    t.Field("garage3Colors", &GarageColors::garage3Colors);
    t.Field("garage4Colors", &GarageColors::garage4Colors);
}
KM_COMPONENT(GarageLightController) {
    t.Field("directionalLight", &GarageLightController::directionalLight);
    t.Field("lightInensity", &GarageLightController::lightInensity);
    t.Field("ambientColor", &GarageLightController::ambientColor);
    t.Method("SetAmbientLightColor", &GarageLightController::SetAmbientLightColor);
    t.Method("SetLightIntensity", &GarageLightController::SetLightIntensity);
    t.Method("ResetLightSettings", &GarageLightController::ResetLightSettings);
}
KM_COMPONENT(AllCarsContainer) {
    t.Field("positionOffsets", &AllCarsContainer::positionOffsets);
    t.Field("allCars", &AllCarsContainer::allCars);
}
KM_COMPONENT(GarageManager) {
    t.Field("allCars", &GarageManager::allCars);
    t.Field("counter", &GarageManager::counter);
    t.Method("NextCar", &GarageManager::NextCar);
    t.Method("PreviousCar", &GarageManager::PreviousCar);
}
KM_COMPONENT(CarChanger) { t.Field("cars", &CarChanger::cars); }
KM_COMPONENT(StarsRequired) {
    t.Field("myCarNumber", &StarsRequired::myCarNumber);
    t.Field("starsRequiredForThisCar", &StarsRequired::starsRequiredForThisCar);
    t.Field("isLamboStars", &StarsRequired::isLamboStars);
}
KM_COMPONENT(DragMouseOrbit) {
    t.Field("_sensitivity", &DragMouseOrbit::_sensitivity);
    t.Field("smoothing", &DragMouseOrbit::smoothing);
    t.Method("ResetCam", &DragMouseOrbit::ResetCam);
    t.Method("Back", &DragMouseOrbit::Back);
}
KM_COMPONENT(CarProperties) {}

namespace {
// "#RRGGBB"; anything else is white (the scene's lists are data, never trusted to be well formed).
km::Color Hex(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') return km::Color::White();
    // Checking the digits first means std::stoi below cannot throw.
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return km::Color::White();
    // Reads two digits from position i and scales them to 0..1: "#FF8000" gives 1, about 0.5 and
    // 0.
    auto b = [&](size_t i) { return float(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.f; };
    return {b(1), b(3), b(5), 1.f};
}
}  // namespace

// ---- decor -------------------------------------------------------------------------------------

void GarageColors::Start() {
    const size_t n = garage1Colors.size();
    // Also guards the range below: with an empty list n - 1 would wrap round to the largest
    // size_t.
    if (n > 0) {
        std::mt19937& rng = km::Random::Engine();
        // One index serves all four objects, so row 2 of each list is used together and the lists
        // have to be kept in the same order.
        const size_t index = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
        const std::pair<km::Ref<km::Object>*, std::vector<std::string>*> rows[] = {
            {&garage1, &garage1Colors}, {&garage2, &garage2Colors}, {&garage3, &garage3Colors}, {&garage4, &garage4Colors}};
        for (auto [obj, colors] : rows) {
            auto* o = obj->get();
            // Lists shorter than the first one are skipped rather than read past their end.
            if (!o || index >= colors->size()) continue;
            auto* r = o->GetComponent<km::MeshRenderer>();
            if (!r || r->sharedMaterials.empty() || !r->sharedMaterials[0]) continue;
            // The material is copied before it is coloured, because other objects may share it and
            // would change colour too.
            auto m = std::make_shared<km::Material>(*r->sharedMaterials[0]);
            m->SetColor(Hex((*colors)[index]));
            r->sharedMaterials[0] = m;
        }
    }
    mySource = GetComponent<km::AudioSource>();
}

void GarageColors::Update() {
    // Fades the music towards full volume by a share of what is left: a 0.02 s frame closes 1% of
    // the gap. The limit of 1 keeps a long frame from going past full volume.
    if (auto* s = mySource.get()) s->volume += (1.f - s->volume) * std::min(1.f, km::Time::deltaTime() * 0.5f);
}

void GarageLightController::Start() {
    // Remembered before the setters are used, since ResetLightSettings returns to these values.
    if (auto* l = directionalLight.get()) defaultLightInensity = l->intensity;
    defaultAmbientColor = km::RenderSettings::ambientLight;
}
// The ambient light is a global setting, so the change reaches the whole scene and stays until
// something writes it again.
void GarageLightController::SetAmbientLightColor() { km::RenderSettings::ambientLight = ambientColor; }
void GarageLightController::SetLightIntensity() {
    if (auto* l = directionalLight.get()) l->intensity = lightInensity;
}
void GarageLightController::ResetLightSettings() {
    if (auto* l = directionalLight.get()) l->intensity = defaultLightInensity;
    km::RenderSettings::ambientLight = defaultAmbientColor;
}

// ---- car holder --------------------------------------------------------------------------------

void AllCarsContainer::Start() {
    instance = this;
    transform().SetLocalScale(glm::vec3(1.f));
    // The first car is the reference for the others, so without it none is moved.
    if (allCars.empty() || !allCars[0]) return;
    // Read before the loop, because the loop also moves car 0 by its own offset and the later cars
    // must not inherit that.
    const glm::vec3 first = allCars[0]->transform().position();
    const glm::vec3 angles = allCars[0]->transform().localEulerAngles();
    const size_t n = std::min(allCars.size(), positionOffsets.size());   // at most one car per slot
    for (size_t i = 0; i < n; ++i) {
        auto* car = allCars[i].get();
        if (!car) continue;
        // Cars share one spot and differ only in height: a first.y of 1 and an offset of 0.2 give
        // 1.2.
        car->transform().SetPosition({first.x, first.y + positionOffsets[i], first.z});
        car->transform().SetLocalEulerAngles(angles);
    }
}

// ---- the older car screen ----------------------------------------------------------------------

void GarageManager::Start() {
    garage = this;
    // Brings a scene value back into the list. An empty list gives 0, which Show then turns away.
    counter = std::clamp(counter, 0, std::max(0, static_cast<int>(allCars.size()) - 1));
    Show();
}

void GarageManager::Show() {
    if (auto* c = currentCar.get()) km::Destroy(c);
    // Cleared at once, so the early return below does not leave a reference to the car being
    // destroyed.
    currentCar = nullptr;
    if (counter < 0 || counter >= static_cast<int>(allCars.size())) return;
    km::Object* o = km::CreateObject(allCars[static_cast<size_t>(counter)]);
    // The car takes this object's place and rotation but is not made its child, so moving the
    // manager later does not move the car.
    o->transform().SetPositionAndRotation(transform().position(), transform().rotation());
    world::BuildCarModel(allCars[static_cast<size_t>(counter)], o);
    currentCar = o;
}

void GarageManager::NextCar() {
    // The browser stops at the last car and does not wrap round; returning here also avoids
    // rebuilding the same car.
    if (counter >= static_cast<int>(allCars.size()) - 1) return;
    ++counter;
    Show();
}

void GarageManager::PreviousCar() {
    if (counter <= 0) return;
    --counter;
    Show();
}

void CarChanger::Start() {
    const int n = km::Prefs::GetInt("Car", 0);
    // Only switches the chosen car on and leaves the others as the scene has them. A stored number
    // outside the list, or an empty slot, changes nothing.
    if (n >= 0 && n < static_cast<int>(cars.size()) && cars[static_cast<size_t>(n)]) cars[static_cast<size_t>(n)]->SetActive(true);
}

void StarsRequired::Start() {
    // The label is expected on the first child; without a child or a text on it the number is
    // simply not shown.
    if (auto* ch = transform().childCount() > 0 ? transform().GetChild(0) : nullptr)
        if (auto* t = ch->gameObject()->GetComponent<km::UiText>()) t->SetText(std::to_string(starsRequiredForThisCar));
    HideIfEarned();
}
// Checked on enabling as well as in Start, so a label switched on again after the car was earned
// hides itself.
void StarsRequired::OnEnable() { HideIfEarned(); }
void StarsRequired::HideIfEarned() {
    if (isLamboStars && km::Prefs::GetInt("car4", 0) == 1) gameObject()->SetActive(false);
}

void DragMouseOrbit::Start() { _rotation = glm::vec3(0.f); }

void DragMouseOrbit::Update() {
    if (km::Input::GetMouseButtonDown(0)) {
        // A drag can begin only in the car selection scene, though the press position is noted in
        // any scene.
        if (GameConstants::constants && GameConstants::constants->currentScene == GameConstants::Scenes::CAR_SELECT) _isRotating = true;
        _mouseReference = km::Input::mousePosition();
    }
    if (_isRotating) {
        _mouseOffset = km::Input::mousePosition() - _mouseReference;
        // Vertical movement tilts and horizontal movement turns: with a sensitivity of 0.5, an
        // offset of (10, 4) gives -2 degrees of pitch and 5 of yaw.
        _rotation = {-_sensitivity * _mouseOffset.y, _sensitivity * _mouseOffset.x, _rotation.z};
        const glm::vec3 cur = transform().localEulerAngles();
        // Pitch is held between 0 and 30 degrees, so a pitch of 28 with 5 added aims for 30; yaw
        // has no limit.
        const glm::vec3 target{std::clamp(cur.x + _rotation.x, 0.f, 30.f), cur.y + _rotation.y, cur.z + _rotation.z};
        const float k = std::clamp(smoothing * km::Time::deltaTime(), 0.f, 1.f);
        // Moves only a share k of the way to the target, so a larger smoothing value follows the
        // pointer more closely.
        transform().SetLocalEulerAngles(cur + (target - cur) * k);
        // Makes the next offset cover one frame only; without it the whole drag would be added
        // again each frame.
        _mouseReference = km::Input::mousePosition();
    }
    // Comes after the turn, so the movement of the release frame still counts.
    if (km::Input::GetMouseButtonUp(0)) _isRotating = false;
}

void DragMouseOrbit::ResetCam() {
    reset = true;
    // The method is named by a string, which has to match the name registered for Back at the top.
    Invoke("Back", 1.1f);
}

void DragMouseOrbit::Back() { km::SceneManager::LoadScene(1); }

void CarProperties::Awake() {
    // The first list to wake is kept across scene loads, and a later copy destroys its own object.
    // Returning here keeps that copy from replacing _instance.
    if (_instance && _instance.get() != this) {
        km::Destroy(gameObject());
        return;
    }
    _instance = this;
    km::DontDestroyOnLoad(gameObject());
}

void CarProperties::Start() {
    // Nothing is touched unless the all-cars right is held.
    if (!VrelGameConstants::AllCarsRight.get()) return;
    for (auto& c : Cars) {
        // The unlock is written both to the stored state and to the list entry, so code reading
        // either one sees the same answer. The loop takes c by reference, as a copy would lose the
        // two changes below.
        VrelGameConstants::CarIsUnlocked.set(c._CarName, true);
        c._IsCarUnlocked = true;
        c._UnlockByCoin = false;
    }
}
