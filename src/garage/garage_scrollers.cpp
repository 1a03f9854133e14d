/*
 * Runs the garage's scrolling lists: a scroller that finds and snaps to elements, the category
 * buttons and the strip of car tiles. Choices flow to the open BaseGarage, a category through
 * SetCarCategory() and a tile through SelectTile(), and the strip is built back from the garage's
 * LocalGarageOrder. The saved Last_Current_Index ties them together, giving the scroller its
 * starting element and the strip its highlighted tile. Tiles must exist before the scroller
 * collects them, and it must have collected them before it can snap.
 */
#include "garage/garage_scrollers.hpp"

#include <algorithm>
#include <cmath>

#include "content/car_dynamic_data.hpp"
#include "garage/base_garage.hpp"
#include "garage/car_tile_pictures.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "state/enum_helper.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(UIMagnifyScroller) {
    t.Field("_scrollingPanel", &UIMagnifyScroller::_scrollingPanel);
    t.Field("_arrayOfElements", &UIMagnifyScroller::_arrayOfElements);
    t.Field("_center", &UIMagnifyScroller::_center);
    t.Field("currentElementNum", &UIMagnifyScroller::currentElementNum);
    t.Field("Magnify", &UIMagnifyScroller::Magnify);
    t.Field("centerInteractable", &UIMagnifyScroller::centerInteractable);
    t.Field("OnlyOnClick", &UIMagnifyScroller::OnlyOnClick);
    t.Field("snapDistance", &UIMagnifyScroller::snapDistance);
    t.Field("scrollSpeedThreshold", &UIMagnifyScroller::scrollSpeedThreshold);
    t.Field("_xMultiplier", &UIMagnifyScroller::_xMultiplier);
    t.Field("_startOffset", &UIMagnifyScroller::_startOffset);
    t.Field("registerAsInst", &UIMagnifyScroller::registerAsInst);
    t.Method("ScrollNext", &UIMagnifyScroller::ScrollNext);
    t.Method("ScrollPrev", &UIMagnifyScroller::ScrollPrev);
    t.Method("ScrollToElement", &UIMagnifyScroller::ScrollToElement);
}
KM_COMPONENT(CategoryButton) {
    // The registered name CarCategory fills the text member category; the enum member that is
    // itself called CarCategory is worked out from that text in Awake().
    t.Field("CarCategory", &CategoryButton::category);
    t.Field("_text", &CategoryButton::_text);
    t.Field("iconImage", &CategoryButton::iconImage);
    t.Field("SelectedTextColor", &CategoryButton::SelectedTextColor);
    t.Field("OriginalColor", &CategoryButton::OriginalColor);
    t.Method("SelectCategory", &CategoryButton::SelectCategory);
    t.Method("SelectCategoryToggle", &CategoryButton::SelectCategoryToggle);
}
KM_COMPONENT(CarButton) {
    t.Field("SelectedImg", &CarButton::SelectedImg);
    t.Field("UnSelectedImg", &CarButton::UnSelectedImg);
    t.Field("CarImg", &CarButton::CarImg);
    t.Field("CarUnlocked", &CarButton::CarUnlocked);
    t.Field("CarNumber", &CarButton::CarNumber);
    t.Method("Tap", &CarButton::Tap);
    t.Method("SelectCar", &CarButton::SelectCar);
}
KM_COMPONENT(GarageCarScrollController) {
    t.Field("CarPrefab", &GarageCarScrollController::CarPrefab);
    t.Field("tagrgetTransform", &GarageCarScrollController::tagrgetTransform);
    t.Field("carScrollRect", &GarageCarScrollController::carScrollRect);
    t.Field("CarNameScroller", &GarageCarScrollController::CarNameScroller);
    t.Field("scroller", &GarageCarScrollController::scroller);
    t.Field("carImageGroup", &GarageCarScrollController::carImageGroup);
}

namespace {
// Text that is shorter than "#RRGGBB" or lacks the # gives white. "#FF8000" gives 1, 128 / 255 =
// about 0.5, and 0; characters after the sixth digit are ignored and alpha stays 1.
km::Color ParseColor(const std::string& hex) {
    km::Color c = km::Color::White();
    if (hex.size() >= 7 && hex[0] == '#') {
        auto byte = [&](int i) { return static_cast<float>(std::stoi(hex.substr(static_cast<size_t>(i), 2), nullptr, 16)) / 255.f; };
        c = km::Color{byte(1), byte(3), byte(5), 1.f};
    }
    return c;
}
}  // namespace

// ---- the scroller ------------------------------------------------------------------------------

km::ScrollRect* UIMagnifyScroller::scrollRect() const { return GetComponent<km::ScrollRect>(); }

void UIMagnifyScroller::OnEnable() {
    // The first scroller marked for it takes the shared reference and later ones leave it alone,
    // which is why OnDisable() clears it only if it is its own.
    if (registerAsInst && !_inst) _inst = this;
    currentElementNum = VGC::Last_Current_Index.get();
    if (auto* r = scrollRect()) {
        // A rect that scrolls both ways is treated as horizontal.
        isVertical = r->vertical && !r->horizontal;
        if (!_scrollingPanel && r->content) _scrollingPanel = r->content->gameObject();
    }
    if (!_center) km::Log::Error("Please define the RectTransform for the Center viewport of the scrollable area");
    // A list set up in the scene is kept; the panel's children are taken only when there is none.
    if (_arrayOfElements.empty()) Collect();
}

void UIMagnifyScroller::OnDisable() {
    if (_inst.get() == this) _inst = nullptr;
}

// Element numbers follow the order of the panel's children. The distance arrays are resized here
// too, because Update() does nothing while their size differs from the element count.
void UIMagnifyScroller::Collect() {
    _arrayOfElements.clear();
    if (auto* panel = _scrollingPanel.get())
        for (auto* ch : panel->transform().children()) _arrayOfElements.push_back(ch->gameObject());
    elementLength = static_cast<int>(_arrayOfElements.size());
    distance.assign(_arrayOfElements.size(), 0.f);
    distReposition.assign(_arrayOfElements.size(), 0.f);
}

void UIMagnifyScroller::Start() {
    if (_arrayOfElements.empty()) Collect();
    // Sized again because a list set in the scene never went through Collect().
    elementLength = static_cast<int>(_arrayOfElements.size());
    distance.assign(_arrayOfElements.size(), 0.f);
    distReposition.assign(_arrayOfElements.size(), 0.f);
    // While this is set, Update() leaves currentElementNum alone, so the element chosen by index
    // is not replaced by the one nearest the centre.
    isButtonScroll = true;
}

void UIMagnifyScroller::Update() {
    const int n = static_cast<int>(_arrayOfElements.size());
    // Covers an empty list, a saved index beyond the list and a missing centre; any of them skips
    // the whole frame's work.
    if (n == 0 || currentElementNum >= n || !_center || static_cast<int>(distance.size()) != n) return;
    const glm::vec3 c = _center->transform().position();
    float best = 1e9f;
    for (int i = 0; i < n; ++i) {
        auto* e = _arrayOfElements[static_cast<size_t>(i)].get();
        if (!e) continue;
        const glm::vec3 p = e->transform().position();
        distReposition[static_cast<size_t>(i)] = isVertical ? p.y - c.y : p.x - c.x;
        distance[static_cast<size_t>(i)] = std::abs(distReposition[static_cast<size_t>(i)]);
        if (Magnify) {
            // Only elements close to the centre grow: at distance 0 the scale is 1.05, at 5 about
            // 1.02, and from 10 on 1.05 / 1.05 or less is held at 1.
            const float s = std::max(1.f, 1.05f / (1.f + distance[static_cast<size_t>(i)] / 200.f));
            e->transform().SetLocalScale(glm::vec3(s, s, 1.f));
        }
        best = std::min(best, distance[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < n; ++i) {
        // The exact comparison works because best is a copy of one of these distances. With two
        // equally near elements the later one wins. result is the same choice counted from 1.
        if (distance[static_cast<size_t>(i)] != best) continue;
        minElementsNum = i;
        result = i + 1;
    }
    if (!OnlyOnClick && !isButtonScroll) currentElementNum = minElementsNum;
}

// The list jumps by whole elements: its content moves by the first element's size per element,
// from the layout's start offset (horizontal), or from the top (vertical).
void UIMagnifyScroller::SnapToElement(int element) {
    // The number is not range-checked here, so callers wrap it or keep it from going negative
    // first. The size of the first element stands for all, so elements of mixed sizes would not
    // line up.
    if (_arrayOfElements.empty()) return;
    km::Object* first = _arrayOfElements[0].get();
    km::Object* panel = _scrollingPanel.get();
    if (!panel)
        if (auto* r = scrollRect(); r && r->content) panel = r->content->gameObject();
    auto* content = panel ? panel->GetComponent<km::RectTransform>() : nullptr;
    auto* rect = first ? first->GetComponent<km::RectTransform>() : nullptr;
    if (!content || !rect) return;
    const km::Rect size = rect->rect();
    glm::vec2 p = content->anchoredPosition;
    // Vertically, element 3 at height 100 gives 301. Horizontally, a start offset of 50, width 200
    // and multiplier 1 put element 2 at 50 - 400 = -350.
    if (isVertical) p.y = size.height * static_cast<float>(element) + 1.f;
    else p.x = _startOffset - size.width * static_cast<float>(element) * _xMultiplier;
    content->anchoredPosition = p;
}

void UIMagnifyScroller::SwitchCategoryOf(int element) {
    // A number outside the list, or an element without a CategoryButton, is ignored, so the scroll
    // buttons also work on lists that hold no categories.
    if (element < 0 || element >= static_cast<int>(_arrayOfElements.size())) return;
    if (auto* e = _arrayOfElements[static_cast<size_t>(element)].get())
        if (auto* b = e->GetComponent<CategoryButton>()) b->SelectCategory();
}

void UIMagnifyScroller::ScrollNext() {
    const int n = static_cast<int>(_arrayOfElements.size());
    if (n == 0) return;
    isButtonScroll = true;
    // The number may come from the saved index and lie beyond this list, hence the clamp: with 5
    // elements a saved 9 becomes 4, and the step wraps to 0.
    currentElementNum = ((std::clamp(currentElementNum, 0, n - 1) + 1) % n + n) % n;
    SnapToElement(currentElementNum);
    if (OnlyOnClick) SwitchCategoryOf(currentElementNum);
}

void UIMagnifyScroller::ScrollPrev() {
    const int n = static_cast<int>(_arrayOfElements.size());
    if (n == 0) return;
    isButtonScroll = true;
    // C++ keeps the sign in a remainder, so n is added before the second modulo: from 0 in a list
    // of 5, -1 becomes 4.
    currentElementNum = ((currentElementNum - 1) % n + n) % n;
    SnapToElement(currentElementNum);
    if (OnlyOnClick) SwitchCategoryOf(currentElementNum);
}

// Wraps in both directions: with 5 elements, 7 means 2 and -1 means 4. Unlike the next and
// previous steps it never switches the category.
void UIMagnifyScroller::ScrollToElement(int element) {
    const int n = static_cast<int>(_arrayOfElements.size());
    if (n == 0) return;
    isButtonScroll = true;
    currentElementNum = (element % n + n) % n;
    SnapToElement(currentElementNum);
}

// MYCARS has a fixed number and is not searched for. Other categories are looked up among the
// buttons, and one that is not found gives 0, the same as the first element.
int UIMagnifyScroller::GetCategoryNumberForGarage(VehicleCategory vc) const {
    if (vc == VehicleCategory::MYCARS) return 13;
    for (size_t i = 0; i < _arrayOfElements.size(); ++i)
        if (auto* e = _arrayOfElements[i].get())
            if (auto* b = e->GetComponent<CategoryButton>(); b && b->CarCategory == vc) return static_cast<int>(i);
    return 0;
}

// ---- category buttons --------------------------------------------------------------------------

void CategoryButton::Awake() { CarCategory = EnumHelper::ToEnum(std::string_view(category), VehicleCategory::MUSCLE); }

void CategoryButton::Start() {
    if (!_catButton) _catButton = GetComponent<km::Toggle>();
    if (!_text) _text = GetComponentInChildren<km::UiText>(true);
    if (auto* t = _text.get()) t->SetText(km::Localization::Get("Garage.Category." + std::string(EnumHelper::NameOf(CarCategory))));
    // Only while the garage has had no category before does the button set itself from the saved
    // one; later changes come through the event.
    if (auto* g = BaseGarage::_inst.get(); g && g->previousCategory.empty())
        SetCategory(EnumHelper::ToEnum(std::string_view(VGC::CurrentCarCategory.get()), VehicleCategory::MUSCLE));
}

void CategoryButton::OnEnable() {
    // Paired with OnDisable(), so a disabled button is not called by the event; a token of 0 means
    // there is no subscription.
    token_ = BaseGarage::OnSetCategoryForFirstTime.Add(this, [this](VehicleCategory c) { SetCategory(c); });
}

void CategoryButton::OnDisable() {
    if (token_) BaseGarage::OnSetCategoryForFirstTime.Remove(token_);
    token_ = 0;
}

void CategoryButton::SetCategory(VehicleCategory vehicleCategory) {
    if (!_catButton) _catButton = GetComponent<km::Toggle>();
    auto* t = _catButton.get();
    if (!t) return;
    // Set silently, because the change comes from the garage: a notification would run the
    // listener and call SetCarCategory() again.
    t->SetIsOnWithoutNotify(vehicleCategory == CarCategory);
    // Added once, however often the category is set; a second listener would switch the garage
    // twice per tap.
    if (!listener_) listener_ = t->onValueChanged.AddListener(this, [this](bool on) { SelectCategoryToggle(on); });
    CategorySetUI();
}

void CategoryButton::SelectCategoryToggle(bool flag) {
    // When the choice moves, the button going off only recolours itself and the one coming on
    // switches the garage.
    if (flag) {
        if (auto* g = BaseGarage::_inst.get()) g->SetCarCategory(std::string(EnumHelper::NameOf(CarCategory)), 0.f, false);
    }
    CategorySetUI();
}

void CategoryButton::SelectCategory() {
    // Turning the toggle on already reaches the garage through its listener, so returning here
    // avoids a second switch. A toggle that is on would not report a change, so the garage is
    // called directly below.
    if (auto* t = _catButton.get(); t && !t->isOn) {
        t->SetIsOn(true);   // the toggle's listener switches the garage
        return;
    }
    if (auto* g = BaseGarage::_inst.get()) g->SetCarCategory(std::string(EnumHelper::NameOf(CarCategory)), 0.f, false);
    CategorySetUI();
}

void CategoryButton::CategorySetUI() {
    auto* t = _catButton.get();
    if (!t) return;
    const km::Color c = ParseColor(t->isOn ? SelectedTextColor : OriginalColor);
    if (auto* l = _text.get()) l->color = c;
    if (auto* i = iconImage.get()) i->color = c;
}

// Both names are built from the category's: for one named SUV the object becomes SUVButton and the
// picture CategoryLabels/SUV_Text.
void CategoryButton::SetButtonImages() {
    const std::string name(EnumHelper::NameOf(CarCategory));
    gameObject()->name = name + "Button";
    if (auto* i = GetComponentInChildren<km::Image>(true)) i->SetSprite("CategoryLabels/" + name + "_Text");
}

// ---- car tiles ---------------------------------------------------------------------------------

void CarButton::ToggleSelection(bool isActive) {
    if (auto* u = UnSelectedImg.get()) u->SetActive(!isActive);
    if (auto* s = SelectedImg.get()) s->SetActive(isActive);
}

void CarButton::SelectCar(bool flag) {
    // A tile being switched off reports nothing, so the garage hears only of the newly chosen one.
    if (!flag) return;
    if (auto* g = BaseGarage::_inst.get()) g->SelectTile(CarNumber);
}

// ---- the car strip -----------------------------------------------------------------------------

void GarageCarScrollController::Start() { Init(); }

void GarageCarScrollController::Init() {
    SpawnCarButton();
    if (auto* s = CarNameScroller.get()) s->SetActive(true);
}

// Rebuilds the strip from nothing. The old tiles are destroyed at once, as the scroller collects
// children later in this same call and must not pick up tiles on their way out.
void GarageCarScrollController::SpawnCarButton() {
    for (auto& b : AllCarButtons)
        if (auto* p = b.get()) km::DestroyImmediate(p->gameObject());
    AllCarButtons.clear();
    auto* g = BaseGarage::_inst.get();
    if (!g || CarPrefab.empty() || !tagrgetTransform) return;
    for (size_t i = 0; i < g->LocalGarageOrder.size(); ++i) {
        const CarRecord& car = g->LocalGarageOrder[i];
        // An empty record gets no tile, but the numbering of the others still counts it.
        if (!car) continue;
        km::Object* tile = km::InstantiatePrefab(CarPrefab, &tagrgetTransform->transform());
        if (!tile) return;
        tile->name = "Tile" + std::to_string(i);
        auto* b = tile->GetComponent<CarButton>();
        if (!b) continue;
        // The place in LocalGarageOrder, which SelectTile() receives and Update() uses to find the
        // car again.
        b->CarNumber = static_cast<int>(i);
        AllCarButtons.push_back(b);
        // Either source is enough: the player's own unlocks or the car's record.
        const bool owned = VGC::IsCarUnlocked(car->_CarName) || car->_IsCarUnlocked;
        if (auto* u = b->CarUnlocked.get()) u->SetActive(owned);
        // The bundled picture until the car's own is drawn (one a frame, from Update).
        if (auto* img = b->CarImg.get()) img->SetSprite("world/cars/pictures/" + car->_CarName + ".png");
        b->ToggleSelection(false);
    }
    // Starts the drawing pass over for the new tiles. Collect() has to run before AfterBuild(),
    // whose snapping measures the scroller's first element.
    nextPicture_ = 0;
    if (auto* s = scroller.get()) s->Collect();
    AfterBuild();
}

// Only rewinds the pass; Update() then goes over the tiles again from the first one.
void GarageCarScrollController::RefreshPictures() { nextPicture_ = 0; }

void GarageCarScrollController::Update() {
    // The car as the player has made it, one tile a frame so the strip never stalls a frame for
    // long; a look drawn before comes from the pictures kept for the run at once.
    auto* g = BaseGarage::_inst.get();
    if (!g) return;
    while (nextPicture_ < AllCarButtons.size()) {
        // The index moves on before any check, so a tile that has to be skipped is not tried again
        // on the next frame. After the last tile the loop has nothing to do until a rewind.
        CarButton* button = AllCarButtons[nextPicture_++].get();
        // The number is checked against the list again because the garage can rebuild
        // LocalGarageOrder while the old tiles are still there.
        if (!button || !button->CarImg || button->CarNumber < 0 ||
            button->CarNumber >= static_cast<int>(g->LocalGarageOrder.size()))
            continue;
        const CarRecord& car = g->LocalGarageOrder[static_cast<size_t>(button->CarNumber)];
        if (!car) continue;
        // A changed counter tells a new drawing from a kept picture. Twelve kept pictures are all
        // set in one frame, while twelve new ones take twelve frames.
        const int before = garage::CarTilePictures::drawn();
        // Without a picture the tile keeps the bundled one.
        if (auto picture = garage::CarTilePictures::PictureOf(car->_CarName)) button->CarImg->SetSprite(picture);
        if (garage::CarTilePictures::drawn() != before) break;   // one new drawing a frame
    }
}

void GarageCarScrollController::AfterBuild() {
    SetScrollPosition();
    // During the first-time steps no tile is highlighted. FTUESelection() snaps only in state 1,
    // so in state 0 the strip stays at its start.
    if (VGC::FTUE_5_0_Garage.get() && VGC::Garage_FTUE_State.get() <= 1) FTUESelection();
    else SetSelectedCar();
}

void GarageCarScrollController::SetSelectedCar() {
    ResetSelection();
    const int i = VGC::Last_Current_Index.get();
    // An index outside the strip highlights nothing; a negative one also sends the scroller to
    // element 0.
    if (i >= 0 && i < static_cast<int>(AllCarButtons.size()))
        if (auto* b = AllCarButtons[static_cast<size_t>(i)].get()) b->ToggleSelection(true);
    if (auto* s = scroller.get()) {
        s->currentElementNum = std::max(0, i);
        s->SnapToElement(std::max(0, i));
    }
}

void GarageCarScrollController::ResetSelection() {
    for (auto& b : AllCarButtons)
        if (auto* p = b.get()) p->ToggleSelection(false);
}

void GarageCarScrollController::FTUESelection() {
    // Element 2 is the third tile, as the elements count from 0.
    if (VGC::FTUE_5_0_Garage.get() && VGC::Garage_FTUE_State.get() == 1)
        if (auto* s = scroller.get()) s->SnapToElement(2);
}

void GarageCarScrollController::SetScrollPosition() {
    if (auto* r = carScrollRect.get()) r->SetHorizontalNormalizedPosition(0.f);
}

// Updates one tile in place, so an unlock needs no rebuild of the strip and keeps its scroll
// position.
void GarageCarScrollController::ShowUnlocked(int index) {
    if (index < 0 || index >= static_cast<int>(AllCarButtons.size())) return;
    if (auto* b = AllCarButtons[static_cast<size_t>(index)].get())
        if (auto* u = b->CarUnlocked.get()) u->SetActive(true);
}
