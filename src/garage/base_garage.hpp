#pragma once
// The garage controller of the scene "Garage": the shown category and its car list, the car on
// the turntable, stepping through the cars, downloading pack cars with progress and cancel,
// unlocking by coins or videos, test drives, and leaving for a level or the home screen.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "content/car_properties.hpp"
#include "content/car_type_data.hpp"
#include "content/packs/pack_links.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/ui/ui_event.hpp"
#include "state/game_session.hpp"
#include "state/state_links.hpp"
#include "state/vehicle_category.hpp"

namespace km { class Object; class Transform; class UiText; class Image; struct Bounds; }
class Cars;
class MouseOrbitImproved;
class GarageCarScrollController;

// The garage's scene-bindable events.
using VehicleEvent = km::UiEvent<CarRecord>;
using VehicleCategoryEvent = km::UiEvent<VehicleCategory>;
using UIRefreshEvent = km::UiEvent<>;

class BaseGarage : public km::Component, public GaragePackView, public GarageTutorial {
public:
    using AddCarPanelEvent = km::Event<bool>;
    using SetCategoryForFirstTime = km::Event<VehicleCategory>;

    static inline km::Ref<BaseGarage> _inst;
    static inline VehicleTypes curVehicleType = VehicleTypes::CAR;
    static inline AddCarPanelEvent OnAddCarPanelEvent;
    static inline SetCategoryForFirstTime OnSetCategoryForFirstTime;

    VehicleEvent _vehicleChanged;

    // Browsing state.
    std::vector<CarRecord> LocalGarageOrder;
    std::string previousCategory;
    int CurrentListSize = 0;
    bool ShowNextPrevButton = true;
    std::string carSelectSoure = "next";

    // Camera.
    km::Ref<km::Object> cameraPosition;
    bool AutoAdjustCam = false;
    float newFOV = 50.f;                    ///< degrees
    CarTypeData carTypeData;
    float GarageCamMargin = 1.f;
    float HeightOffset = 0.f;               ///< m

    // Scene references.
    km::Ref<km::Object> carSpawnPoint;
    km::Ref<km::Object> NextButton, PreviousButton, CategoryUpBtn, CategoryDownBtn;
    km::Ref<GarageCarScrollController> carScrollController;
    km::Ref<MouseOrbitImproved> _mouseRotator;
    km::Ref<km::Object> EmptyStatePanel;    // shown when a category has no car to show
    std::vector<km::Ref<km::Object>> hiddenByEmptyState;   // the shown car's details and offers

    // Downloads.
    km::Ref<km::Object> DownloadingPanel, DownloadingCancelConfirmPanel, NoInternetPopup, LowMemoryPopup,
        CarRedownloadPopup, GarageLoadingPopup;
    km::Ref<km::UiText> DownloadingText, DownloadingPercentageText, GarageLoadingPopupText, downloadingCarNoText,
        DownloadFailedText;
    km::Ref<km::Image> FillImage;
    km::Ref<km::Object> DownloadFailedPopup;
    std::vector<std::string> DownloadingCarText{"Cars.LoadingScreen1.Text", "Cars.LoadingScreen2.Text",
                                                "Cars.LoadingScreen3.Text", "Cars.LoadingScreen4.Text",
                                                "Cars.LoadingScreen5.Text"};
    bool startDownloadAnim = false;
    float progressToAdd = 0.f;
    float previousProgress = 0.f;
    std::int64_t previousBytes = 0;         // bytes the running downloads had at the last stall check
    float t = 0.f;
    int downloadingCarNo = 0;
    int packsFinished = 0;                  // packs of the current batch done (the bar's fill)
    // Free storage in MB for the download gate; tests replace it. Default: the data folder's disk.
    static inline std::function<double()> freeStorageMB;
    // Bytes the running pack downloads have received; tests replace it. Default: the pack manager's.
    static inline std::function<std::int64_t()> downloadedBytes;

    // Lifecycle.
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Categories and refresh.
    void SetCarCategory(const std::string& Category, float delay, bool forceSet);
    void SetCategoryByName(std::string Category) { SetCarCategory(Category, 0.f, false); }
    void SetMyCarCategoryDrivingCar();
    void ReInit();
    void Init();
    void ReLoadLocalGarage();
    void AddCarPanelEventTrigger(bool isShow);
    void OnSetCategoryForFirstTimeTrigger(VehicleCategory category);
    void LogDebugCarNo();
    void UpdateLocalisation() {}
    void NextCategory();
    void PreviousCategory();

    // Camera.
    void SetCamera3();
    void LoadCarTypeData(const std::string& CarTyp);

    // Browsing and display.
    km::Object* CurrentVisibleCar() const { return _currentVisibleCar.get(); }
    void SetCurrentVisibleCar(km::Object* car);
    Cars* CurrentCarScript() const { return _currentCarScript.get(); }
    CarRecord ShownCar() const;           // LocalGarageOrder[Last_Current_Index] or null
    int Position() const;
    void GenerateCar();
    void _Next();
    void _Previous();
    void SetCameraAngleAndColor();
    km::Bounds GetCurrentCarBounds() const;
    float GetCurrentCarLength() const;
    float GetCurrentVehicleAspect() const;
    void SetCarSource(std::string source) { carSelectSoure = std::move(source); }
    void SelectTile(int index);           // a car-strip tile: shows that car

    // Downloads.
    km::Routine checkForManifestVersion();
    km::Routine checkForCarDataUpdate();
    void HandleAssetBundle();
    void LoadManifest();
    void InstantiateAssetBundleCarDependency(const PackRequest& request) override;
    void InstantiateAssetBundleCar(const PackRequest& request) override;
    bool IsOpen() const override { return _inst.get() == this; }
    std::string ShownCarName() const override;
    void RedownloadStarted() override;   // the panel shows "0/1 Car"
    bool MyCarTutorialPending() const override { return IsOpen() && !isMyCarFtueDone(); }
    void ShowDownloadProgress();
    void ShowDownloadAnim();
    km::Routine DelayPopup();
    void CheckProgress();
    void CancelDownload();
    void CancelDownloadYes();
    void CancelDownloadNo();
    void ShowNoInternetPopup();
    void LowMemoryPopupOk();
    void TakeBackToThePreviousCar();
    void ShowRedownloadCarPopup();
    void StartCheckProgress() {}
    float tempCarCounter() const { return tempCarCounterREf; }
    void SetTempCarCounter(float v);
    bool DownloadGateOpen() const;
    void CloseDownloadFailed();

    // Unlocks and test drives.
    void CoinPurchaseButton();
    void WatchVideoToUnlockCar();
    void WatchVideoToTestDriveCar();
    void UnlockCarbyAds();
    void TestDriveCarbyAds();
    void OpenStore();
    void CarPopUpStore() { OpenStore(); }
    void OnNECDone(bool) {}

    // Leaving.
    void SelectCar();
    void BackButtonPressed();
    void BackToChapterSelectButton();
    void GoToLevelSelect();
    void LogStartLevelGAEvent(int num);

    bool isMyCarFtueDone() const;
    void SetMyCarFtueDone(bool v);

private:
    km::Ref<km::Object> _currentVisibleCar;
    km::Ref<Cars> _currentCarScript;
    float tempCarCounterREf = 0.f;
    km::RoutineHandle reInit_, delayPopup_, loadBundle_;
    km::Event<std::string, std::string>::Token failToken_ = 0;
    km::Event<bool>::Token manifestToken_ = 0;
    bool waitingForManifest_ = false;

    void InstallLinks();
    void RemoveLinks();
    km::Routine ReInitRoutine();
    km::Routine ReLoadLocalGarageOrder();
    km::Routine GenerateCarAfter(float delay);
    std::vector<CarRecord>& CategoryList(const std::string& name, VehicleCategory fallback);
    void DestroyShownCar();
    bool PlaceBuiltInCar(const CarRecord& car, bool extraFolder, const PackRequest& pack = nullptr);
    void ShowCarAt(int position, const std::string& buttonTap);
    void RequestPackCar(const CarRecord& car, bool stepBack);
    void RequestBatch();
    void PanelStart();
    void RestoreNavigation();
    void SetNavigation(bool shown);
    void FallbackStep();
    bool Displayable(const CarRecord& car) const;
    void ShowEmptyState(bool on);
    void OnPackFailed(const std::string& car, const std::string& reason);
    void RequestVideo(WatchVideoFor why, void (BaseGarage::*handler)(), std::string_view placement);
};
