#pragma once
// The revive pop-up's side offer of one car: chosen from the remotely configured test-drive
// list, shown as a model through the pop-up's own small camera, with a test-drive button (watch
// videos toward a test drive and toward owning the car) or a drive button (replay the level at
// once with that car).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "hud/hud_analytics.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/vrel_game_constants.hpp"

namespace km {
class Object;
class Transform;
class UiText;
class RectTransform;
}  // namespace km

namespace hud {

// One entry of the test-drive list.
struct UpsellEntry {
    std::string car;    // catalogue name, matched without regard to case
    bool flag = false;  // may be offered in the lesson chapters and at night
};

// What the choice needs to know of one catalogue car.
struct OfferCar {
    std::string name;         // the catalogue's own spelling
    bool owned = false;
    bool displayable = false;
    bool testDrive = false;
    int videosLeft = 0;       // W: videos still needed before a test drive
    int levelsLeft = 0;       // L: test-drive levels left
};

struct OfferChoice {
    int index = 0;   // the list entry shown (the stored offer index afterwards)
    VrelGameConstants::GameOverCarUpsellStatusEnum status = VrelGameConstants::GameOverCarUpsellStatusEnum::None;
    std::string car;
};

// The choice over the list from `index`: the mode's pass, then the drive-only pass; none when
// neither shows a car. `lookup` answers for a name of the list (none: not in the catalogue).
// `index` is where the search stands afterwards (the shown entry, or where it stopped).
std::optional<OfferChoice> ChooseOffer(const std::vector<UpsellEntry>& list, int& index, const std::string& gameMode,
                                       bool allCarsOrChapters, const std::string& currentCar,
                                       const std::function<std::optional<OfferCar>(const std::string&)>& lookup);

// The list stored in the preferences; empty (logged) when missing or not a JSON array.
std::vector<UpsellEntry> ReadUpsellList();

// A car name that may name a file or a resource: letters, digits, '_', '-' and inner spaces
// (the catalogue's own names have them), at most 64.
bool IsSafeCarName(const std::string& name);

}  // namespace hud

class ReviveScreenUpdate : public km::Component {
public:
    static inline km::Ref<ReviveScreenUpdate> instance;

    km::Ref<km::Object> carCamera;
    km::Ref<km::Object> carSpawnPoint;
    km::Ref<km::Object> rightCarUpsellTestDriveGO, rightCarUpsellDriveButtonGO;
    km::Ref<km::UiText> rightCarUpsellTestDriveLevelPlayCountText, rightCarUpsellDriveText, rightCarUpsellTitleText;
    km::Ref<km::UiText> carNameText;
    km::Ref<km::Object> DayLight, NightLight;
    km::Ref<km::RectTransform> carWindow;   // the pop-up's frame the car is seen through

    km::Ref<km::Object> CarToDisplay;
    CarRecord currentShownUpsellCarProperties;
    int currentCarPositionInThatCategory = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void ChooseCar();
    void ChooseLights();
    void InstantiateCar(const std::string& name);
    // The offer side of the pop-up (its title, car frame and buttons) and the car view.
    void ShowOffer(bool on);
    void ShowTheCar(km::Object* model);
    void UnlockTestDriveByAds();
    void CarUpsellWatchVideoToTestDrivePressed(km::Object* img);
    void CarUpsellDriveButtonPressed();

private:
    std::optional<float> windowHome_;   // the window's x as laid out, before an offer-less move
    void ButtonsByStatus();
    void DriveNowOffer();
    void UnlockByVideos();
    void PrepareModel(km::Object* model);
    std::optional<hud::OfferCar> Describe(const std::string& listName) const;
    CarRecord Record(const std::string& name, bool ignoreCase) const;
    int W(const _DynamicCarProperties& car) const;
    int L(const _DynamicCarProperties& car) const;
};
