// The display side of the interface controller: lives pips, speed, stars, coins, the reward and
// penalty notice, the seat-belt and indicator hints, the instructor banner and faces.

#include "engine/core/time.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "vehicle/car_cameras.hpp"
#include "hud/instrument_texts.hpp"
#include "hud/instructor_faces.hpp"
#include "hud/notice_stack.hpp"
#include "hud/lives_pips.hpp"
#include "hud/ui_manager.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "state/game_constants.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

// ---- lives ------------------------------------------------------------------------------------

void UIManager::UpdateDamage() {
    // Nothing is cached here: both numbers come from the level at each call, so call this after
    // the level has changed them.
    DrawDamage(hud::Level().currentDamage(), hud::Level().maxDamage());
}

void UIManager::DrawDamage(int current, int maximum) {
    // The four rows are hidden first, so a changed maximum can't leave two of them showing. A
    // maximum outside 3 to 6 returns below with no row visible.
    for (auto* p : {healthPanel6.get(), healthPanel5.get(), healthPanel4.get(), healthPanel3.get()})
        if (p) p->SetActive(false);
    km::Object* panel = nullptr;
    std::vector<km::Ref<km::Image>>* pips = nullptr;
    switch (maximum) {
    case 6: panel = healthPanel6.get(); pips = &lives; break;
    case 5: panel = healthPanel5.get(); pips = &lives5Health; break;
    case 4: panel = healthPanel4.get(); pips = &lives4Health; break;
    case 3: panel = healthPanel3.get(); pips = &lives3Health; break;
    default: return;
    }
    if (panel) panel->SetActive(true);
    // In the order of livespips::Pip; Keep paints nothing.
    const std::string* sprites[] = {nullptr, &damageGreen, &damageYellow, &damageRed, &damageGray};
    // The colour's enum value indexes the array above, so a new Pip needs its entry at the same
    // position. The loop stops at the shorter of the two lists, and pips beyond it keep their
    // picture.
    const auto colours = livespips::For(current);
    for (int i = 0; i < static_cast<int>(colours.size()) && i < static_cast<int>(pips->size()); ++i)
        if (const auto* sprite = sprites[static_cast<int>(colours[i])]; sprite && (*pips)[i]) (*pips)[i]->SetSprite(*sprite);
}

// ---- speed, stars, coins ------------------------------------------------------------------------

void UIManager::UpdateSpeed(int value) {
    if (speedText) speedText->SetText(instrumenttexts::Speed(value));
}

void UIManager::UpdateStars(int num) {
    // Caps the count at three: 5 paints three stars, 2 paints the first two, and 0 or less paints
    // none. Stars already painted are not reset by a lower number.
    const int n = num >= 3 ? 3 : num;
    for (int i = 0; i < n && i < static_cast<int>(stars.size()); ++i)
        if (stars[i]) stars[i]->SetSprite(starSprite);
}

void UIManager::UpdateCoins() {
    if (coinsText) coinsText->SetText(std::to_string(ScoreManager::GetCoinBalance()));
}

// ---- reward and penalty notice --------------------------------------------------------------

void UIManager::ShowRewardPenaltyNotification(int reward, std::string reason) {
    // The text is resolved first because the height of the notice depends on whether there is a
    // reason to show.
    const std::string why = hud::TextOrKey(reason);
    if (rewardPenaltyObj) rewardPenaltyObj->SetActive(true);
    // The height must be settled before PlaceShown, since other notices stand on top of this box
    // and would otherwise be placed by its old height.
    FitRewardNotice(!why.empty());
    NoticeStack::PlaceShown();
    if (coinsRewardText) {
        // Zero counts as a reward and is shown in green; only a negative amount, such as -50,
        // turns red.
        coinsRewardText->color = reward < 0 ? redCoinsColor : greenCoinsColor;
        coinsRewardText->SetText(instrumenttexts::RewardAmount(reward));
    }
    if (rewardText) rewardText->SetText(why);
    // Credits are a separate balance kept in the preferences, not the coin balance that
    // UpdateCoins shows.
    if (creditsText) creditsText->SetText(std::to_string(km::Prefs::GetInt(VGC::KEY_CREDITBALANCE, 0)));
    Invoke("HideReward", 3);
}

// A notice without a reason is one line high, its amount in the middle; the notices above it
// stand on its top.
void UIManager::FitRewardNotice(bool withReason) {
    auto* box = rewardPenaltyObj ? rewardPenaltyObj->GetComponent<km::RectTransform>() : nullptr;
    auto* amount = coinsRewardText ? coinsRewardText->GetComponent<km::RectTransform>() : nullptr;
    if (!box || !amount) return;
    TwoLineNotice& two = rewardTwoLines_;
    // The scene's layout is read once, before the first change. Reading it later could take the
    // shortened box for the original, and the two-line form would be lost.
    if (!two.read) {
        two = {true, box->sizeDelta.y, amount->anchorMin, amount->offsetMin()};
    }
    if (rewardText) rewardText->gameObject()->SetActive(withReason);
    constexpr float kOneLineHeight = 48.f, kPad = 4.f;   // canvas units
    box->SetSizeWithCurrentAnchors(km::RectTransform::Axis::Vertical, withReason ? two.height : kOneLineHeight);
    // The upper right corner is saved before the anchor moves and put back last, so only the lower
    // edge of the amount is meant to change.
    const glm::vec2 offsetMax = amount->offsetMax();
    // For one line the lower edge is anchored to the bottom of the box with an offset of 4, so it
    // sits 4 units up in a box 48 high. The x values stay as the scene has them.
    amount->anchorMin = withReason ? two.amountAnchorMin : glm::vec2(two.amountAnchorMin.x, 0.f);
    amount->SetOffsetMin(withReason ? two.amountOffsetMin : glm::vec2(two.amountOffsetMin.x, kPad));
    amount->SetOffsetMax(offsetMax);
}

void UIManager::HideReward() {
    if (rewardPenaltyObj) rewardPenaltyObj->SetActive(false);
    // May be called before the three seconds are over; cancelling the pending call keeps it from
    // closing a later notice.
    CancelInvoke("HideReward");
}

// ---- seat-belt and indicator hints ------------------------------------------------------------

void UIManager::ShowSeatbeltNotification(std::string msg) {
    const bool right = hud::Level().driveSide() == DriveSide::Right;
    // Both sides are set at each call, so a hint left from the other drive side goes away as this
    // one appears.
    if (seatbeltNotificationRHC) seatbeltNotificationRHC->SetActive(right);
    if (seatbeltNotificationLHC) seatbeltNotificationLHC->SetActive(!right);
    auto& text = right ? seatbeltNotificationTextRHC : seatbeltNotificationTextLHC;
    if (text) text->SetText(hud::TextOrKey(msg));
    Invoke("HideSeatbeltNotification", 4);
}

void UIManager::HideSeatbeltNotification() {
    // Hides both sides without asking for the drive side, so it works even if the side changed
    // while the hint was up.
    if (seatbeltNotificationRHC) seatbeltNotificationRHC->SetActive(false);
    if (seatbeltNotificationLHC) seatbeltNotificationLHC->SetActive(false);
}

void UIManager::ShowBlinkersNotification() {
    const bool right = hud::Level().driveSide() == DriveSide::Right;
    if (auto& n = right ? rightBlinkersNotification : leftBlinkersNotification) n->SetActive(true);
    if (blinkersNotificationPanel) blinkersNotificationPanel->SetActive(true);
    Invoke("HideBlinkersNotification", 5);
}

void UIManager::HideBlinkersNotification() {
    if (blinkersNotificationPanel) blinkersNotificationPanel->SetActive(false);
}

void UIManager::updateWiperNotificationPosition() {
    if (!wiperNotificationPanel) return;
    // Manual drive puts the panel 104 units further left, at -412 instead of -308, but only while
    // the panel is active. A hidden panel keeps its old place until this is called with it
    // showing.
    if (!VGC::IsManualDriveOn.get()) wiperNotificationPanel->anchoredPosition.x = -308;
    else if (wiperNotificationPanel->gameObject()->activeSelf()) wiperNotificationPanel->anchoredPosition.x = -412;
}

// ---- instructor banner ------------------------------------------------------------------------

void UIManager::ShowNotificationPanel(std::string message, bool isImportant) {
    // The start notice already says it: the same words are not put up twice.
    if (startNotice_.Says(notificationPanelFull.get(), message)) return;
    // One notice at a time: another instructor message takes over from the start notice.
    if (FullNoticeOpen()) OKOnFullNotification();
    // A plain message never pushes an important one off the banner; it is kept as pending,
    // and the next hide or shown message clears it.
    if (!isImportant && isShowingImportantNotifiacation) {
        // One message is kept, so a second plain one overwrites the first.
        pendingNotification = message;
        return;
    }
    // Restarts the five seconds. With one message at 0 s and another at 3 s, the old timer would
    // take the second away at 5 s; now it stays until 8 s.
    CancelInvoke("HideNotificationPanel");
    if (notificationPanel) notificationPanel->SetActive(true);
    if (notificationAnim) notificationAnim->SetTrigger("NotUp");
    UpdateCharacter();
    // Upper case is applied after the lookup, because a key changed to capitals might no longer be
    // found.
    if (notificationText) notificationText->SetText(hud::UpperInvariant(hud::TextOrKey(message)));
    if (box1) box1->gameObject()->SetActive(true);
    NoticeStack::PlaceShown();
    Invoke("HideNotificationPanel", 5);
    // Set for each message that reaches the banner, so an important one may replace another
    // important one, and a plain one lowers the guard again.
    isShowingImportantNotifiacation = isImportant;
    pendingNotification.clear();
}

void UIManager::HideNotificationPanel() {
    for (auto& o : objectsToHideOnInstructorPopUp)
        if (o) o->SetActive(true);
    if (notificationAnim) notificationAnim->SetTrigger("NotDown");
    // Without the slide animation the banner simply goes.
    if (!notificationAnim && notificationPanel) notificationPanel->SetActive(false);
    // The banner can also be hidden before its timer runs out, and a leftover call would then cut
    // the next message short.
    CancelInvoke("HideNotificationPanel");
    isShowingImportantNotifiacation = false;
    pendingNotification.clear();
}

void UIManager::displayNotificationEvent(std::string message, bool isLocalised) {
    std::string shown = message;
    // A known key is reported by its English text, so the same notice reads alike in the analytics
    // whatever language the player uses. An unknown key is sent as it stands.
    if (isLocalised) shown = km::Localization::HasKey(message) ? hud::EnglishText(message) : message;
    hud::Analytics::Send("display_ingame_notification_popup",
                         {{"content_name", hud::Analytics::CurrentChapterWord()},
                          {"level", std::to_string(hud::Level().thisLevelNumber())},
                          {"action", "shown"},
                          {"popup_shown_text", shown}});
}

void UIManager::ShowNotificationFull(std::string txt) {
    // Must come before the next line, which moves txt away.
    if (FullNotificationText) FullNotificationText->SetText(hud::TextOrKey(txt));
    startNotice_.Show(notificationPanelFull.get(), std::move(txt));
    NoticeStack::PlaceShown();
    // A second start notice gets its own full time; the routine of the first would otherwise keep
    // running beside the new one.
    if (fullNoticeTimeOut_) StopRoutine(fullNoticeTimeOut_);
    fullNoticeTimeOut_ = StartRoutine(FullNoticeTimeOut());
}

void UIManager::OKOnFullNotification() {
    // Lets the chase camera go on if it was waiting for the notice to be closed.
    if (auto* chase = hud::ChaseCamera()) chase->isWaiting = false;
    if (fullNoticeTimeOut_) StopRoutine(fullNoticeTimeOut_);
    fullNoticeTimeOut_ = {};
    startNotice_.Close(notificationPanelFull.get());
}

bool UIManager::FullNoticeOpen() const { return startNotice_.Open(notificationPanelFull.get()); }

void UIManager::HoldFullNotice(bool hold) { startNotice_.Hold(notificationPanelFull.get(), hold); }

// The notice's time counts only while the player can see it (the interface is revealed and no
// dialog holds it); then it goes by itself, so it is never left over the road. Its OK (Enter,
// Space, a click or the controller's A) closes it sooner.
km::Routine UIManager::FullNoticeTimeOut() {
    for (;;) {
        co_await km::NextFrame{};
        // Ends the routine when the notice was closed some other way, so the closing steps below
        // don't run a second time.
        if (!FullNoticeOpen()) co_return;
        // activeInHierarchy also takes the parents into account, so time spent with the interface
        // hidden doesn't count: 2 s seen, 10 s hidden and 4 s seen make up the 6 s.
        const auto step = startNotice_.Seen(notificationPanelFull->activeInHierarchy(), km::Time::deltaTime());
        if (step.focusOk)
            if (auto* ok = notificationPanelFull->transform().Find("Window/OK")) hud::Select(ok->gameObject());
        if (step.over) break;
    }
    // The handle is cleared first because OKOnFullNotification stops whatever routine it holds,
    // and that would be this one while it is still running.
    fullNoticeTimeOut_ = {};
    OKOnFullNotification();
}

// ---- instructor faces -------------------------------------------------------------------------

std::string UIManager::GetSpriteFromResources(const std::string& name) {
    return instructorfaces::ResourcePicture(name);
}

void UIManager::UpdateInstructorCharacter(bool /*isHappy*/, bool isNotification) {
    if (!instructorFace) return;
    // A friend's name is looked up in the Weather mode alone; in other modes FaceName gets an
    // empty one and goes by the chosen character and the mode.
    const std::string friendName =
        VGC::GameMode.get() == "Weather" ? hud::WeatherFriendOfLevel(hud::Level().thisLevelNumber()) : std::string();
    std::string sprite = GetSpriteFromResources(instructorfaces::FaceName(
        VGC::CurrentlyChosenCharacter.get(), VGC::GameMode.get(), friendName, isNotification));
    // An empty path means there is no such picture, and the face already on the banner stays.
    if (!sprite.empty()) instructorFace->SetSprite(sprite);
}

void UIManager::UpdateCharacter() {
    // The face is renewed at two moments: on the last life and when exactly one life is lost. With
    // a maximum of 5 that is at 1 and at 4; at 5, 3 or 2 it stays as it was.
    const int current = hud::Level().currentDamage();
    if (current == 1) UpdateInstructorCharacter(false, true);
    else if (hud::Level().maxDamage() == current + 1) UpdateInstructorCharacter(true, true);
}

void UIManager::UpdateInstructor() {
    if (!hud::Level().hasInstructor()) return;
    // The name is built from the instructor's number, so instructor 2 gives "char2_happy". If that
    // picture is missing, happyFace keeps its earlier value, and angryFace takes the same one.
    std::string face = GetSpriteFromResources("char" + std::to_string(GameConstants::instructor.get()) + "_happy");
    if (!face.empty()) happyFace = face;
    angryFace = happyFace;
    if (ui) {
        ui->UpdateInstructorCharacter(true, true);
        if (hud::Level().currentDamage() <= 2) ui->UpdateInstructorCharacter(false, true);
    }
}
