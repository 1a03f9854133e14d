/*
 * Picks a car to offer on the revive pop-up, shows its model and turns the player's answer into a
 * watched video or a replay in that car. OnEnable schedules ChooseCar, which passes catalogue
 * facts from Describe to hud::ChooseOffer, stores the list index, then puts up the model and the
 * buttons. The status in VGC and the shown car's record are shared state: the button handlers and
 * video counters read them and ButtonsByStatus redraws from them. Videos and levels left are kept
 * in the prefs under keys that begin with the car's name.
 */
#include "hud/revive_screen_update.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "content/car_dynamic_data.hpp"
#include "content/level_data_manager.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "store/vrel_ad_helper.hpp"
#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/level_end_events.hpp"
#include "hud/ui_manager.hpp"
#include "level/car_spawn.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/date_master.hpp"
#include "state/enum_helper.hpp"
#include "interface/text_fixes.hpp"
#include "state/game_session.hpp"
#include "world/cars/car_model.hpp"

using VGC = VrelGameConstants;
using Status = VGC::GameOverCarUpsellStatusEnum;

// The strings are the names under which the fields and methods are registered, so renaming a C++
// member leaves them valid while changing a string breaks whatever looks it up.
KM_COMPONENT(ReviveScreenUpdate) {
    t.Field("carCamera", &ReviveScreenUpdate::carCamera);
    t.Field("carSpawnPoint", &ReviveScreenUpdate::carSpawnPoint);
    t.Field("rightCarUpsellTestDriveGO", &ReviveScreenUpdate::rightCarUpsellTestDriveGO);
    t.Field("rightCarUpsellDriveButtonGO", &ReviveScreenUpdate::rightCarUpsellDriveButtonGO);
    t.Field("rightCarUpsellTestDriveLevelPlayCountText", &ReviveScreenUpdate::rightCarUpsellTestDriveLevelPlayCountText);
    t.Field("rightCarUpsellDriveText", &ReviveScreenUpdate::rightCarUpsellDriveText);
    t.Field("rightCarUpsellTitleText", &ReviveScreenUpdate::rightCarUpsellTitleText);
    t.Field("carNameText", &ReviveScreenUpdate::carNameText);
    t.Field("DayLight", &ReviveScreenUpdate::DayLight);
    t.Field("NightLight", &ReviveScreenUpdate::NightLight);
    t.Field("carWindow", &ReviveScreenUpdate::carWindow);
    t.Field("CarToDisplay", &ReviveScreenUpdate::CarToDisplay);
    t.Field("currentCarPositionInThatCategory", &ReviveScreenUpdate::currentCarPositionInThatCategory);
    // OnEnable reaches ChooseCar and ChooseLights through Invoke with these same strings, so both
    // places must change together.
    t.Method("ChooseCar", &ReviveScreenUpdate::ChooseCar);
    t.Method("ChooseLights", &ReviveScreenUpdate::ChooseLights);
    t.Method("UnlockTestDriveByAds", &ReviveScreenUpdate::UnlockTestDriveByAds);
    t.Method("CarUpsellWatchVideoToTestDrivePressed", &ReviveScreenUpdate::CarUpsellWatchVideoToTestDrivePressed);
    t.Method("CarUpsellDriveButtonPressed", &ReviveScreenUpdate::CarUpsellDriveButtonPressed);
}

namespace hud {

namespace {
// In these modes ChooseOffer takes only the list entries whose flag is set; elsewhere the flag is
// ignored.
bool LessonChapter(const std::string& mode) {
    return mode == "License" || mode == "ParkingGarage" || mode == "CarControl" || mode == "Night";
}
}  // namespace

// Accepts 1 to 64 letters, digits, underscores, hyphens and inner spaces. Dots and slashes are
// refused, so a name that passes cannot step out of a folder when a pack path is made from it.
bool IsSafeCarName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    // The character is taken as unsigned char because isalnum is undefined for negative values,
    // which bytes above 127 would give where char is signed.
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == ' '; });
}

// Returns the entries in list order, or an empty list when the text is empty or not a JSON array.
// An empty list makes ChooseOffer return no choice.
std::vector<UpsellEntry> ReadUpsellList() {
    std::vector<UpsellEntry> out;
    const std::string text = VGC::TestDriveUpsells_1_JSON.get();
    if (text.empty()) return out;
    // The last argument turns exceptions off, so bad text comes back as a discarded value that the
    // next test catches.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        km::Log::Warning("revive offer: the test-drive list is not a JSON array; no car is offered");
        return out;
    }
    for (auto& e : doc) {
        UpsellEntry u;
        if (e.is_object()) {
            if (auto c = e.find("car"); c != e.end() && c->is_string()) u.car = c->get<std::string>();
            if (auto f = e.find("flag"); f != e.end() && f->is_boolean()) u.flag = f->get<bool>();
        }
        // A malformed entry is still added, with its fields at their defaults, so that later
        // entries keep their positions and the stored index goes on pointing at the same car.
        // ChooseOffer passes over an entry without a car name.
        out.push_back(std::move(u));
    }
    return out;
}

// Walks the list as a ring from `index` and returns the first car that the rules allow. `index` is
// both input and output: on success it stands on the chosen entry, not after it. The catalogue is
// reached only through `lookup`, while the ownership test for the whole list reads the prefs
// directly.
std::optional<OfferChoice> ChooseOffer(const std::vector<UpsellEntry>& list, int& index, const std::string& gameMode,
                                       bool allCarsOrChapters, const std::string& currentCar,
                                       const std::function<std::optional<OfferCar>(const std::string&)>& lookup) {
    const int n = static_cast<int>(list.size());
    if (n == 0) return std::nullopt;
    // Drive only when the player holds every car anyway, or owns every listed car.
    bool allOwned = true;
    // One locked entry is enough to make this false. It is asked of the whole list, including
    // entries that the current mode would pass over.
    for (auto& e : list)
        if (!km::Prefs::GetInt(std::string(VGC::KEY_ISCARUNLOCKED) + e.car, 0)) allOwned = false;
    const bool driveOnlyMode = allCarsOrChapters || allOwned;

    // Decides what a single car may be offered as, or nothing. In drive-only mode it must be
    // owned, displayable and not the current car; otherwise it must be displayable and not yet
    // owned.
    auto rule = [&](const OfferCar& car, bool driveOnly) -> std::optional<Status> {
        if (driveOnly) {
            if (car.owned && car.name != currentCar && car.displayable) return Status::DriveButtonShown;
            return std::nullopt;
        }
        if (car.owned || !car.displayable) return std::nullopt;
        if (!car.testDrive) return Status::VideoAdShown;
        // Videos are tested before levels because the level count has a default above zero for a
        // car never tried, so levels alone do not show an earned drive. With 2 videos left and 3
        // levels the answer is TestDriveShown; with 0 and 3 it is TestDriveNowButtonShown, unless
        // the car is already the current one; with 0 and 0 it is VideoAdShown.
        if (car.videosLeft >= 1) return Status::TestDriveShown;
        if (car.levelsLeft > 0 && car.name != currentCar) return Status::TestDriveNowButtonShown;
        return Status::VideoAdShown;
    };
    // Each outer step judges one eligible car, so at most n are judged. With few eligible entries
    // the same car can come up again, which changes nothing because the rule gives the same
    // answer.
    auto pass = [&](bool driveOnly) -> std::optional<OfferChoice> {
        for (int step = 0; step < n; ++step) {
            // Entries that may not be offered here are passed over within the step; a full round
            // of them ends the pass.
            std::optional<OfferCar> car;
            for (int skipped = 0; skipped < n; ++skipped) {
                // The stored index may come from a longer list or have run past the end: with 3
                // entries, an index of 3 starts again at 0.
                if (index >= n || index < 0) index = 0;
                const UpsellEntry& e = list[index];
                car = e.car.empty() ? std::nullopt : lookup(e.car);
                if (car && !car->name.empty() && (!LessonChapter(gameMode) || e.flag)) break;
                // Clearing the car makes the test after the loop true when the last entry looked
                // at was also unsuitable.
                car.reset();
                index = (index + 1) % n;
            }
            if (!car) return std::nullopt;
            if (auto status = rule(*car, driveOnly)) return OfferChoice{index, *status, car->name};
            index = (index + 1) % n;
        }
        return std::nullopt;
    };
    if (auto c = pass(driveOnlyMode)) return c;
    // When no locked car can be offered, a second pass looks for an owned car to drive instead. It
    // goes on from where the first pass left the index.
    return pass(true);
}

}  // namespace hud

// ---- the offer on the pop-up ------------------------------------------------------------------

namespace {
std::string Lower(std::string s) {
    // The inner cast keeps tolower within its defined range for bytes above 127.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whole days as text, the fraction cut off; without a DateMaster the answer is 1.
std::string DaysText() {
    return std::to_string(DateMaster::instance ? static_cast<int>(DateMaster::instance->returnDays()) : 1);
}
}  // namespace

void ReviveScreenUpdate::Awake() {
    instance = this;
    // A pack car's downloaded model replaces the world kit's build it was first shown as.
    struct CarShow final : PackCarShow {
        // A pack can arrive after the screen has gone or another car is on show. Such a late model
        // is refused by returning false, and the car on display stays.
        bool ShowTheCar(const PackRequest& r) override {
            auto* self = instance.get();
            if (!self || !r || !self->CarToDisplay || self->CarToDisplay->name != r->assetName) return false;
            auto* model = km::CreateObject(r->assetName);
            if (!level_cars::BuildCarModel(r->assetName, r, model)) {
                // A model that could not be built is destroyed here because nothing else holds it
                // yet.
                km::Destroy(model);
                return false;
            }
            self->ShowTheCar(model);
            return true;
        }
    };
    // The receiver is static, so it outlives any one screen; that is why it finds the screen
    // through `instance` instead of keeping a pointer to it.
    static CarShow carShow;
    PackLinks::revive.Bind(carShow);
}

void ReviveScreenUpdate::OnDestroy() {
    // The shared pointer is cleared only if it still names this screen, so one that has already
    // taken over keeps its place.
    if (instance.get() == this) instance.reset();
    if (CarToDisplay) km::Destroy(CarToDisplay.get());
}

void ReviveScreenUpdate::OnEnable() {
    // Clears the status of the last opening; it stays None if ChooseCar finds nothing to offer.
    VGC::eGameOverCarUpsellStatus = Status::None;
    // The first opening ever uses the counter as it stands and later ones advance it. This comes
    // before the delayed ChooseCar, which reads the counter.
    if (km::Prefs::HasKey("isFirstUpsell")) {
        VGC::TestDriveCounterIncrement();
    } else {
        km::Prefs::SetInt("isFirstUpsell", 1);
    }
    // The choice waits 0.1 s, so code that runs straight after the pop-up is enabled cannot yet
    // count on a status or a shown car.
    Invoke("ChooseCar", 0.1f);
    if (auto* ui = UIManager::ui.get()) ui->checkForCarCameraLight();
    Invoke("ChooseLights", 0.1f);
    km::Prefs::SetInt("IsRevivePopupShowing", 1);
    km::Prefs::Save();
    if (carCamera) carCamera->SetActive(true);
}

void ReviveScreenUpdate::OnDisable() {
    if (auto* ui = UIManager::ui.get()) ui->disableCarCameraLight();
    km::Prefs::SetInt("IsRevivePopupShowing", 0);
    km::Prefs::Save();
    if (carCamera) carCamera->SetActive(false);
}

void ReviveScreenUpdate::ChooseLights() {
    const bool night = VGC::GameMode.get() == "Night";
    if (NightLight) NightLight->SetActive(night);
    if (DayLight) DayLight->SetActive(!night);
}

// Finds the catalogue's record, or null without a catalogue or a match. Names from the offer list
// are matched without regard to case, names already taken from the catalogue exactly.
CarRecord ReviveScreenUpdate::Record(const std::string& name, bool ignoreCase) const {
    auto* cat = CarDynamicData::carDynamicData.get();
    if (!cat) return nullptr;
    const std::string want = ignoreCase ? Lower(name) : name;
    for (auto& r : cat->SortedDynamicCars)
        if (r && (ignoreCase ? Lower(r->_CarName) : r->_CarName) == want) return r;
    return nullptr;
}

// Videos still to watch before the test drive; until the first one is counted, this is the car's
// full price.
int ReviveScreenUpdate::W(const _DynamicCarProperties& car) const {
    return km::Prefs::GetInt(car._CarName + "_TDWatchAdC", car._TestDriveAdsValue);
}

// Test-drive levels left. A car that was never tried reads the full allowance, so callers check W
// as well before treating the drive as earned.
int ReviveScreenUpdate::L(const _DynamicCarProperties& car) const {
    return km::Prefs::GetInt(car._CarName + "_TDLPC", VGC::TestDriveLevelsCount.get());
}

// Gathers what ChooseOffer needs to judge one car. The returned name has the catalogue's spelling,
// so later lookups can be exact.
std::optional<hud::OfferCar> ReviveScreenUpdate::Describe(const std::string& listName) const {
    CarRecord r = Record(listName, true);
    if (!r || !hud::IsSafeCarName(r->_CarName)) return std::nullopt;   // not a name we can show
    hud::OfferCar c;
    c.name = r->_CarName;
    c.owned = r->_IsCarUnlocked;
    c.testDrive = r->_IsTestDrive;
    c.videosLeft = W(*r);
    c.levelsLeft = L(*r);
    if (!r->isAssetBundle) {
        c.displayable = true;
    } else {
        // A pack car shows only once its pack is on the device.
        const int state = km::Prefs::GetInt(r->_CarName + "_status", 0);
        std::error_code ec;
        // The stored status alone is not enough, since the file may have been deleted meanwhile.
        // The error-code form of exists yields false on a file-system error instead of throwing.
        c.displayable = (state == 2 || state == 3) &&
                        packs::IsPackName(r->_CarName) && std::filesystem::exists(LevelPackManager::PackPath(r->_CarName), ec);
    }
    return c;
}

void ReviveScreenUpdate::ChooseCar() {
    if (carNameText) carNameText->gameObject()->SetActive(false);
    // Brings the records in line with the unlocks before Describe reads _IsCarUnlocked; otherwise
    // a car just unlocked could be offered as a locked one.
    if (auto* cat = CarDynamicData::carDynamicData.get())
        for (auto& r : cat->SortedDynamicCars)
            if (r && VGC::IsCarUnlocked(r->_CarName)) {
                r->_IsCarUnlocked = true;
                r->_UnlockByCoin = false;
                r->_UnlockByAds = false;
            }
    const auto list = hud::ReadUpsellList();
    int index = VGC::GetTestDriveCounter();
    auto choice = hud::ChooseOffer(list, index, VGC::GameMode.get(),
                                   VGC::AllCarsRight.get() || VGC::AllChaptersRight.get(), VGC::CurrentCar.get(),
                                   [this](const std::string& n) { return Describe(n); });
    // Stores where the search stopped, even when it found nothing, so the next opening goes on
    // from there. An empty list leaves the counter alone.
    if (!list.empty()) VGC::SetTestDriveCounter(index);
    // Nothing can be offered: the pop-up keeps what it had, and an offer that never showed a car
    // leaves no empty frame up.
    ShowOffer(choice.has_value() || static_cast<bool>(CarToDisplay));
    if (!choice) return;
    VGC::eGameOverCarUpsellStatus = choice->status;
    // The record must be set before ButtonsByStatus, because DriveNowOffer takes its car from it.
    currentShownUpsellCarProperties = Record(choice->car, false);
    InstantiateCar(choice->car);
    ButtonsByStatus();
}

// Switches the camera and the offer's half of the pop-up together. It relies on the nesting
// window, offer, carWindow, and stops quietly where a level of it is missing.
void ReviveScreenUpdate::ShowOffer(bool on) {
    if (carCamera) carCamera->SetActive(on);
    if (!carWindow) return;
    km::Transform* offer = carWindow->gameObject()->transform().parent();
    if (!offer) return;
    offer->gameObject()->SetActive(on);
    // Without its offer the revive's own half stands in the middle of the screen: the window
    // moves by the offer's half-width (its own centre stays where the layout put it otherwise).
    km::Transform* window = offer->parent();
    auto* rect = window ? window->gameObject()->GetComponent<km::RectTransform>() : nullptr;
    auto* offerRect = offer->gameObject()->GetComponent<km::RectTransform>();
    if (!rect || !offerRect) return;
    // The home position is taken once and each move is reckoned from it, so repeated calls do not
    // add up. With a home of -100 and an offer 400 wide, hiding gives -100 + 200 = 100 and showing
    // gives -100 again.
    if (!windowHome_) windowHome_ = rect->anchoredPosition.x;
    rect->anchoredPosition.x = *windowHome_ + (on ? 0.f : offerRect->sizeDelta.x / 2);
}

// Labels the car and builds its model from the world kit. If the build fails, the car shown before
// stays up, since ShowTheCar is what removes it.
void ReviveScreenUpdate::InstantiateCar(const std::string& name) {
    CarRecord r = Record(name, true);
    if (!r) return;
    VGC::IsDrivableCar = false;
    if (carNameText) carNameText->SetText(r->_CarName + "-" + std::to_string(r->_CarNumbInGarage));
    currentCarPositionInThatCategory = r->_CarNumbInGarage;
    // The model is built from the catalogue's own name, never from the list's text.
    if (!hud::IsSafeCarName(r->_CarName)) return;
    // The object carries the catalogue name, which CarShow later compares with the arriving pack's
    // asset name.
    auto* model = km::CreateObject(r->_CarName);
    if (!world::BuildCarModel(r->_CarName, model)) {
        km::Destroy(model);
        return;
    }
    if (r->isAssetBundle) LevelPackManager::RequestCar(*this, r->_CarName, PackReceiver::Revive);
    ShowTheCar(model);
}

// Takes over the model and replaces the one on display. Both the world build and the pack's model
// come through here, so they get the same place and preparation.
void ReviveScreenUpdate::ShowTheCar(km::Object* model) {
    VGC::isCacheingFromRevivePopup = false;
    if (!model) return;
    // The old model goes at once rather than later, so that two cars do not stand on the same
    // spot.
    if (CarToDisplay) km::DestroyImmediate(CarToDisplay.get());
    if (carSpawnPoint) {
        auto& at = carSpawnPoint->transform();
        model->transform().SetPositionAndRotation(at.position(), at.rotation());
    }
    if (carCamera) model->transform().SetParent(&carCamera->transform(), true);
    CarToDisplay = model;
    PrepareModel(model);
}

// Hides the interior and a driver figure where the model has them. Missing wheels are only logged,
// and the car is still shown.
void ReviveScreenUpdate::PrepareModel(km::Object* model) {
    if (auto* t = model->transform().Find("Interior")) t->gameObject()->SetActive(false);
    if (auto* d = model->transform().Find("Body/bmw_driver")) d->gameObject()->SetActive(false);
    else if (auto* m = model->transform().Find("Body/mercedes_driver")) m->gameObject()->SetActive(false);
    if (!model->transform().Find("Wheels")) km::Log::Error(model->name + " : Dont have collider");
    // Only the offer's camera sees the model.
    const int layer = carCamera ? int(carCamera->layer) : 0;
    // The whole object set is walked and filtered by ancestry, so nested parts get the layer too
    // and not just the model's direct children.
    km::ForEachObject([&](km::Object& o) {
        if (o.transform().IsChildOf(&model->transform()) || &o == model) o.layer = layer;
    });
}

// Shows either the video button or the drive button to suit the status. A status without a case
// here, such as VideoAdShown or None, leaves both as they were.
void ReviveScreenUpdate::ButtonsByStatus() {
    auto show = [](const km::Ref<km::Object>& o, bool on) {
        if (o) o->SetActive(on);
    };
    switch (VGC::eGameOverCarUpsellStatus) {
    case Status::TestDriveShown:
    case Status::TestDriveShownIntrest:
        show(rightCarUpsellTestDriveGO, true);
        show(rightCarUpsellDriveButtonGO, false);
        if (rightCarUpsellTestDriveLevelPlayCountText)
            rightCarUpsellTestDriveLevelPlayCountText->SetText(
                AgreeWithCount(km::Localization::GetFormat("Garage.TestDrive.Text", {VGC::TestDriveLevelsCount.get()}),
                               VGC::TestDriveLevelsCount.get()));
        break;
    case Status::DriveButtonShown:
        show(rightCarUpsellTestDriveGO, false);
        show(rightCarUpsellDriveButtonGO, true);
        if (rightCarUpsellDriveText) rightCarUpsellDriveText->SetText(km::Localization::Get("Cars.Drive.Button"));
        if (rightCarUpsellTitleText) rightCarUpsellTitleText->SetText(km::Localization::Get("LevelEndScreen.TryThisCar.Text"));
        break;
    case Status::TestDriveNowButtonShown:
    case Status::TestDriveNowButtonShownIntrest: DriveNowOffer(); break;
    default: break;
    }
}

namespace {
hud::EventPairs SessionPairs() {
    return {{"session", std::to_string(VGC::SessionCounter.get())},
            {"days_since_install", DaysText()},
            {"gameplays", std::to_string(VGC::GamePlayCounter.get())}};
}
// Falls back to the default car when none is stored, so that the callers' lookup of the player's
// own car has a name to work with.
void EnsureCurrentCar() {
    if (!km::Prefs::HasKey("CurrentCar") || km::Prefs::GetString("CurrentCar", "").empty()) VGC::CurrentCar = "Mini_Cooper";
}
}  // namespace

// More than a redraw: it also makes the offered car the current one and reports the selection, so
// a call to ButtonsByStatus can change what the player drives.
void ReviveScreenUpdate::DriveNowOffer() {
    auto* car = currentShownUpsellCarProperties.get();
    if (!car) return;
    if (rightCarUpsellTestDriveGO) rightCarUpsellTestDriveGO->SetActive(false);
    if (rightCarUpsellDriveButtonGO) rightCarUpsellDriveButtonGO->SetActive(true);
    const int l = L(*car);
    if (l > 0 && rightCarUpsellDriveText)
        rightCarUpsellDriveText->SetText(hud::UpperInvariant(AgreeWithCount(km::Localization::GetFormat("TestDrive.DriveNow", {l}), l)));
    EnsureCurrentCar();
    // Remembers the player's own car before CurrentCar is overwritten below. Only an owned car is
    // stored, so going from one test drive to another does not replace it with a borrowed one.
    if (!car->_IsCarUnlocked && car->_UnlockByAds && car->_IsTestDrive && W(*car) <= 0 && l > 0) {
        CarRecord own = Record(VGC::CurrentCar.get(), false);
        if (own && own->_IsCarUnlocked) km::Prefs::SetString("CarBeforeTestDrive", own->_CarName);
    }
    // Showing a ready test drive hands the player the car at once.
    VGC::CurrentCar = car->_CarName;
    auto pairs = hud::EventPairs{{"car_name", car->_CarName},
                                 {"car_no", std::to_string(car->_CarNumbInGarage)},
                                 {"source", "revive_popup"}};
    for (auto& p : SessionPairs()) pairs.push_back(p);
    // The stored colour counts from 0 and the event from 1, so an unset colour is sent as 1.
    pairs.emplace_back("color", std::to_string(km::Prefs::GetInt("CurrentColorOf_" + car->_CarName, 0) + 1));
    hud::Analytics::Send("car_select", std::move(pairs));
}

// The active state of `img` decides: while it is on, the press starts a rewarded video; otherwise
// it only swaps the video button for the drive button.
void ReviveScreenUpdate::CarUpsellWatchVideoToTestDrivePressed(km::Object* img) {
    auto* car = currentShownUpsellCarProperties.get();
    if (!car || car->_CarName.empty()) return;
    if (img && img->activeSelf()) {
        VGC::eGameOverCarUpsellStatus = Status::TestDriveShownIntrest;
        // The session is told what the video is for before the video is requested.
        GameSession::Current().WatchFor(WatchVideoFor::TestDriveFromReviveScreen);
        VrelAdHelper::ShowRewardedVideo("rv_testdrive_revive");
    } else {
        if (rightCarUpsellTestDriveGO) rightCarUpsellTestDriveGO->SetActive(false);
        if (rightCarUpsellDriveButtonGO) rightCarUpsellDriveButtonGO->SetActive(true);
    }
}

// Takes one video off the test drive's price, and on the last one grants the levels. The same
// video is then passed to UnlockByVideos, so it also counts towards owning the car.
void ReviveScreenUpdate::UnlockTestDriveByAds() {
    auto* car = currentShownUpsellCarProperties.get();
    if (!car || car->_CarName.empty()) return;
    const std::string chapter = hud::Analytics::CurrentChapterWord();
    const std::string level = VGC::lastPlayedLevel.get();
    const std::string carNo = std::to_string(currentCarPositionInThatCategory + 1);
    const std::string type(EnumHelper::NameOf(car->_CarType));
    const int w2 = W(*car) - 1;
    // Videos watched including this one: with a price of 3 and 2 left beforehand, w2 is 1 and the
    // count is 2.
    const std::string count = std::to_string(car->_TestDriveAdsValue - w2);
    hud::Analytics::Send("test_drive_video_attempt", {{"source", "revive_popup"}, {"car_name", car->_CarName},
                                                      {"car_no", carNo}, {"content_name", chapter}, {"level", level},
                                                      {"video_count", count}});
    hud::Analytics::Send("unlock_item_attempt", {{"content_name", chapter}, {"level", level}, {"source", "revive_popup"},
                                                 {"action", "video"}, {"item_category", type}, {"item_type", "test_drive"},
                                                 {"item_no", std::to_string(car->_CarNumbInGarage)},
                                                 {"type", "rv_testdrive_revive"}, {"item_name", car->_CarName},
                                                 {"count", count}});
    km::Prefs::SetInt(car->_CarName + "_TDWatchAdC", w2);
    if (w2 < 1) {
        // Writes the full allowance afresh, replacing whatever an earlier test drive left under
        // the key.
        km::Prefs::SetInt(car->_CarName + "_TDLPC", VGC::TestDriveLevelsCount.get());
        hud::Analytics::Send("test_drive_video", {{"source", "revive_popup"}, {"car_name", car->_CarName}, {"car_no", carNo},
                                                  {"content_name", chapter}, {"level", level},
                                                  {"video_count", std::to_string(car->_TestDriveAdsValue)}});
        hud::Analytics::Send("unlock_item", {{"content_name", chapter}, {"level", level}, {"source", "revive_popup"},
                                             {"item_category", type}, {"item_type", "test_drive"},
                                             {"item_no", std::to_string(car->_CarNumbInGarage)},
                                             {"type", "rv_testdrive_revive"}, {"action", "video"},
                                             {"item_name", car->_CarName}, {"count", count}});
    }
    km::Prefs::Save();
    UnlockByVideos();
}

// Counts one video towards owning the car and then works out the status anew. With a price of 5
// and 1 left, u2 becomes 0, the count is 5 and the car is unlocked; with none left, only the
// status is refreshed.
void ReviveScreenUpdate::UnlockByVideos() {
    auto* car = currentShownUpsellCarProperties.get();
    if (!car || car->_CarName.empty()) return;
    const std::string name = car->_CarName;
    const std::string key = name + std::string(VGC::KEY_NOADSWATCHED);
    const int u = km::Prefs::GetInt(key, car->_AdsValue);
    if (u > 0) {
        const int u2 = u - 1;
        const std::string chapter = hud::Analytics::CurrentChapterWord();
        const std::string level = VGC::lastPlayedLevel.get();
        const std::string carNo = std::to_string(currentCarPositionInThatCategory + 1);
        const std::string count = std::to_string(car->_AdsValue - u2);
        hud::Analytics::Send("car_unlocked_by_video", {{"car_name", name}, {"content_name", chapter}, {"level", level},
                                                       {"source", "revive_popup"}, {"car_no", carNo}, {"video_count", count}});
        hud::EventPairs attempt{{"content_name", chapter}, {"level", level}, {"source", "revive_popup"},
                                {"action", "video"}, {"item_type", "car"},
                                {"item_no", std::to_string(car->_CarNumbInGarage)}, {"type", "car_video_revive"},
                                {"item_name", name}, {"count", count}};
        // The pairs are passed without a move because unlock_item sends the same ones again below.
        hud::Analytics::Send("unlock_item_attempt", attempt);
        if (u2 < 1) {
            // The record in memory is changed as well as the unlock itself, so the status test
            // below already sees an owned car.
            car->_IsCarUnlocked = true;
            car->_UnlockByCoin = false;
            car->_UnlockByAds = false;
            VGC::UnlockCar(name);
            if (hud::SceneHasComponent("Cars")) {
                auto pairs = hud::EventPairs{{"car_name", name}, {"car_no", carNo}, {"source", "revive_popup"}};
                for (auto& p : SessionPairs()) pairs.push_back(p);
                pairs.emplace_back("color", std::to_string(car->_SelectedColor + 1));
                hud::Analytics::Send("car_unlock", std::move(pairs));
            }
            hud::Analytics::Send("unlock_item", attempt);
        }
        km::Prefs::SetInt(key, u2);
        km::Prefs::Save();
    }
    currentShownUpsellCarProperties = Record(name, false);
    auto* now = currentShownUpsellCarProperties.get();
    if (!now) return;
    // Ownership goes before an earned test drive. If neither holds, the status stays as it was,
    // and a car that needs more videos keeps its video button.
    if (now->_IsCarUnlocked) VGC::eGameOverCarUpsellStatus = Status::DriveButtonShown;
    else if (now->_IsTestDrive && W(*now) <= 0) VGC::eGameOverCarUpsellStatus = Status::TestDriveNowButtonShown;
    ButtonsByStatus();
}

// Makes the offered car current and replays the level in it, whether the car is owned or on an
// earned test drive.
void ReviveScreenUpdate::CarUpsellDriveButtonPressed() {
    auto* car = currentShownUpsellCarProperties.get();
    if (!car || car->_CarName.empty()) return;
    if (rightCarUpsellDriveText) rightCarUpsellDriveText->SetText(km::Localization::Get("Garage.Driving.Button"));
    EnsureCurrentCar();
    if (!car->_IsCarUnlocked && car->_UnlockByAds && car->_IsTestDrive && W(*car) < 1 && L(*car) >= 1) {
        VrelEventsManager::TestDriveSource = "revive_popup";
        // If DriveNowOffer has already made the test car current, it is not an owned one, so this
        // leaves the remembered car as it was.
        CarRecord own = Record(VGC::CurrentCar.get(), false);
        if (own && own->_IsCarUnlocked) km::Prefs::SetString("CarBeforeTestDrive", own->_CarName);
    }
    VGC::CurrentCar = car->_CarName;
    VGC::levelEndTime = DateTime::Now();
    hud::LevelEndEvents::Send("abandon_revive_testdrive_video", false);
    // A finished preview is set back to Preview before the level is started again.
    if (VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::PreviewDone)
        VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::Preview;
    AnalyticsHelper::START_LEVEL_SOURCE = "revive_popup";
    auto* loader = LevelDataManager::instance.get();
    // Without a loader the level is not replayed, but the car choice and the event sent above
    // stand.
    if (!loader) {
        km::Log::Warning("revive offer: no level loader to replay the level with");
        return;
    }
    // Free drive has its own restart; the other modes are restarted by level number.
    if (VGC::GameMode.get() == "FreeDrive") loader->RestartFreeDrive();
    else loader->RestartLevel(hud::Level().thisLevelNumber());
}
