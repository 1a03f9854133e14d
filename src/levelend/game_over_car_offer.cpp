// The level-end car offer on the right panel: one car at a time from the remote offer list, with
// the button set that fits the car and the offer status (test-drive videos, drive a test-drive
// car now, drive an owned car, own the car for coins), its 3D model, and the rewards.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <random>


#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "level/car_spawn.hpp"
#include "levelend/car_offer_choice.hpp"
#include "levelend/game_over.hpp"
#include "levelend/level_end_animation.hpp"
#include "levelend/level_end_links.hpp"
#include "levelend/level_flow.hpp"
#include "levelend/test_drive.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/game_services_helper.hpp"
#include "state/date_master.hpp"
#include "state/enum_helper.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "interface/text_fixes.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/store_screen.hpp"
#include "store/vrel_ad_helper.hpp"
#include "engine/core/random.hpp"

using VGC = VrelGameConstants;
using S = GameOver::Status;
using levelflow::SetText;
using levelflow::Show;

namespace {
std::string ChapterWord() { return AnalyticsHelper::ToChapternameString(VGC::ChapterName()); }
std::string LastLevel() { return VGC::lastPlayedLevel.get(); }
// Without a DateMaster the events still carry a number: the day count then reads 1.
double Days() { return DateMaster::instance ? DateMaster::instance->returnDays() : 1.0; }
// toupper is defined only for unsigned char values and EOF, so each byte is cast first; a negative
// char would be undefined behaviour.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// Returns a reference, so an assignment to CarStatus() changes the shared status itself, and the
// next ShowButtonsForStatus or RightSideUpsellEvent acts on the new value.
S& CarStatus() { return VGC::eGameOverCarUpsellStatus; }
}  // namespace

// A true flag overrules the chapter and gives false. With a false flag the answer depends on the
// stored game mode: "Night" gives true, "Weather" gives false.
bool GameOver::CarShouldNotBeShownForChapter(bool flag) {
    const std::string mode = VGC::GameMode.get();
    return !flag && (mode == "License" || mode == "ParkingGarage" || mode == "CarControl" || mode == "Night");
}

void GameOver::ShowRightSideCarUpsell() {
    // passes_ is handed to caroffer::Choose and grows with each car passed over, so a fresh offer
    // has to start from zero.
    passes_ = 0;
    ChooseCar();
    // Nothing on the list could be offered on this screen: no empty offer frame is left up.
    if (!currentShownUpsellCarProperties && rightCarUpsellPanel)
        if (km::Transform* panel = rightCarUpsellPanel->transform().parent()) panel->gameObject()->SetActive(false);
}

// When Choose returns no car, nothing changes: the current record, its model and the button set
// stay as they were. Callers therefore look at currentShownUpsellCarProperties to learn whether
// there is a car to offer.
void GameOver::ChooseCar() {
    if (CarRecord car = caroffer::Choose(passes_, CarStatus())) ShowCar(car);
}

void GameOver::ShowCar(const CarRecord& car) {
    // The record has to be stored first, because the button sets and the event below read the car
    // from this field and not from the parameter.
    currentShownUpsellCarProperties = car;
    InstantiateCar(car->_CarName);
    ShowButtonsForStatus();
    RightSideUpsellEvent("shown");
}

void GameOver::ShowButtonsForStatus() {
    Show(rightCarUpsellPanel, true);
    // The status picks the button set. The two video statuses have no set of their own here: they
    // pass the car over and choose again, so ShowNextCar, ChooseCar, ShowCar and this method call
    // one another until the status is a different one or Choose returns no car. A status not
    // listed falls to the coin offer.
    switch (CarStatus()) {
        case S::TestDriveShown:
        case S::TestDriveShownIntrest: ShowTestDriveButtonCarUpsell(); break;
        case S::VideoAdShown:
        case S::VideoAdShownIntrest: ShowNextCar(0); break;
        case S::DriveButtonShown: ShowDriveButtonCarUpsell(); break;
        case S::TestDriveNowButtonShown:
        case S::TestDriveNowButtonShownIntrest: ShowTestDriveNowButtonCarUpsell(); break;
        default: ShowCoinButtonCarUpsell(); break;
    }
}

void GameOver::ShowNextCar(int /*depth*/) {
    // Both counters move before the new choice, so Choose is told that one more car was passed
    // over. The depth argument is not used; passes_ does the counting.
    ++passes_;
    VGC::TestDriveCounterIncrement();
    ChooseCar();
}

// Groups are compared by object, so showing one hides the other three and two button sets can't
// overlap. The car's name is refreshed here because all the sets share it.
void GameOver::ShowCarButtonGroup(const km::Ref<km::Object>& group) {
    for (auto* g : {&rightCarUpsellTestDriveGO, &rightCarUpsellCoinGO, &rightCarUpsellVideoGO, &rightCarUpsellDriveButtonGO})
        Show(*g, g->get() == group.get());
    if (currentShownUpsellCarProperties) SetText(rightCarUpsellCarName, currentShownUpsellCarProperties->shownName());
}

void GameOver::ShowTestDriveButtonCarUpsell() {
    ShowCarButtonGroup(rightCarUpsellTestDriveGO);
    // The counter moves before it is used, and the remainder keeps the key between 1 and 5. A
    // counter of 0 becomes 1 and gives "Button.2"; a counter of 4 becomes 5 and gives "Button.1".
    ++VGC::_tdButtonCounter;
    SetText(rightCarUpsellTestDriveText, StateLinks::Localise("LevelEnd.TestDrive.Button." + std::to_string(VGC::_tdButtonCounter % 5 + 1)));
    // An allowance below 2 takes the singular text key. The number goes into the text first, and
    // AgreeWithCount then gets the finished text together with the same count.
    const int allowance = VGC::TestDriveLevelsCount.get();
    SetText(rightCarUpsellTestDriveLevelsText,
            AgreeWithCount(km::Localization::Format(StateLinks::Localise(allowance < 2 ? "Garage.TestDrive.Text1" : "Garage.TestDrive.Text"), {allowance}),
                           allowance));
    // This counter is shared with the drive-now set, so the two headers alternate across both
    // kinds of offer: 0 becomes 1 and gives "Header.2", the next showing gives "Header.1".
    ++VGC::_tdHeaderCounter;
    SetText(rightCarUpsellTitleText, StateLinks::Localise("LevelEnd.TestDrive.Header." + std::to_string(VGC::_tdHeaderCounter % 2 + 1)));
}

void GameOver::ShowDriveButtonCarUpsell() {
    // Owned cars and test-drive cars use the same button object; only the texts differ.
    // CarUpsellDriveButtonPressed tells them apart by the status.
    ShowCarButtonGroup(rightCarUpsellDriveButtonGO);
    SetText(rightCarUpsellDriveText, StateLinks::Localise("Cars.Drive.Button"));
    SetText(rightCarUpsellTitleText, StateLinks::Localise("LevelEndScreen.TryThisCar.Text"));
}

// The drive-now set only offers the test drive; the current car changes when Drive is pressed.
void GameOver::ShowTestDriveNowButtonCarUpsell() {
    ShowCarButtonGroup(rightCarUpsellDriveButtonGO);
    if (const CarRecord& car = currentShownUpsellCarProperties) {
        // The caption is written only while at least one level is left, so the player is never
        // offered zero levels in it. Upper runs last, so that the words AgreeWithCount has settled
        // are capitalised too.
        const int left = testdrive::LevelsLeft(*car);
        if (left > 0)
            SetText(rightCarUpsellDriveText, Upper(AgreeWithCount(km::Localization::Format(StateLinks::Localise("TestDrive.DriveNow"), {left}), left)));
    }
    ++VGC::_tdHeaderCounter;
    SetText(rightCarUpsellTitleText, StateLinks::Localise("LevelEnd.TestDrive.Header." + std::to_string(VGC::_tdHeaderCounter % 2 + 1)));
}

void GameOver::ShowCoinButtonCarUpsell() {
    ShowCarButtonGroup(rightCarUpsellCoinGO);
    if (const CarRecord& car = currentShownUpsellCarProperties) SetText(rightCarUpsellCoinText, std::to_string(car->_CoinValue));
    std::mt19937& random = km::Random::Engine();
    // The draw lies in [0, 1), so each of the two titles comes up about half the time.
    const bool own = std::uniform_real_distribution<float>(0.f, 1.f)(random) < 0.5f;
    SetText(rightCarUpsellTitleText, StateLinks::Localise(own ? "LevelEndScreen.OwnThisCar.Text" : "LevelEndScreen.GetThisCar.Text"));
}

void GameOver::ResetTheCarUpsellButtons(const CarRecord& shown) {
    if (!shown || shown->_CarName.empty()) return;
    // The record is looked up again by name, and the status is worked out from that one. Owning
    // the car comes before a test drive: an owned car always gets the plain Drive button, even if
    // it is also a test-drive car. If neither case holds, the status stays and the same button set
    // is drawn again with new counts.
    CarRecord car = testdrive::FindCar(shown->_CarName);
    if (!car) return;
    currentShownUpsellCarProperties = car;
    if (car->_IsCarUnlocked) CarStatus() = S::DriveButtonShown;
    else if (car->_IsTestDrive && testdrive::VideosLeft(*car) <= 0) CarStatus() = S::TestDriveNowButtonShown;
    // With a video status the redraw can lead into a new choice, which must start with no cars
    // passed over.
    passes_ = 0;
    ShowButtonsForStatus();
}

void GameOver::UpdateLocalisation() {
    // Only a visible test-drive set is drawn again, as its texts are formatted with a count. The
    // redraw also advances the caption and header counters, so a language change shows the next
    // wording of the rotation and not a translation of the same one.
    if (rightCarUpsellTestDriveGO && rightCarUpsellTestDriveGO->activeInHierarchy()) {
        passes_ = 0;
        ShowButtonsForStatus();
    }
    // The win's caption was typed in the language of its time; the other texts the screen set
    // itself follow the language by their keys.
    if (auto* anim = _animationManager.get()) anim->RefreshCaption();
}

// Builds the model of the named car under the stand. The first call comes without a pack and may
// request one; a call that brings a pack makes no further request, which keeps a loaded pack from
// asking for itself again.
void GameOver::InstantiateCar(const std::string& carName, const PackRequest& pack) {
    CarRecord car = testdrive::FindCar(carName, true);
    if (!car) return;
    // Set before the stand is checked, so the car number used in the events is right even when no
    // model can be placed.
    currentCarPositionInThatCategory = car->_CarNumbInGarage;
    auto* parent = carCamera.get();
    if (!parent) return;
    auto* model = km::CreateObject(car->_CarName, parent);
    if (!level_cars::BuildCarModel(car->_CarName, pack, model)) {
        // No model for this car: the one shown before stays.
        km::Destroy(model);
        return;
    }
    // The old model goes only after the new one has been built, so a failed build never leaves the
    // stand empty.
    if (auto* old = CarToDisplay.get()) km::Destroy(old);
    CarToDisplay = model;
    if (auto* spawn = carSpawnPoint.get()) {
        model->transform().SetPosition(spawn->transform().position());
        model->transform().SetRotation(spawn->transform().rotation());
    }
    // The interior is hidden, as the car is seen only from outside here.
    if (auto* interior = model->transform().Find("Interior")) interior->gameObject()->SetActive(false);
    // A pack car is shown as the world kit builds it until its downloaded model loads.
    if (car->isAssetBundle && !pack) LevelPackManager::RequestCar(*this, car->_CarName, PackReceiver::LevelEnd);
}

namespace {

// Where in the car view the turning car must stay: clear of the view's edges, and of its lower
// quarter, where the test-drive button's caption lies over the picture.
constexpr float kSideInset = 0.04f, kTopInset = 0.04f, kBottomInset = 0.25f;

// The space a car takes as it turns on its stand: the circle its footprint sweeps about the stand's
// upright axis, and its height above the stand (m, stand-local).
struct TurningSpace {
    // Low and high are measured from the stand's origin, so low is negative for a car that reaches
    // below it. A radius of zero makes PlaceCarView leave the stand where it is.
    float radius = 0.f, low = 0.f, high = 0.f;
};

// The bounds are taken in the stand's own space, so the stand's current turn doesn't change the
// result from one frame to the next. The radius is the distance from the axis to the farthest
// footprint corner, which also covers a car whose middle is off the axis: centre x 0.5, z 0 with
// extents 1 and 2 has its farthest corners at (1.5, ±2), so the radius is 2.5.
TurningSpace Measure(const km::Object& car, const km::Transform& stand) {
    const km::Bounds b = km::DrawnBounds(car, stand.worldToLocal());
    TurningSpace t;
    for (float sx : {-1.f, 1.f})
        for (float sz : {-1.f, 1.f})
            t.radius = std::max(t.radius, glm::length(glm::vec2(b.center.x + sx * b.extents.x, b.center.z + sz * b.extents.z)));
    t.low = b.center.y - b.extents.y;
    t.high = b.center.y + b.extents.y;
    return t;
}

// The screen box (pixels) of the turning space with the stand at `at`: the swept circle at the
// car's lowest and highest points, seen from the camera.
km::Rect SeenBox(const km::Camera& cam, const TurningSpace& t, const glm::vec3& at) {
    // Points every 15 degrees stand in for the circle. Between two of them the true circle bulges
    // past the straight line by less than 1% of the radius, which the side insets can absorb.
    constexpr int kSteps = 24;
    // The box starts inside out, so the first point sets all four edges. lowest() is needed for
    // the upper corner, since min() of a float is the smallest positive value and would hide
    // negative coordinates.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (int i = 0; i < kSteps; ++i) {
        const float a = 6.2831853f * float(i) / kSteps;
        for (float y : {t.low, t.high}) {
            // The offsets are added in world axes and at full length, so the box is right for a
            // stand that is upright and unscaled. Its turn doesn't matter, because a circle looks
            // the same at every angle.
            const glm::vec3 s = cam.WorldToScreenPoint(at + glm::vec3(t.radius * std::cos(a), y, t.radius * std::sin(a)));
            lo = glm::min(lo, glm::vec2(s));
            hi = glm::max(hi, glm::vec2(s));
        }
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// The stand's place: the nearest distance at which the turning car fits the view's free part,
// centred in it.
glm::vec3 StandPlace(const km::Camera& cam, const km::Rect& view, const TurningSpace& t) {
    // Screen y grows upwards, so the bottom inset is added to y. A view of 400 by 300 at the
    // origin leaves a room at (16, 75) of 368 by 213, with its centre at (200, 181.5).
    const km::Rect room{view.x + kSideInset * view.width, view.y + kBottomInset * view.height,
                        view.width * (1.f - 2.f * kSideInset), view.height * (1.f - kTopInset - kBottomInset)};
    const glm::vec2 centre{room.x + room.width / 2, room.y + room.height / 2};
    glm::vec2 aim = centre;
    // Aim is captured by reference, so the same function gives the corrected place once the loop
    // below has moved aim.
    auto place = [&](float depth) { return cam.ScreenToWorldPoint({aim.x, aim.y, depth}); };
    // Only the size is compared. Where the box lies is put right afterwards, so a car that is off
    // centre isn't pushed farther away for that.
    auto fits = [&](float depth) {
        const km::Rect seen = SeenBox(cam, t, place(depth));
        return seen.width <= room.width && seen.height <= room.height;
    };
    // Nearer than the circle's own radius the camera would stand inside the car.
    float nearest = t.radius + cam.nearClipPlane + 0.5f, farthest = 200.f;
    // If the nearest allowed depth is too close, the range is halved 30 times, which is finer than
    // a float can tell at these distances. Throughout, nearest is a depth that doesn't fit and
    // farthest is the end taken as fitting; 200 itself isn't tested, so it is also the result when
    // no tried depth fits.
    if (!fits(nearest)) {
        for (int i = 0; i < 30; ++i) {
            const float mid = (nearest + farthest) / 2;
            (fits(mid) ? farthest : nearest) = mid;
        }
        // The far end is the one that fitted, so it becomes the answer; the near end is still
        // slightly too close.
        nearest = farthest;
    }
    // The car's middle is not the stand's: aim the stand so that what is seen sits in the middle.
    for (int i = 0; i < 2; ++i) {
        // The aim moves by the error on the screen: if the room's centre is at x 200 and the box's
        // middle at 210, the aim shifts 10 pixels left. In perspective the box changes a little
        // when the stand moves, so a second pass takes up what the first left over.
        const km::Rect seen = SeenBox(cam, t, place(nearest));
        aim += centre - glm::vec2(seen.x + seen.width / 2, seen.y + seen.height / 2);
    }
    return place(nearest);
}

}  // namespace

// The shown car stands where the panel's car view is seen on the screen, as near as lets the
// whole car stay in the view as it turns slowly, whatever its length and height.
void GameOver::PlaceCarView() {
    auto* stand = carCamera.get();
    auto* view = carViewRect.get();
    km::Camera* cam = km::Camera::main();
    // The object in carCamera serves as the turning stand; the view itself comes from the main
    // camera. If one of the parts or the model is missing, nothing is moved.
    if (!stand || !view || !cam || !CarToDisplay) return;
    // The model hangs under the stand and not under the panel, so hiding the panel doesn't hide
    // it. Its visibility has to be copied from the view each time.
    const bool seen = view->gameObject()->activeInHierarchy();
    auto* car = CarToDisplay.get();
    car->SetActive(seen);
    if (!seen) return;
    // Measured again on every call, so a model swapped in from a pack or a view that moved or
    // changed size is followed without further bookkeeping.
    const TurningSpace space = Measure(*car, stand->transform());
    if (space.radius > 0.f) stand->transform().SetPosition(StandPlace(*cam, view->worldRect(), space));
    glm::vec3 e = stand->transform().localEulerAngles();
    // Unscaled time keeps the car turning while the game's time is stopped. At 20 degrees per
    // second a full turn takes 18 seconds.
    e.y += carTurnSpeed * km::Time::unscaledDeltaTime();
    stand->transform().SetLocalEulerAngles(e);
}

void GameOver::RightSideUpsellEvent(const std::string& action) {
    const CarRecord& car = currentShownUpsellCarProperties;
    if (!car || car->_CarName.empty()) return;
    AnalyticsArgs a = {"action", action, "content_name", ChapterWord(), "level", levelflow::LevelLabel(), "item_name",
                       car->_CarName, "item_no", car->_CarNumbInGarage};
    // The status decides which fields describe the offer. The plain and the "Intrest" form of a
    // status report the same fields; the coin offer adds none and is logged with the common ones
    // alone.
    switch (CarStatus()) {
        case S::TestDriveShown:
        case S::TestDriveShownIntrest: a.insert(a.end(), {"item_type", "test_drive", "count_video", testdrive::VideosLeft(*car)}); break;
        case S::TestDriveNowButtonShown:
        case S::TestDriveNowButtonShownIntrest:
            // The number of levels is held at zero or above, so a count that ran below zero isn't
            // reported as negative.
            a.insert(a.end(), {"test_drive_level_count", std::max(0, testdrive::LevelsLeft(*car)), "item_type", "test_drive", "button",
                               "drive_now", "type", "test_drive_video_levelend"});
            break;
        case S::DriveButtonShown: a.insert(a.end(), {"item_type", "car", "button", "drive_now", "type", "car_video_levelend"}); break;
        default: break;
    }
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", a);
}

// ---- buttons and rewards ------------------------------------------------------------------------

void GameOver::CarUpsellWatchVideoToTestDrivePressed() {
    if (!currentShownUpsellCarProperties || currentShownUpsellCarProperties->_CarName.empty()) return;
    RightSideUpsellEvent("tap");
    // The status records that the player took up the offer; it still selects the same test-drive
    // button set.
    CarStatus() = S::TestDriveShownIntrest;
    // This video call carries no callback, so what the video is for must be noted in the session
    // before it starts. No reward is given here.
    GameSession::Current().WatchFor(WatchVideoFor::TestDriveUnlockFromGameOver);
    VrelAdHelper::ShowRewardedVideo("test_drive_video_levelend");
}

void GameOver::UnlockTestDriveByAds() {
    // A copy, not a reference to the field: ResetTheCarUpsellButtons, reached at the end of this
    // reward, replaces the field with a record it looks up again.
    const CarRecord car = currentShownUpsellCarProperties;
    // With no test-drive videos left to watch the reward is ignored, so a surplus call can't count
    // a video twice.
    if (!car || car->_CarName.empty() || testdrive::VideosLeft(*car) < 1) return;
    // The count after this video, worked out before VideoTowardTestDrive books it, so the events
    // report this video as watched. With a price of 3 videos and 1 left, now is 0, the events
    // report 3 watched, and the unlock is logged as well.
    const int now = testdrive::VideosLeft(*car) - 1;
    const std::string chapter = ChapterWord();
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"content_name", chapter, "level", LastLevel(), "source", "levelend",
                                                              "item_type", "test_drive", "button", "drive_now", "type",
                                                              "test_drive_video_levelend", "action", "shown", "item_name", car->_CarName});
    AnalyticsHelper::LogEvent("unlock_item_attempt", {"content_name", chapter, "level", LastLevel(), "source", "levelend", "action",
                                                      "video", "item_type", "test_drive", "item_no", car->_CarNumbInGarage, "type",
                                                      "test_drive_video_levelend", "item_name", car->_CarName, "count",
                                                      car->_TestDriveAdsValue - now});
    testdrive::VideoTowardTestDrive(*car);
    if (now < 1)
        AnalyticsHelper::LogEvent("unlock_item", {"content_name", chapter, "level", LastLevel(), "source", "levelend", "item_type",
                                                  "test_drive", "item_no", car->_CarNumbInGarage, "type", "test_drive_video_levelend",
                                                  "action", "video", "item_name", car->_CarName, "count_video",
                                                  car->_TestDriveAdsValue - now});
    // A video watched for the test drive also counts towards owning the car, and this call redraws
    // the buttons for both.
    CarUnlockByVideoAdsDecrease();
}

void GameOver::CarUnlockByVideoAdsDecrease() {
    const CarRecord car = currentShownUpsellCarProperties;
    if (!car || car->_CarName.empty()) return;
    const int left = testdrive::UnlockVideosLeft(*car);
    if (left > 0) {
        // The event counts the video being booked: with a price of 5 and 5 left it reports 5 - 4 =
        // 1.
        AnalyticsHelper::LogEvent("unlock_item_attempt", {"content_name", ChapterWord(), "level", LastLevel(), "source", "levelend",
                                                          "action", "video", "item_type", "car", "item_no", car->_CarNumbInGarage,
                                                          "type", "car_video_levelend", "item_name", car->_CarName, "count_video",
                                                          car->_AdsValue - (left - 1)});
        // The return value tells whether this video completed the purchase; only then is the
        // unlock logged.
        if (testdrive::VideoTowardOwning(*car))
            AnalyticsHelper::LogEvent("car_unlock", {"car_name", car->_CarName, "car_no", currentCarPositionInThatCategory + 1, "source",
                                                     "levelend", "session", VGC::SessionCounter.get(), "days_since_install", Days(),
                                                     "gameplays", VGC::GamePlayCounter.get(), "color", car->_SelectedColor + 1});
    }
    // Runs even when no owning videos are left, because the test-drive count may have changed and
    // its buttons have to follow.
    ResetTheCarUpsellButtons(car);
}

void GameOver::CarUpsellWatchVideoToUnlockCarButtonPressed() {
    const CarRecord car = currentShownUpsellCarProperties;
    if (!car || car->_CarName.empty()) return;
    RightSideUpsellEvent("tap");
    // Read once, so the branch taken, the pop-up shown and the "popup_type_car" field agree even
    // if the connection changes meanwhile.
    const bool online = VGC::IsInternetAvailable();
    if (online && VrelAdHelper::IsRewardedVideoAvailable()) {
        // The video can outlast this screen, so the callback holds a Ref and checks it before
        // calling back.
        km::Ref<GameOver> self(this);
        VrelAdHelper::ShowRewardedVideo([self](bool ok) { if (self) self->TD_UnlockRVWatched(ok); }, "car_video_levelend", this);
        return;
    }
    AnalyticsArgs popup = {"chapter_name", ChapterWord(), "current_level_played", levelflow::LevelLabel(), "session",
                           VGC::SessionCounter.get(), "days_since_install", Days(), "gameplays", VGC::GamePlayCounter.get(),
                           "action_type", "car_unlock", "car_name", car->_CarName, "car_no", car->_CarNumbInGarage,
                           "vehicle_category", EnumHelper::NameOf(car->_CarType), "by_video_watched_car",
                           km::Prefs::GetInt(car->_CarName + std::string(VGC::KEY_NOADSWATCHED), 0), "popup_type_car",
                           online ? "no_ads" : "no_internet", "popup_category", "car"};
    if (online) {
        VGC::ShowNoVideoPopup();
        AnalyticsHelper::LogEvent("watch_rewarded_video", {"content_name", ChapterWord(), "level", LastLevel(), "popup", "no_ads"});
        AnalyticsHelper::LogEvent("display_noads", popup);
    } else {
        VGC::ShowNoInternetPopup();
        AnalyticsHelper::LogEvent("display_nointernet", popup);
    }
}

// Books one video towards owning the car. A failed or broken-off video changes nothing: neither
// the status nor the stored count.
void GameOver::TD_UnlockRVWatched(bool success) {
    const CarRecord car = currentShownUpsellCarProperties;
    if (!success || !car) return;
    CarStatus() = S::VideoAdShownIntrest;
    const std::string key = car->_CarName + std::string(VGC::KEY_NOADSWATCHED);
    // The stored number is the videos still to watch. With 3 left, 2 is stored and the method ends
    // after refreshing the text; with 1 left, 0 is stored and the car is unlocked below.
    km::Prefs::SetInt(key, testdrive::UnlockVideosLeft(*car) - 1);
    // Read before MarkOwned further down, so the attempt and garage events are left out for a car
    // the player had already.
    const bool wasOwned = car->_IsCarUnlocked;
    // Built after the new count is stored, so it includes this video: a price of 5 with 2 left
    // gives 3. The same fields serve for the final unlock event.
    const AnalyticsArgs attempt = {"content_name", ChapterWord(), "level", LastLevel(), "source", "levelend", "action", "video",
                                   "item_type", "car", "item_no", car->_CarNumbInGarage, "type", "car_video_levelend", "item_name",
                                   car->_CarName, "count_video", car->_AdsValue - km::Prefs::GetInt(key, 0)};
    if (!wasOwned) AnalyticsHelper::LogEvent("unlock_item_attempt", attempt);
    if (km::Prefs::GetInt(key, 0) >= 1) {
        SetText(rightCarUpsellVideoText, VGC::GetTheLocaliseTextOfRemainingVideoAds(float(testdrive::UnlockVideosLeft(*car)), false));
        km::Prefs::Save();
        return;
    }
    // Reached only when no videos are left. The unlock is saved to the preferences at once, ahead
    // of the events and the catalogue save.
    km::Prefs::SetInt(std::string(VGC::KEY_ISCARUNLOCKED) + car->_CarName, 1);
    km::Prefs::Save();
    if (!wasOwned) {
        auto* catalogue = CarDynamicData::carDynamicData.get();
        // The event reports the car's place in the sorted list, counted from 1. A car that isn't
        // found there is reported as number 1.
        int index = 0;
        if (catalogue)
            for (size_t i = 0; i < catalogue->SortedDynamicCars.size(); ++i)
                if (catalogue->SortedDynamicCars[i] == car) index = static_cast<int>(i);
        AnalyticsHelper::LogEvent("garage", {"chapter_name", ChapterWord(), "current_level_played", levelflow::LevelLabel(), "session",
                                             VGC::SessionCounter.get(), "days_since_install", Days(), "gameplays",
                                             VGC::GamePlayCounter.get(), "action_type", "car_unlock", "car_name", car->_CarName,
                                             "car_no", index + 1, "vehicle_category", EnumHelper::NameOf(car->_CarType),
                                             "by_video_watched_car", car->_AdsValue - km::Prefs::GetInt(key, 0)});
    }
    testdrive::MarkOwned(*car);
    UnlockColors(car->_CarName);
    VGC::CurrentCar = car->_CarName;
    if (auto* catalogue = CarDynamicData::carDynamicData.get()) catalogue->SaveCarData();
    AnalyticsHelper::IncrementCarsUnlockedProperty();
    // Comes after MarkOwned, so that the record looked up again is judged by its new ownership
    // when the button set is chosen.
    ResetTheCarUpsellButtons(car);
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"content_name", ChapterWord(), "level", LastLevel(), "source", "levelend",
                                                              "item_type", "car", "button", "drive_now", "type", "car_video_levelend",
                                                              "item_name", car->_CarName, "action", "shown"});
    AnalyticsHelper::LogEvent("unlock_item", attempt);
}

void GameOver::CarUpsellDriveButtonPressed() {
    const CarRecord car = currentShownUpsellCarProperties;
    if (!car || car->_CarName.empty()) return;
    RightSideUpsellEvent("tap");
    SetText(rightCarUpsellDriveText, StateLinks::Localise("Garage.Driving.Button"));
    // Only a test drive is logged as a car selection. The colour is stored from 0 and reported
    // from 1.
    if (CarStatus() == S::TestDriveNowButtonShown || CarStatus() == S::TestDriveNowButtonShownIntrest)
        AnalyticsHelper::LogEvent("car_select", {"car_name", car->_CarName, "car_no", car->_CarNumbInGarage, "source", "endscreen",
                                                 "session", VGC::SessionCounter.get(), "days_since_install", Days(), "gameplays",
                                                 VGC::GamePlayCounter.get(), "color",
                                                 km::Prefs::GetInt("CurrentColorOf_" + car->_CarName, 0) + 1});
    // The car must be made the one to drive before a level is opened or replayed below.
    testdrive::StartDriving(*car);
    // Next level needs both a won level and a visible Next button; in every other case the same
    // level is played again with the offered car.
    if (nextButton && nextButton->gameObject()->activeInHierarchy() && VGC::IsLevelWon) OpenNextLevel();
    else Replay();
}

void GameOver::CoinPurchaseButton() {
    const CarRecord car = currentShownUpsellCarProperties;
    if (!car) return;
    if (car->_UnlockByCoin) {
        // One checked spend: the wallet debits only a balance that covers the price.
        if (!ScoreManager::SpendCoins(car->_CoinValue)) {
            // The refused purchase leaves the car and the wallet as they were; the player gets the
            // pop-up and the event records it.
            NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(false, car->_CarName, [](bool) {});
            AnalyticsHelper::LogEvent("not_enough_coins_popup", {"action", "shown", "type", "car", "content_name", ChapterWord(), "level",
                                                                 LastLevel(), "car_name", car->_CarName, "car_no",
                                                                 currentCarPositionInThatCategory + 1, "source", "levelend"});
        } else {
            // The achievement counts a purchase that went through.
            GameServicesHelper::UnlockAchievement(VGC::ACH_Car_Magnate());
            // The coins are already spent here, so the ownership is written and saved before
            // anything else that could be interrupted.
            km::Prefs::SetInt(std::string(VGC::KEY_ISCARUNLOCKED) + car->_CarName, 1);
            km::Prefs::Save();
            testdrive::MarkOwned(*car);
            VGC::CurrentCar = car->_CarName;
            // The garage number counts from 1 and the index from 0: car number 4 becomes index 3.
            VGC::CurrentCarIndex = car->_CarNumbInGarage - 1;
            // The Drive set is shown directly, so the player can take the new car without another
            // choice being made.
            ShowDriveButtonCarUpsell();
            const std::string spent = ScoreManager::IsCoinsBought(car->_CoinValue);
            AnalyticsHelper::IncrementCarsUnlockedProperty();
            AnalyticsHelper::LogEvent("unlock_item", {"content_name", ChapterWord(), "level", LastLevel(), "source", "levelend", "item_type",
                                                      "car", "item_no", car->_CarNumbInGarage, "type", "car_coins", "item_name",
                                                      car->_CarName, "count_coins", car->_CoinValue, "currency_type", "coins",
                                                      "spent_type", spent});
        }
    }
    // The catalogue is saved on every path that has a car, also after a refusal or for a car that
    // isn't sold for coins.
    if (auto* catalogue = CarDynamicData::carDynamicData.get()) catalogue->SaveCarData();
}

void GameOver::LaterCar() {
    if (const CarRecord& car = currentShownUpsellCarProperties)
        AnalyticsHelper::LogEvent("not_enough_coins_popup_car", {"action", "later", "car_no", currentCarPositionInThatCategory + 1,
                                                                 "source", "levelend", "car_name", car->_CarName});
    Show(notEnoughCoins, false);
    // The button that had the focus is gone with the pop-up, so keyboard and controller need a new
    // place on the screen.
    Refocus();
}

void GameOver::CarPopUpStore() {
    Show(notEnoughCoins, false);
    // The source is set before the store scene loads, so it is in place when the store starts. The
    // scene is added to the loaded ones, which keeps this screen alive underneath.
    Store::source = "not_enough_coins_popup_car";
    AnalyticsHelper::LogEvent("open_store", {"source", "levelend"});
    VGC::gameState = VGC::GameStates::STORE;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}
