/*
 * Decides when the player's car has completed a parking spot or touched a checkpoint, and passes
 * that on to the GameManager. The ParkCheck corners count car entries and exits in their parent's
 * checks, hand over the car's body and start the routines. CheckVelo on a corner polls the speed
 * and sets noVelo; fullParked on the MainParker polls checks and noVelo, reports, and then clears
 * noVelo. No corner stops these two routines directly: they watch checks and end themselves.
 */
#include "level/parking.hpp"

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "level/gates.hpp"
#include "level/level_links.hpp"
#include "level/offence.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_cameras.hpp"

KM_COMPONENT(MainParker) {
    t.Field("checks", &MainParker::checks);
    t.Field("noVelo", &MainParker::noVelo);
    t.Field("myParkingNumber", &MainParker::myParkingNumber);
    t.Field("notificationText", &MainParker::notificationText);
    t.Field("_checkpoint", &MainParker::_checkpoint);
    t.Field("reverseDirection", &MainParker::reverseDirection);
    t.Field("canChangeCar", &MainParker::canChangeCar);
    t.Field("isEndSpot", &MainParker::isEndSpot);
    t.Field("canToggleCam", &MainParker::canToggleCam);
    t.Field("cameraBtn", &MainParker::cameraBtn);
    t.Field("changedCam", &MainParker::changedCam);
    t.Field("tickMark", &MainParker::tickMark);
    t.Field("isVALQCheckpoint", &MainParker::isVALQCheckpoint);
    t.Field("checkPointTextureObject", &MainParker::checkPointTextureObject);
    t.Field("refrence_for_compass", &MainParker::refrence_for_compass);
    t.Field("showReversePointer", &MainParker::showReversePointer);
    t.Method("SingleColliderPark", &MainParker::SingleColliderPark);
    t.Method("AIwin", &MainParker::AIwin);
    // Invoke is given this name as a string in CameraReturn and SingleColliderPark, so a rename
    // has to cover all three places.
    t.Method("ToggleCam", &MainParker::ToggleCam);
}

KM_COMPONENT(ParkCheck) {
    t.Field("checkForAi", &ParkCheck::checkForAi);
}

namespace {
km::Object* Child(km::Object* o, const char* name) {
    auto* t = o->transform().Find(name);
    return t ? t->gameObject() : nullptr;
}
}  // namespace

void MainParker::Awake() {
    if (cameraBtn) hadBlinkAnimation = true;
    // Found in Awake and kept for PlayedLevelAnswers::parkingGoal, which prefers it to the spot
    // itself; without such a child, a reference set earlier stays.
    if (auto* cp = Child(gameObject(), "CheckPoint")) myCheckPoint = cp;
}

void MainParker::Start() {
    yellowLines = Child(gameObject(), "p_parking_spot_3d");
    parkHereText = Child(gameObject(), "ParkHere_Text");
    if (auto* arrowChild = Child(gameObject(), "VQ_ParkingArrow_PF")) arrowChild->SetActive(offence::InChapter("RoadSigns"));
    // The two are hidden only as a pair: a spot that has just one of them keeps it as it was.
    if (yellowLines && parkHereText) {
        yellowLines->SetActive(false);
        parkHereText->SetActive(false);
    }
    // Has to follow the hiding above, or the lines would be switched off again in this chapter.
    if (yellowLines && offence::InChapter("Weather")) yellowLines->SetActive(true);
    if (isVALQCheckpoint && checkPointTextureObject) {
        checkPointTextureObject->transform().SetLocalPosition({0, 1.06f, 3.48f});
        checkPointTextureObject->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    }
    km::Object* holder = km::FindObject("Game Manager");
    // The object goes by either of two names; if neither gives a GameManager, Report does nothing.
    if (!holder) holder = km::FindObject("GameManager");
    gm = holder ? holder->GetComponent<GameManager>() : nullptr;
    if (!gm) km::Log::Error("Main Parker cannot find the Game Manager.");
}

void MainParker::Update() {}

// With no body found yet the speed is 0, which is below kRestSpeed and so counts as at rest.
float MainParker::BodySpeed() const { return carBody ? glm::length(carBody->velocity()) : 0.f; }

void MainParker::Report(bool isCheckpoint) {
    if (gm) gm->Parked(myParkingNumber, notificationText, isCheckpoint);
}

// canToggleCam and changedCam each let their step through once, so fullParked can call this on
// pass after pass; the animation and the message to cameraBtn are repeated on each call.
void MainParker::CameraReturn(const char* animation) {
    if (canToggleCam) {
        canToggleCam = false;
        Invoke("ToggleCam", 1.f);
    }
    if (!cameraBtn) return;
    if (!changedCam) {
        changedCam = true;   // the chase camera's own view toggle runs once per spot
        if (CarCameras::instance) CarCameras::instance->NormalCam();
    }
    if (auto* anim = cameraBtn->GetComponent<km::Animator>()) {
        anim->SetEnabled(true);
        anim->Play(animation);
    }
    cameraBtn->SendMessage("StartIenumeratoe");
}

void MainParker::ShowTick() {
    if (!tickMark) return;
    tickMark->SetActive(true);
    tickMark->SendMessage("showTickMark");
}

km::Routine MainParker::fullParked() {
    const bool rainy = gm && gm->isRainOn;
    for (;;) {
        if (checks <= 0) co_return;
        if (reverseDirection) {
            // The dot product is 1 when the car faces as the spot does and -1 when it is backed
            // in. The limit of -0.8 accepts about 37 degrees either side of exactly opposite: 30
            // degrees off gives -0.87 and passes, 45 degrees off gives -0.71 and is refused. With
            // no body, 1 is used, so the car is refused.
            const float d = carBody ? glm::dot(carBody->transform().forward(), transform().forward()) : 1.f;
            if (d >= kReverseDot) {
                if (LevelLinks::hud) LevelLinks::hud->ShowNotificationPanel("Hey! You need to park in reverse only.", true);
                LevelLinks::Tell(&LevelInterface::DisplayNotificationEvent, std::string("Hey! You need to park in reverse only."), false);
                co_return;
            }
            if (checks != 4 || !_checkpoint) co_return;
            if (noVelo) {
                LevelLinks::Tell(&LevelInterface::HideNotificationBox);
                Report(true);
                if (canToggleCam) {
                    canToggleCam = false;
                    if (CarCameras::instance) CarCameras::instance->NormalCam();
                }
                LevelLinks::Tell(&LevelInterface::UpdateInstructorCharacter, true, true);
                if (cameraBtn) CameraReturn("reverse cam anim");
                noVelo = false;
            }
            co_await km::WaitSeconds{kCheckInterval};
            continue;
        }
        if (!_checkpoint) {
            // Without rain, losing one of the four corners ends this run, and the entry that
            // brings the count back to 4 starts another.
            if (!(checks == 4 || (rainy && checks == 2))) co_return;
            if (noVelo) {
                LevelLinks::Tell(&LevelInterface::HideNotificationBox);
                Report(false);
                CameraReturn("reverse cam anim");
                noVelo = false;
            }
            co_await km::WaitSeconds{kCheckInterval};
            continue;
        }
        if (canChangeCar && checks != 4) co_return;
        if (isEndSpot) {
            // Polls the speed here, because corners start CheckVelo only for spots that are not
            // checkpoints.
            if (BodySpeed() < kRestSpeed) Report(true);
            co_await km::WaitSeconds{kCheckInterval};
            continue;
        }
        ShowTick();
        CameraReturn("pingpong2");
        if (canChangeCar) {
            if (gm) Report(true);
            co_await km::NextFrame{};
            // A car-change checkpoint ends after one report; the plain checkpoint below goes round
            // again each frame until checks falls to 0.
            co_return;
        }
        Report(true);
        if (offence::InChapter("License") && gm && gm->thisLevelNumber == 29 && Barricades::instance)
            Barricades::instance->OpenCloseBarricades();
        co_await km::NextFrame{};
    }
}

void MainParker::SingleColliderPark() {
    if (BodySpeed() < kRestSpeed) {
        Report(true);
        // Done before CameraReturn, which then finds canToggleCam cleared and does not schedule a
        // second toggle.
        if (canToggleCam) {
            canToggleCam = false;
            Invoke("ToggleCam", 1.f);
        }
    }
    if (cameraBtn) CameraReturn("reverse cam anim");
}

void MainParker::AIwin() {
    // A level that has already ended keeps its result even if the delayed AI win arrives late.
    if (!GameManager::levelEnd && gm) gm->currentGameState = AllGameStates::GAMELOSE;
}

void MainParker::ToggleCam() { LevelLinks::Tell(&LevelInterface::BlinkRearCamBtn); }

// ---- corners -----------------------------------------------------------------------------------

void ParkCheck::Start() {
    mp = GetComponentInParent<MainParker>();
    // The counter is static and would otherwise carry over from the level before.
    count = 0;
}

void ParkCheck::OnTriggerEnter(km::Collider& other) {
    if (!mp) return;
    if (offence::IsCar(other)) {
        km::Object* root = offence::CarRootOf(other);
        if (auto* gmLive = GameManager::gameManager.get()) gmLive->currentParkCarTransform = root;
        if (!r) r = other.GetComponentInParent<km::Rigidbody>();
        mp->carBody = r;
        mp->checks += 1;
        // Taken after the increment. In dry weather entries 1 to 3 start nothing and the 4th
        // starts both routines; in rain the 2nd is enough. A checkpoint starts fullParked from the
        // first entry.
        const int c = mp->checks;
        const bool rainy = mp->gm && mp->gm->isRainOn;
        if (!mp->_checkpoint && (c == 4 || (c >= 2 && rainy))) {
            mp->StartRoutine(mp->fullParked());
            StartRoutine(CheckVelo());
        } else if (c >= 1 && mp->_checkpoint) {
            mp->StartRoutine(mp->fullParked());
        }
        return;
    }
    if (other.gameObject()->CompareTag("Obstacles") && checkForAi) {
        count += 1;
        // Only the first such entry across all corners starts the delayed loss, since count is
        // shared.
        if (count == 1) StartRoutine(_AIWon());
    }
}

void ParkCheck::OnTriggerExit(km::Collider& other) {
    if (mp && offence::IsCar(other)) mp->checks -= 1;
}

km::Routine ParkCheck::CheckVelo() {
    for (;;) {
        if (!mp || !r) co_return;
        const bool rainy = mp->gm && mp->gm->isRainOn;
        if (!(mp->checks == 4 || (rainy && mp->checks >= 2))) co_return;
        if (glm::length(r->velocity()) < MainParker::kRestSpeed) mp->noVelo = true;
        co_await km::WaitSeconds{MainParker::kCheckInterval};
    }
}

km::Routine ParkCheck::_AIWon() {
    co_await km::WaitSeconds{kAiDelay};
    if (mp) mp->AIwin();
}
