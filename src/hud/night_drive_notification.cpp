/*
 * Shows one-time driving hints for headlights and wipers, the older night panel and the weather
 * character's card, and keeps them from covering each other. Each hint box component subscribes to
 * events while enabled and starts a routine that waits until EarlierNoticeUp is false. Button
 * presses then advance a step counter and redraw, and a stored flag ends the hint for good. The
 * shared link is isImportantNotificationShowing on LowerNotificationSystem: WeatherCharIntro and
 * LowerNotification raise it, and the waiting routines read it.
 */
#include "hud/night_drive_notification.hpp"

#include "content/level_data_manager.hpp"
#include "hud/hud_common.hpp"
#include "hud/in_game_hud.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "hud/ui_manager.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/localized_text.hpp"
#include "engine/ui/rect_transform.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

// The box fields belong to HintBoxes, so their member pointers have the base class type. The casts
// turn them into members of T, the component whose table is being filled.
#define KM_HINT_BOX_FIELDS(T)                                   \
    t.Field("notificationL", static_cast<decltype(HintBoxes::notificationL) T::*>(&HintBoxes::notificationL));               \
    t.Field("notificationR", static_cast<decltype(HintBoxes::notificationR) T::*>(&HintBoxes::notificationR));               \
    t.Field("instructionTextL", static_cast<decltype(HintBoxes::instructionTextL) T::*>(&HintBoxes::instructionTextL));         \
    t.Field("instructionTextR", static_cast<decltype(HintBoxes::instructionTextR) T::*>(&HintBoxes::instructionTextR));         \
    t.Field("instructorL", static_cast<decltype(HintBoxes::instructorL) T::*>(&HintBoxes::instructorL));                   \
    t.Field("instructorR", static_cast<decltype(HintBoxes::instructorR) T::*>(&HintBoxes::instructorR));                   \
    t.Field("instructionStrings", &T::instructionStrings);     \
    t.Field("notificationNum", &T::notificationNum);

KM_COMPONENT(NightDriveNotification) {
    KM_HINT_BOX_FIELDS(NightDriveNotification)
    t.Field("instructorSprites", &NightDriveNotification::instructorSprites);
    t.Method("HeadlightTogglePressed", &NightDriveNotification::HeadlightTogglePressed);
    t.Method("DrawNotification", &NightDriveNotification::DrawNotification);
    t.Method("DrawWeatherNotification", &NightDriveNotification::DrawWeatherNotification);
    t.Method("ShowTurnNotification", &NightDriveNotification::ShowTurnNotification);
    t.Method("HideBoxes", &NightDriveNotification::HideBoxes);
}

KM_COMPONENT(WeatherWiperNotification) {
    KM_HINT_BOX_FIELDS(WeatherWiperNotification)
    t.Method("WiperButtoPressed", &WeatherWiperNotification::WiperButtoPressed);
    t.Method("DrawNotification", &WeatherWiperNotification::DrawNotification);
    t.Method("HideBoxes", &WeatherWiperNotification::HideBoxes);
}
#undef KM_HINT_BOX_FIELDS

KM_COMPONENT(NightTurnNotification) {}

KM_COMPONENT(NightTutorial) {
    t.Field("instructorImage", &NightTutorial::instructorImage);
    t.Field("instructorImage2", &NightTutorial::instructorImage2);
    t.Field("instructionsText", &NightTutorial::instructionsText);
    t.Field("instructionsText2", &NightTutorial::instructionsText2);
    t.Field("panel1", &NightTutorial::panel1);
    t.Field("panel2", &NightTutorial::panel2);
    t.Field("textCounter", &NightTutorial::textCounter);
    t.Method("UpdateNightTutorial", &NightTutorial::UpdateNightTutorial);
    t.Method("UpdateText", &NightTutorial::UpdateText);
    t.Method("HidePopUp", &NightTutorial::HidePopUp);
    t.Method("HideSelf", &NightTutorial::HideSelf);
}

KM_COMPONENT(LowerNotificationSystem) {
    t.Field("isImportantNotificationShowing", &LowerNotificationSystem::isImportantNotificationShowing);
}
KM_COMPONENT(LowerNotification) {
    t.Method("NotificationShowing", &LowerNotification::NotificationShowing);
    t.Method("NotificationDone", &LowerNotification::NotificationDone);
}
KM_COMPONENT(Intructor) {
    t.Field("characterImage", &Intructor::characterImage);
    t.Field("characterImages", &Intructor::characterImages);
}
KM_COMPONENT(CharacterImageTeamSelection) {
    t.Field("team_one", &CharacterImageTeamSelection::team_one);
    t.Field("team_two", &CharacterImageTeamSelection::team_two);
}
KM_COMPONENT(WeatherCharIntro) {}
KM_COMPONENT(CheckWiperPos) { t.Method("Place", &CheckWiperPos::Place); }

// ---- hint boxes -------------------------------------------------------------------------------

void HintBoxes::HideBoth() const {
    if (notificationL) notificationL->gameObject()->SetActive(false);
    if (notificationR) notificationR->gameObject()->SetActive(false);
}

// The hint keeps its key, so a language chosen while it shows is the language it speaks.
void HintBoxes::Show(bool left, const std::string& key, const glm::vec2* at) const {
    // A missing box ends the call, but a missing label still leaves the box visible. Show does not
    // hide the other side, so callers run HideBoth first when the side may have changed.
    auto& box = left ? notificationL : notificationR;
    auto& label = left ? instructionTextL : instructionTextR;
    if (!box) return;
    // A null position leaves the box where the scene or an earlier call put it.
    if (at) box->anchoredPosition = *at;
    box->gameObject()->SetActive(true);
    if (!label) return;
    auto* go = label->gameObject();
    auto* localized = go->GetComponent<km::LocalizedText>();
    // The localizing component is added at the first use and reused for later steps, which only
    // change its key.
    if (!localized) localized = go->AddComponent<km::LocalizedText>();
    localized->SetKey(key);
    if (key.empty()) label->SetText("");
}

// An empty sprite name keeps the current face. Both boxes get the same one, so the side can be
// picked separately.
void HintBoxes::SetFace(const std::string& sprite) const {
    if (sprite.empty()) return;
    if (instructorL) instructorL->SetSprite(sprite);
    if (instructorR) instructorR->SetSprite(sprite);
}

namespace {
std::string WeatherFace() {
    return UIManager::GetSpriteFromResources("Char/" + hud::WeatherFriendOfLevel(hud::Level().thisLevelNumber()) + "_happy");
}
void SetBool(const Setting<bool>& s) {
    s = true;
}
}  // namespace

// ---- headlight hints --------------------------------------------------------------------------

std::string NightDriveNotification::Step(int i) const {
    // An index past the list gives an empty key, which Show turns into a blank label.
    return i >= 0 && i < static_cast<int>(instructionStrings.size()) ? instructionStrings[i] : "";
}

// The headlight hint sits just clear of the engine button, which is on the driver's side.
glm::vec2 NightDriveNotification::BesideEngineButton(bool left) {
    return left ? glm::vec2{335, -257} : glm::vec2{-335, -257};
}

// The conditions are read afresh at each call. Once the shown flag is stored this turns false,
// which also ends the reaction to further headlight presses.
bool NightDriveNotification::FirstNightHint() const {
    return VGC::GameMode.get() == "Night" && !NightDriveNotificationShown.get() && hud::Level().thisLevelNumber() == 1;
}

bool NightDriveNotification::WeatherNightHint() const {
    return VGC::GameMode.get() == "Weather" && !NightDriveWeatherNotificationShown.get() && LevelDataManager::isNight;
}

// Night takes the chosen instructor's picture by index, Weather the friend that belongs to the
// level. In other modes, or with an index outside the list, the boxes keep the face they have.
void NightDriveNotification::SetIntructorFace() {
    const std::string mode = VGC::GameMode.get();
    if (mode == "Night") {
        const int i = InstructorIndex(VGC::CurrentlyChosenCharacter.get());
        if (i >= 0 && i < static_cast<int>(instructorSprites.size())) SetFace(instructorSprites[i]);
    } else if (mode == "Weather") {
        SetFace(WeatherFace());
    }
}

void NightDriveNotification::OnEnable() {
    // In this component 2, which is also the fallback, means the left box; the wiper hint reads
    // the same value as the right one.
    controlSide = km::Prefs::GetInt("drive", 2);
    // OnDisable removes the tokens by position, so this order must match the order there.
    tokens_ = {changeHeadlightNotification.Add(this, [this] { HeadlightTogglePressed(); }),
               showTurnHeadlightNotification.Add(this, [this] { ShowTurnNotification(); }),
               redrawNotification.Add(this, [this] { DrawNotification(); }),
               redrawWeatherNightNotification.Add(this, [this] { DrawWeatherNotification(); })};
}

void NightDriveNotification::OnDisable() {
    // Only a full set is removed. Clearing the list afterwards means a repeated disable finds
    // nothing to take out.
    if (tokens_.size() == 4) {
        changeHeadlightNotification.Remove(tokens_[0]);
        showTurnHeadlightNotification.Remove(tokens_[1]);
        redrawNotification.Remove(tokens_[2]);
        redrawWeatherNightNotification.Remove(tokens_[3]);
    }
    tokens_.clear();
}

void NightDriveNotification::Start() {
    if (FirstNightHint() || WeatherNightHint()) {
        HideBoth();
        StartRoutine(ShowInTurn());
    }
}

km::Routine NightDriveNotification::ShowInTurn() {
    co_await km::NextFrame{};   // the start notice opens in the frame the interface is revealed
    co_await km::WaitWhile{[] { return hud::EarlierNoticeUp(); }};
    // From here on redraws may show the opening step. The conditions are tested again below
    // because presses during the wait may already have finished the hint.
    inTurn_ = true;
    if (FirstNightHint()) {
        HideBoth();
        const bool left = controlSide == 2;
        const glm::vec2 at = BesideEngineButton(left);
        Show(left, Step(NotificationNum.get()), &at);
        SetIntructorFace();
    } else if (WeatherNightHint()) {
        HideBoth();
        const bool left = controlSide == 2;
        const glm::vec2 at = BesideEngineButton(left);
        Show(left, Step(notificationNum), &at);
        SetIntructorFace();
    }
}

// The two hints count separately: the night hint in the NotificationNum setting, the weather hint
// in this object's notificationNum field. The names differ only in the case of the first letter.
void NightDriveNotification::HeadlightTogglePressed() {
    if (FirstNightHint()) {
        NotificationNum = NotificationNum.get() + 1;
        DrawNotification();
    } else if (WeatherNightHint()) {
        ++notificationNum;
        DrawWeatherNotification();
    }
}

// Steps 0 and 1 put up the box and return with the flag unset, so the hint goes on. Step 2 hides
// the box again, moves its text to the notification panel and stores the flag; a step of 3 or more
// only hides the boxes and stores it. Example: two presses during the wait take the count from 0
// to 2, the panel opens at once, and ShowInTurn later finds nothing to do.
void NightDriveNotification::DrawNotification() {
    if (NightDriveNotificationShown.get()) return;
    if (!inTurn_ && NotificationNum.get() < 2) return;   // a redraw before its turn shows nothing yet
    HideBoth();
    const int step = NotificationNum.get();
    if (step < 3) {
        controlSide = km::Prefs::GetInt("drive", 2);
        const bool left = controlSide == 2;
        const glm::vec2 at = BesideEngineButton(left);
        Show(left, Step(step), &at);
        if (step < 2) return;
        HideBoth();
        if (auto* ui = UIManager::ui.get()) {
            // The panel is given finished text, so the key is translated here, whereas Show passes
            // the key on.
            ui->ShowNotificationPanel(km::Localization::Get(Step(2)), false);
            ui->displayNotificationEvent("NightDrive.L1.C3", true);
        }
    }
    SetBool(NightDriveNotificationShown);
}

// Step 0 leaves the box up and the flag unset. The first press brings step 1, which shows its text
// for three seconds and stores the flag at once, so further presses change nothing. That press
// counts even before the hint's turn, because only step 0 is held back.
void NightDriveNotification::DrawWeatherNotification() {
    if (NightDriveWeatherNotificationShown.get()) return;
    if (!inTurn_ && notificationNum == 0) return;
    HideBoth();
    if (notificationNum < 2) {
        controlSide = km::Prefs::GetInt("drive", 2);
        const bool left = controlSide == 2;
        const glm::vec2 at = BesideEngineButton(left);
        Show(left, Step(notificationNum), &at);
        if (notificationNum == 0) return;
        Invoke("HideBoxes", 3);
    }
    SetBool(NightDriveWeatherNotificationShown);
}

// Appears once, and only while the beam state is 0. It does not wait for other notices, and it
// uses the side read in OnEnable and the first instruction text.
void NightDriveNotification::ShowTurnNotification() {
    if (hud::Car().beamState() != 0 || NightDriveTurnNotificationShown.get()) return;
    SetIntructorFace();
    HideBoth();
    const bool left = controlSide == 2;
    const glm::vec2 at = left ? glm::vec2{386, -150} : glm::vec2{-409, -150};
    Show(left, Step(0), &at);
    SetBool(NightDriveTurnNotificationShown);
    Invoke("HideBoxes", 3);
}

void NightDriveNotification::HideBoxes() { HideBoth(); }

// The trigger knows nothing of the hint box: it raises a static event, and whichever
// NightDriveNotification is enabled decides whether to show anything.
void NightTurnNotification::OnTriggerEnter(km::Collider& other) {
    if (other.gameObject()->CompareTag("Car") && VGC::GameMode.get() == "Night")
        NightDriveNotification::showTurnHeadlightNotification.Raise();
}

// ---- wiper hint -------------------------------------------------------------------------------

bool WeatherWiperNotification::Active() const {
    return VGC::GameMode.get() == "Weather" && !WeatherNotificationShown.get() && hud::Level().isRainOn();
}

void WeatherWiperNotification::OnEnable() {
    controlSide = km::Prefs::GetInt("drive", 2);
    redrawToken_ = redrawNotification.Add(this, [this] { DrawNotification(); });
    // The wiper event may be absent. The token then stays 0, and OnDisable skips the removal.
    if (auto* e = hud::WiperEvent()) wiperToken_ = e->Add(this, [this] { WiperButtoPressed(); });
}

void WeatherWiperNotification::OnDisable() {
    redrawNotification.Remove(redrawToken_);
    if (auto* e = hud::WiperEvent(); e && wiperToken_) e->Remove(wiperToken_);
    redrawToken_ = wiperToken_ = 0;
}

// The boxes are hidden even when no hint is due, unlike in NightDriveNotification, which touches
// them only for a hint.
void WeatherWiperNotification::Start() {
    HideBoth();
    if (Active()) StartRoutine(ShowInTurn());
}

km::Routine WeatherWiperNotification::ShowInTurn() {
    co_await km::NextFrame{};   // the start notice opens in the frame the interface is revealed
    co_await km::WaitWhile{[] { return hud::EarlierNoticeUp(); }};
    inTurn_ = true;
    if (!Active() || notificationNum != 0) co_return;   // the wipers went on before its turn
    const bool right = controlSide == 2;
    auto& box = right ? notificationR : notificationL;
    // Only x is set, so the box keeps the height it has in the scene.
    if (box) box->anchoredPosition.x = right ? -308.f : 285.f;
    Show(!right, instructionStrings[0]);
    SetFace(WeatherFace());
}

// Presses without rain are not counted, so trying the wipers in dry weather does not use up the
// hint.
void WeatherWiperNotification::WiperButtoPressed() {
    if (WeatherNotificationShown.get() || !hud::Level().isRainOn()) return;
    ++notificationNum;
    DrawNotification();
}

void WeatherWiperNotification::DrawNotification() {
    if (!Active()) return;
    if (!inTurn_ && notificationNum == 0) return;   // a redraw before its turn shows nothing yet
    HideBoth();
    controlSide = km::Prefs::GetInt("drive", 2);
    // The step stops at the last text: with two texts, a count of 3 still reads index 1.
    const int step = std::min(notificationNum, static_cast<int>(instructionStrings.size()) - 1);
    Show(controlSide != 2, instructionStrings[step]);
    // A redraw at step 0 leaves the box up. After a press the box gives way to the notification
    // panel, which carries the same text, and the flag is stored.
    if (notificationNum == 0) return;
    HideBoth();
    if (auto* ui = UIManager::ui.get()) {
        ui->ShowNotificationPanel(km::Localization::Get(instructionStrings[step]), false);
        ui->displayNotificationEvent("NightDrive.L1.C3", true);
    }
    Invoke("HideBoxes", 3);
    SetBool(WeatherNotificationShown);
}

void WeatherWiperNotification::HideBoxes() { HideBoth(); }

// ---- older night panel ------------------------------------------------------------------------

void NightTutorial::SetTexts(const std::string& key) {
    const std::string text = km::Localization::Get(key);
    if (instructionsText) instructionsText->SetText(text);
    if (instructionsText2) instructionsText2->SetText(text);
}

void NightTutorial::Start() {
    if (nightTutorialDone.get()) gameObject()->SetActive(false);
    SetTexts("HUD.NightTutorial.C1");
}

// The face is read every frame because the interface may get it late; until then the images keep
// what they show.
void NightTutorial::Update() {
    auto* ui = UIManager::ui.get();
    if (!ui || ui->happyFace.empty()) return;
    if (instructorImage) instructorImage->SetSprite(ui->happyFace);
    if (instructorImage2) instructorImage2->SetSprite(ui->happyFace);
}

// Turns on one panel and turns off the other, by the driver's side. Without a running level both
// stay as they are.
void NightTutorial::UpdateNightTutorial() {
    if (!hud::LevelRunning()) return;
    const bool right = hud::Level().driveSide() != DriveSide::Left;
    if (panel2) panel2->SetActive(right);
    if (panel1) panel1->SetActive(!right);
}

// Starting from a counter of 0, the first call shows C2, and the second shows C3 and hides the
// panel after four seconds. A third call hides it at once and is the one that stores
// nightTutorialDone.
void NightTutorial::UpdateText() {
    UpdateNightTutorial();
    const int before = textCounter++;
    if (before == 0) {
        SetTexts("HUD.NightTutorial.C2");
    } else if (before == 1) {
        SetTexts("HUD.NightTutorial.C3");
        Invoke("HideSelf", 4);
    } else {
        gameObject()->SetActive(false);
        nightTutorialDone = true;
    }
}

void NightTutorial::HideSelf() { gameObject()->SetActive(false); }

void NightTutorial::HidePopUp() {
    if (panel1) panel1->SetActive(false);
    if (panel2) panel2->SetActive(false);
}

// ---- small companions -------------------------------------------------------------------------

void LowerNotificationSystem::Awake() {
    // The system that wakes last takes the slot.
    instance = this;
}

void LowerNotification::NotificationShowing() {
    if (auto* s = LowerNotificationSystem::instance.get()) s->isImportantNotificationShowing = true;
}

void LowerNotification::NotificationDone() {
    if (auto* s = LowerNotificationSystem::instance.get()) {
        // Listeners run before the flag drops, so during the event EarlierNoticeUp still reports a
        // notice.
        s->OnNotificationShown.Raise();
        s->isImportantNotificationShowing = false;
    }
}

void Intructor::Start() {
    const int i = InstructorIndex(VGC::CurrentlyChosenCharacter.get());
    // An index outside the list leaves the picture unchanged.
    if (characterImage && i >= 0 && i < static_cast<int>(characterImages.size())) characterImage->SetSprite(characterImages[i]);
}

void CharacterImageTeamSelection::OnEnable() {
    if (auto* img = gameObject()->GetComponent<km::Image>()) img->SetSprite(team_one);
}

void WeatherCharIntro::Start() {
    if (WeatherCharIntroShown.get()) {
        gameObject()->SetActive(false);
        return;
    }
    // Stored before the card has played, so any later start switches the object off even if this
    // showing was cut short.
    WeatherCharIntroShown = true;
    // The card waits for the start notice to go; its turn is taken from now, so the hint boxes
    // wait for it in turn. Its animation plays from the start once it may show.
    if (auto* s = LowerNotificationSystem::instance.get()) s->isImportantNotificationShowing = true;
    if (auto* anim = gameObject()->GetComponent<km::Animator>()) anim->SetEnabled(false);
    if (auto* card = gameObject()->transform().Find("Card")) card->gameObject()->SetActive(false);
    StartRoutine(PlayInTurn());
}

km::Routine WeatherCharIntro::PlayInTurn() {
    co_await km::NextFrame{};
    // It also lets a reward notice in its slot finish first.
    co_await km::WaitWhile{[] {
        // EarlierNoticeUp cannot be used for this wait: it also reads the flag that Start has just
        // raised, so the card would wait for itself.
        auto* ui = UIManager::ui.get();
        return ui && (ui->FullNoticeOpen() || (ui->rewardPenaltyObj && ui->rewardPenaltyObj->activeSelf()));
    }};
    // With an animator the flag stays raised while the card plays, and something else must lower
    // it, as NotificationDone does. Without one there is nothing to play, so the flag drops here;
    // otherwise the hint boxes would wait forever.
    if (auto* anim = gameObject()->GetComponent<km::Animator>()) anim->SetEnabled(true);
    else if (auto* s = LowerNotificationSystem::instance.get()) s->isImportantNotificationShowing = false;
}

// With neither an interface nor a notification system this is false, so waiting hints go ahead.
bool hud::EarlierNoticeUp() {
    if (auto* ui = UIManager::ui.get(); ui && ui->FullNoticeOpen()) return true;
    auto* s = LowerNotificationSystem::instance.get();
    return s && s->isImportantNotificationShowing;
}

// The delayed call goes by name, and "Place" is the entry registered in the component table above.
void CheckWiperPos::OnEnable() { Invoke("Place", 0.2f); }

void CheckWiperPos::Place() {
    if (auto* ui = UIManager::ui.get()) ui->updateWiperNotificationPosition();
}
