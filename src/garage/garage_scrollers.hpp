#pragma once
// The garage's two lists: the category bar (one toggle per vehicle category) and the car strip
// (one tile per car of the shown category), each on a scroller that enlarges the element at its
// centre and can jump to an element.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "state/vehicle_category.hpp"

namespace km { class Object; class UiText; class Image; class Toggle; class ScrollRect; class CanvasGroup; }

class UIMagnifyScroller : public km::Component {
public:
    static inline km::Ref<UIMagnifyScroller> _inst;

    km::Ref<km::Object> _scrollingPanel;
    std::vector<km::Ref<km::Object>> _arrayOfElements;
    km::Ref<km::Object> _center;
    bool isVertical = false;
    std::vector<float> distReposition, distance;
    int elementLength = 0;
    int minElementsNum = 0;
    int currentElementNum = 0;
    int result = 0;
    bool isButtonScroll = true;
    bool Magnify = true;
    bool centerInteractable = false;
    bool OnlyOnClick = true;
    float snapDistance = 0.f;
    float scrollSpeedThreshold = 15.f;
    float _xMultiplier = 1.f;
    float _startOffset = 1636.f;   // the content's anchored x that shows element 0 (the layout's start)
    bool registerAsInst = true;   // the category bar claims _inst; the car strip does not

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void Collect();   // the element list from the content's children (after tiles are rebuilt)
    void SnapToElement(int element);
    void ScrollNext();
    void ScrollPrev();
    void ScrollToElement(int element);
    int GetCategoryNumberForGarage(VehicleCategory vc) const;
    int GetResults() const { return result; }

private:
    km::ScrollRect* scrollRect() const;
    void SwitchCategoryOf(int element);
};

class CategoryButton : public km::Component {
public:
    VehicleCategory CarCategory = VehicleCategory::MUSCLE;
    std::string category = "MUSCLE";   // the category by member name, for scene files
    km::Ref<km::UiText> _text;
    km::Ref<km::Image> iconImage;
    std::string SelectedTextColor = "#FFD54F", OriginalColor = "#FFFFFF";
    km::Ref<km::Toggle> _catButton;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void SetCategory(VehicleCategory vehicleCategory);
    void SelectCategoryToggle(bool flag);
    void SelectCategory();
    void CategorySetUI();
    void SetButtonImages();

private:
    km::Event<VehicleCategory>::Token token_ = 0;
    int listener_ = 0;
};

class CarButton : public km::Component {
public:
    km::Ref<km::Object> SelectedImg, UnSelectedImg;
    km::Ref<km::Image> CarImg;
    km::Ref<km::Object> CarUnlocked;
    km::Ref<km::Toggle> CarToggle;
    int CarNumber = 0;

    void ToggleSelection(bool isActive);
    void SelectCar(bool flag);
    void Tap() { SelectCar(true); }
};

class GarageCarScrollController : public km::Component {
public:
    std::string CarPrefab;   // prefab of a tile
    km::Ref<km::Object> parentToggle;
    km::Ref<km::Object> tagrgetTransform;
    km::Ref<km::ScrollRect> carScrollRect;
    km::Ref<km::Object> CarNameScroller;
    km::Ref<UIMagnifyScroller> scroller;
    km::Ref<km::CanvasGroup> carImageGroup;
    std::vector<km::Ref<CarButton>> AllCarButtons;

    void Start() override;
    void Update() override;
    void Init();
    // Rebuilds the tiles for the garage's current category list.
    void SpawnCarButton();
    void SetSelectedCar();
    void ResetSelection();
    void FTUESelection();
    void SetScrollPosition();
    void OnScroll() {}
    void ShowUnlocked(int index);
    // Every tile's picture drawn again from its car's look (pictures of unchanged looks are kept).
    void RefreshPictures();

private:
    void AfterBuild();
    size_t nextPicture_ = 0;   // the next tile whose picture is to be put right
};
