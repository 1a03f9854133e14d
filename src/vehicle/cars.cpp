/*
 * Keeps a car model's paint, cockpit look, sounds and gauges in step with preferences, the level
 * and the current camera view. Awake settles the door renderers and records the material lists;
 * Start then reads the catalogue and, in a running level, loads the camera set and adds the horn
 * and indicator sources. From then on the camera set's change event starts SetupForInteriorMode,
 * while Update turns the wheel and needles each frame. Unlocks and colours live in the preferences
 * under keys that begin with carName, so the name must be set before they are read or written.
 */
#include "vehicle/cars.hpp"

#include "content/car_dynamic_data.hpp"
#include "content/level_data_manager.hpp"
#include "engine/core/activations.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "vehicle/car_sounds.hpp"
#include "sound/audio_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/driving_controls.hpp"
#include "vehicle/my_car_camera.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

// The table follows the order of CarViews, so BONET (6) gives names[6]. A new view needs its name
// at the same position and a higher bound in the range test; a value outside 0 to 8 gives
// "UNKNOWN".
const char* CarViewName(CarViews v) {
    static const char* names[] = {"DEFAULT", "REAR", "TOP", "BIRD", "ATTACHED", "INTERIOR", "BONET", "DEFAULT_NEAR", "REAR_NEAR"};
    const int i = static_cast<int>(v);
    return i >= 0 && i < 9 ? names[i] : "UNKNOWN";
}

namespace {
std::string ActiveSceneName() {
    km::Scene* s = km::SceneManager::GetActiveScene();
    return s ? s->name() : std::string();
}
// A key that was never stored reads as 0 and so counts as off.
bool Flag(const std::string& key) { return km::Prefs::GetInt(key, 0) == 1; }
void SetFlag(const std::string& key, bool on) {
    km::Prefs::SetInt(key, on ? 1 : 0);
    km::Prefs::Save();
}
// Cuts at the last dot, so "CAMERA_SET_INGAME.prefab" gives "CAMERA_SET_INGAME" and the callers
// can add ".json". A name without a dot comes back unchanged.
std::string WithoutEnding(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

// --- Materials and preferences --------------------------------------------------------------------

void Cars::SetBodyMaterials(std::vector<std::shared_ptr<km::Material>> m) {
    if (body) body->sharedMaterials = std::move(m);
}
// Awake points a missing door at the body, so on such a car this replaces the body's list.
void Cars::SetDoorLeftMaterials(std::vector<std::shared_ptr<km::Material>> m) {
    if (leftDoor) leftDoor->sharedMaterials = std::move(m);
}
void Cars::SetDoorRightMaterials(std::vector<std::shared_ptr<km::Material>> m) {
    if (rightDoor) rightDoor->sharedMaterials = std::move(m);
}

// The key is the car's name and the suffix with nothing between them. Changing carName therefore
// makes the car read a different set of saved values, starting from colour 0 and locked colours.
int Cars::currentColor() const { return km::Prefs::GetInt(carName + "Color Number", 0); }
// A car that costs nothing counts as unlocked whatever its stored flag says.
bool Cars::isCarUnlocked() const { return carUnlockCost == 0 || Flag(carName + "unlocked"); }
void Cars::SetCarUnlocked(bool on) { SetFlag(carName + "unlocked", on); }
bool Cars::isColor2Unlocked() const { return Flag(carName + "Color2 unlocked"); }
bool Cars::isColor3Unlocked() const { return Flag(carName + "Color3 unlocked"); }
bool Cars::isColor4Unlocked() const { return Flag(carName + "Color4 unlocked"); }
void Cars::SetColor2Unlocked(bool on) { SetFlag(carName + "Color2 unlocked", on); }
void Cars::SetColor3Unlocked(bool on) { SetFlag(carName + "Color3 unlocked", on); }
void Cars::SetColor4Unlocked(bool on) { SetFlag(carName + "Color4 unlocked", on); }

// Puts palette entry num on the body and both doors. Concept cars, cars with no colour option and
// numbers outside the palette are left as they are; this only changes the renderers and does not
// store the choice.
void Cars::SwitchColor(int num) {
    if (isConceptCar || curVehicleColorTypes == ColorOption::NO_COLOR) return;
    if (num < 0 || num >= static_cast<int>(myMaterials.size())) return;
    // Works on a copy of the renderer's list and writes the whole list back, so slots that are not
    // painted keep their material. A slot number outside the list is skipped.
    auto paint = [&](km::MeshRenderer* r, int slot, bool decal) {
        if (!r) return;
        auto list = r->sharedMaterials;
        if (slot >= 0 && slot < static_cast<int>(list.size())) list[slot] = myMaterials[num];
        // The decal changes only when the decal list reaches num: with two decals and num 3 the
        // paint changes and the old decal stays.
        if (decal && !myDecalMaterials.empty() && num < static_cast<int>(myDecalMaterials.size()) &&
            myDecalMaterialNum >= 0 && myDecalMaterialNum < static_cast<int>(list.size()))
            list[myDecalMaterialNum] = myDecalMaterials[num];
        r->sharedMaterials = std::move(list);
    };
    paint(body.get(), myMaterialNumInOrder, true);
    paint(leftDoor.get(), leftDoorMaterilNum, false);
    paint(rightDoor.get(), rightDoorMaterialNum, false);
}

// --- Sounds ---------------------------------------------------------------------------------------

void Cars::Honk() {
    // The source is created by Start in a running level, so elsewhere this does nothing.
    // DriveInput reaches it by name through SendMessage.
    if (!honk || !honk->isActiveAndEnabled()) return;
    std::shared_ptr<km::AudioClip> clip = AudioManager::aud ? AudioManager::aud->honkAudio : nullptr;
    // The synthesised horn stands in when there is no audio manager or it has no horn clip.
    if (!clip) clip = km::AudioClip::Find("synth:horn");
    honk->PlayOneShot(clip);
}

void Cars::StartBlinker() {
    if (blinkerAudio) {
        std::shared_ptr<km::AudioClip> clip = AudioManager::aud ? AudioManager::aud->blipAudio : nullptr;
        blinkerAudio->clip = clip ? clip : km::AudioClip::Find("synth:indicator");
    }
    // Cancelling first keeps a second start from running two series of ticks at once. The first
    // tick comes after half a second, then two a second.
    CancelInvoke("BlinkerTick");
    InvokeRepeating("BlinkerTick", 0.5f, 0.5f);
}

void Cars::StopBlinker() { CancelInvoke("BlinkerTick"); }

void Cars::BlinkerTick() {
    if (blinkerAudio && blinkerAudio->isActiveAndEnabled()) blinkerAudio->Play();
}

// --- Lifecycle ------------------------------------------------------------------------------------

void Cars::Awake() {
    // Must come before the lists are recorded, so that a car without separate doors still gets
    // door lists, equal to the body's. Later code compares a door with the body to recognise this
    // case.
    if (!leftDoor) leftDoor = body;
    if (!rightDoor) rightDoor = body;
    if (body) _bodyMaterials = body->sharedMaterials;
    if (leftDoor) _doorLeftMaterials = leftDoor->sharedMaterials;
    if (rightDoor) _doorRightMaterials = rightDoor->sharedMaterials;
}

void Cars::Start() {
    myCar = GetComponent<MyCarControl>();
    if (auto& cat = CarDynamicData::carDynamicData)
        for (auto& rec : cat->SortedDynamicCars)
            if (rec && rec->_CarName == carName) {
                // Only options 0 to 2 are taken from the catalogue; another value, or no record
                // under this name, leaves the field's own setting.
                const int c = static_cast<int>(rec->_ColorOption);
                if (c >= 0 && c <= 2) curVehicleColorTypes = rec->_ColorOption;
            }
    if (unlockedByDefualt) SetCarUnlocked(true);
    const bool level = VehicleLinks::LevelRunning();
    if (level) {
        // The garage's camera rig is removed before the in-level set is brought in.
        if (VehicleLinks::garage)
            if (km::Object* rig = VehicleLinks::garage->CustomisationCameraRig()) km::Destroy(rig);
        AddMyCarCamera();
    }
    if (interiorPoint2) {
        glm::vec3 p = interiorPoint2->transform().localPosition();
        p.x = 0.f;   // the bonnet camera sits on the car's centre line
        interiorPoint2->transform().SetLocalPosition(p);
    }
    // The car starts with the cockpit hidden. In a rainy level AddMyCarCamera has already started
    // the switch to the cockpit, but that routine waits a frame first, so it runs after this line
    // and shows the interior again.
    if (interior) interior->SetActive(false);
    // The on-screen wheel may not exist yet; Update looks again when this finds nothing.
    tempSteering = km::FindObjectOfType<Steering>();
    if (level) {
        honk = gameObject()->AddComponent<km::AudioSource>();
        honk->playOnAwake = false;
        honk->clip = AudioManager::aud && AudioManager::aud->honkAudio ? AudioManager::aud->honkAudio : km::AudioClip::Find("synth:horn");
        blinkerAudio = gameObject()->AddComponent<km::AudioSource>();
        blinkerAudio->playOnAwake = false;
        blinkerAudio->clip = AudioManager::aud && AudioManager::aud->blipAudio ? AudioManager::aud->blipAudio
                                                                               : km::AudioClip::Find("synth:indicator");
        // The horn and the indicator follow the effects volume with the engine.
        honk->outputAudioMixerGroup = blinkerAudio->outputAudioMixerGroup = InGameEffectsGroup();
    }
    const std::string scene = ActiveSceneName();
    if (PoliceSiren && (scene == "DealsCarsView" || scene == "Garage")) PoliceSiren->Stop();
    if ((scene == "Garage" || scene == "InterimScreen") && character) character->SetActive(false);
    const bool rainLevel = VehicleLinks::Level().isRainOn;
    // In a running level both the general rain flag and the level's own must be on; outside one
    // the general flag is enough. The effect hangs under the interior object, so a car without one
    // gets neither the effect nor the rain sounds.
    if (LevelDataManager::isRainOn && scene != "InterimScreen" && scene != "Garage" && (!level || rainLevel) && interior) {
        if (km::Object* rain = km::Resources::InstantiatePrefab("prefabs/CarsPrefab/rain effect Redux.json", &interior->transform())) {
            rain->name = "rain effect Redux";
            // The pane sits just ahead of the driver's eyes, where the windscreen is, centred
            // towards the middle of the car.
            if (interiorPoint)
                rain->transform().SetPosition(interiorPoint->transform().TransformPoint({0.3f, -0.05f, 0.75f}));
        }
        if (level) vehicle::AddRainSounds(gameObject());
    }
}

void Cars::AddMyCarCamera() {
    if (!VrelGameConstants::IsDrivableCar) return;
    // The old set has to be gone before the new one loads, because the test after loading takes a
    // present instance as proof that the new set has registered itself.
    if (MyCarCamera::instance) km::DestroyImmediate(MyCarCamera::instance->gameObject());
    const std::string path = "prefabs/CarsPrefab/" + WithoutEnding(_gameCameraRig) + ".json";
    km::Object* set = km::Resources::InstantiatePrefab(path);
    if (!set || !MyCarCamera::instance) {
        km::Log::Error("Cars: the camera set " + path + " did not load");
        return;
    }
    MyCarCamera::instance->InitialiseCameras(myCar.get());
    // A rainy level opens with the cockpit look. A duration of 0 still waits for the next frame,
    // which lets Start finish first.
    if (VehicleLinks::Level().isRainOn) StartRoutine(SetupForInteriorMode(true, CarViews::INTERIOR, 0.f));
    // The callback holds a reference it can test, so a view change after the car is gone does
    // nothing.
    km::Ref<Cars> self = this;
    cameraChangedToken_ = MyCarCamera::instance->OnCameraChanged.Add(this, [self](CarViews v) {
        if (!self) return;
        self.get()->StartRoutine(self->SetupForInteriorMode(v == CarViews::INTERIOR || v == CarViews::BONET, v, 0.04f));
    });
}

// Switches between the cockpit look (on) and the outside look after a short wait. Interior and
// outside parts are set to opposite states.
km::Routine Cars::SetupForInteriorMode(bool on, CarViews view, float duration) {
    if (duration > 0.f) co_await km::WaitRealSeconds{duration};
    else co_await km::NextFrame{};
    // Such a car keeps everything as it is, the interior and the driver figure included, not only
    // the body.
    if (IsBodyAlwaysEnabled) co_return;
    if (interior) interior->SetActive(on);
    // A door that is really the body is passed over, since switching off its object would take
    // everything on and under it along. The body itself is hidden through its renderer alone.
    for (km::MeshRenderer* door : {leftDoor.get(), rightDoor.get()})
        if (door && door != body.get()) door->gameObject()->SetActive(!on);
    if (body) body->SetEnabled(!on);
    for (auto& o : ToHide)
        if (o) o->SetActive(!on);
    for (auto& r : glowsHiddenInCockpit)
        if (r) r->SetEnabled(!on);
    km::Log::Info(std::string(" Car View ") + CarViewName(view));
    // The figure is only switched off here, and only for a cockpit view whose mount point exists;
    // the outside views leave it as it is.
    if (((view == CarViews::INTERIOR && interiorPoint) || (view == CarViews::BONET && interiorPoint2)) && character)
        character->SetActive(false);
}

// The present rig goes even when this car names none of its own, in which case no new one is
// loaded.
void Cars::AddCustomisationCamera() {
    if (VehicleLinks::garage)
        if (km::Object* rig = VehicleLinks::garage->CustomisationCameraRig()) km::Destroy(rig);
    if (!customisationCameraRig.empty())
        km::Resources::InstantiatePrefab("prefabs/CarsPrefab/" + WithoutEnding(customisationCameraRig) + ".json");
}

void Cars::Update() {
    if (!tempSteering && steeringMissedAt != km::ObjectActivations()) {
        tempSteering = km::FindObjectOfType<Steering>();
        // The count is noted after every search, but it matters only while the wheel is still
        // missing.
        steeringMissedAt = km::ObjectActivations();
    }
    const bool level = VehicleLinks::LevelRunning();
    if (steeringWheel && tempSteering && level && VehicleLinks::Level().currentDriveLocal == 0) {
        glm::vec3 e = steeringWheel->transform().localEulerAngles();
        // Only the roll changes. If GetAngle gives 0.5 and the maximum is 200, the wheel stands at
        // -100 degrees.
        e.z = -(tempSteering->GetAngle() * tempSteering->maximumSteeringAngle);
        steeringWheel->transform().SetLocalEulerAngles(e);
    }
    if (!VehicleLinks::UiExists() || !myCar) return;
    auto needle = [](km::Object* o, float z) {
        if (!o) return;
        glm::vec3 e = o->transform().localEulerAngles();
        o->transform().SetLocalEulerAngles({e.x, 0.f, z});
    };
    // The scale runs from 0 to -220 degrees over a speed of 80: 40 gives -110, anything above 80
    // stays at -220, and a negative speed rests at 0.
    needle(speedometer.get(), std::clamp(myCar->speed * -220.f / 80.f, -220.f, 0.f));
    // With the engine running, 1000 rpm gives -110 degrees and the needle never falls below the
    // -10 mark; with it stopped the needle returns to 0.
    needle(tacometer.get(), VehicleLinks::EngineStarted() ? std::clamp(myCar->motorRPM * -220.f / 2000.f, -220.f, -10.f) : 0.f);
}

void Cars::OnDestroy() {}

KM_COMPONENT(Cars) {
    t.Field("carName", &Cars::carName)
        .Field("carUnlockCost", &Cars::carUnlockCost)
        .Field("unlockedByDefualt", &Cars::unlockedByDefualt)
        .Field("body", &Cars::body)
        .Field("leftDoor", &Cars::leftDoor)
        .Field("rightDoor", &Cars::rightDoor)
        .Field("myMaterialNumInOrder", &Cars::myMaterialNumInOrder)
        .Field("myDecalMaterialNum", &Cars::myDecalMaterialNum)
        .Field("leftDoorMaterilNum", &Cars::leftDoorMaterilNum)
        .Field("rightDoorMaterialNum", &Cars::rightDoorMaterialNum)
        .Field("character", &Cars::character)
        .Field("interiorPoint", &Cars::interiorPoint)
        .Field("interiorPoint2", &Cars::interiorPoint2)
        .Field("speedometer", &Cars::speedometer)
        .Field("tacometer", &Cars::tacometer)
        .Field("cameraLookAt", &Cars::cameraLookAt)
        .Field("IsBodyAlwaysEnabled", &Cars::IsBodyAlwaysEnabled)
        .Enum("currentCamPos", &Cars::currentCamPos,
              {{"interior", Cars::allCamPos::interior}, {"bonet", Cars::allCamPos::bonet},
               {"normal", Cars::allCamPos::normal}, {"far", Cars::allCamPos::far}})
        .Field("PoliceSiren", &Cars::PoliceSiren)
        .Field("isConceptCar", &Cars::isConceptCar)
        .Field("isOpenHatchCar", &Cars::isOpenHatchCar)
        .Field("_gameCameraRig", &Cars::_gameCameraRig)
        .Field("customisationCameraRig", &Cars::customisationCameraRig)
        .Field("ToHide", &Cars::ToHide)
        .Field("steeringWheel", &Cars::steeringWheel)
        .Field("interior", &Cars::interior);
    // These strings are what calls by name look up: "BlinkerTick" for the repeating tick and
    // "Honk" for the horn key. Renaming a method means changing its string and those callers
    // together.
    t.Method("Honk", &Cars::Honk)
        .Method("StartBlinker", &Cars::StartBlinker)
        .Method("StopBlinker", &Cars::StopBlinker)
        .Method("BlinkerTick", &Cars::BlinkerTick)
        .Method("SwitchColor", &Cars::SwitchColor)
        .Method("ChangeCamera", &Cars::ChangeCamera)
        .Method("AddMyCarCamera", &Cars::AddMyCarCamera)
        .Method("AddCustomisationCamera", &Cars::AddCustomisationCamera);
}
