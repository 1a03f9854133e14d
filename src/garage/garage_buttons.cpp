/*
 * Gives menu garage buttons a random car picture and a new-car badge, shows or hides customisation
 * badges, and passes back presses to the garage. Pictures come from one numbered table shared by
 * both kinds of picture button. The new-car badge is settled in Start and checked again on later
 * enables, while a customisation badge asks the game state whether its kind is still to be shown.
 */
#include "garage/garage_buttons.hpp"

#include <algorithm>
#include <random>

#include "content/packs/car_holders.hpp"
#include "garage/base_garage.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "state/game_constants.hpp"
#include "engine/core/random.hpp"

KM_COMPONENT(GarageButtons) {
    t.Field("cars", &GarageButtons::cars);
    t.Field("carImage", &GarageButtons::carImage);
    t.Method("HideBlips", &GarageButtons::HideBlips);
}
KM_COMPONENT(GarageButton) { t.Field("_carImage", &GarageButton::_carImage); }
// The scene's "garageBlipType" fills the plain number blipType; Awake turns it into the enum
// member of that name.
KM_COMPONENT(GarageBlipCustomisation) { t.Field("garageBlipType", &GarageBlipCustomisation::blipType); }
KM_COMPONENT(BackButton) { t.Field("_button", &BackButton::_button); }
KM_COMPONENT(BackButtonFunction) {}
KM_COMPONENT(GarageBackButtonFunction) { t.Base<BackButtonFunction>(); }

namespace {
// Both ends are included, so Draw(1, 5) can return 5.
int Draw(int from, int to) {
    std::mt19937& rng = km::Random::Engine();
    return std::uniform_int_distribution<int>(from, to)(rng);
}
}  // namespace

// The menu pictures: the car pictures of the first cars of the catalogue, numbered from 1.
std::string GarageButtons::GetSpriteFromResources(const std::string& name) {
    static const char* kPictures[] = {"Mini_Cooper", "Bmw m3", "Audi R8", "Ford Mustang 1969", "Lambo_Hurracan",
                                      "Ferrari 458", "Range_Rover", "JeepWranglerRubicon", "Nissan_GTR", "Cadillac Eldorado"};
    int n = 1;
    // std::stoi throws on text without a leading number or on one too large for an int; both fall
    // back to picture 1.
    try {
        n = std::stoi(name);
    } catch (...) {
        n = 1;
    }
    // Keeps n - 1 inside the ten entries: "0" becomes 1 and "25" becomes 10. Change the limit
    // together with the table.
    n = std::clamp(n, 1, 10);
    return "world/cars/pictures/" + std::string(kPictures[n - 1]) + ".png";
}

void GarageButtons::Start() {
    if (auto* img = carImage.get()) img->SetSprite(GetSpriteFromResources(std::to_string(Draw(1, 5))));
    // The button may sit on this object or on its parent; a missing parent or button is passed
    // over.
    for (km::Object* o : {gameObject(), gameObject()->transform().parent() ? gameObject()->transform().parent()->gameObject() : nullptr})
        if (auto* b = o ? o->GetComponent<km::Button>() : nullptr) b->colors.pressedColor = km::Color::White();
    // OnEnable does nothing until this is set, which leaves the first badge to Start.
    started_ = true;
    Badge();
}

void GarageButtons::OnEnable() {
    if (started_) Badge();
}

void GarageButtons::Badge() {
    // The older unlock table still has a say in the new-car badge: no badge once the latest unlocked
    // car it reports is past number 30.
    const CarAndLevelUnlockManager* unlocks = CarAndLevelUnlockManager::instance.get();
    // Car 30 still allows the badge and 31 hides it; with no unlock manager the flag alone
    // decides.
    if (!GameConstants::ShowNewxCarBlip.get() || (unlocks && unlocks->GetLatestUnlockedCar2() > 30)) {
        HideBlips();
        return;
    }
    // One badge per button; otherwise each enable would add another on top.
    if (SpawnerBlip) return;
    km::Object* blip = km::CreateObject("SpawnerBlip", gameObject());
    // On the button's top corner, as every badge sits, so it never covers the label.
    auto* r = blip->AddComponent<km::RectTransform>();
    // Both anchors on one point make sizeDelta the actual size: 48 units, drawn at about 19.8
    // after the scale below.
    r->anchorMin = r->anchorMax = {1.f, 1.f};
    r->sizeDelta = {48.f, 48.f};
    r->anchoredPosition = {-10.f, -10.f};
    blip->transform().SetLocalScale({0.4125f, 0.4125f, 0.f});
    auto* img = blip->AddComponent<km::Image>();
    NewCarSprite = "prefabs/hud/icons/pip_red.png";
    img->SetSprite(NewCarSprite);
    SpawnerBlip = blip;
}

void GarageButtons::HideBlips() {
    if (auto* b = SpawnerBlip.get()) b->SetActive(false);
}

void GarageButton::Start() {
    if (auto* img = _carImage.get()) img->SetSprite(GarageButtons::GetSpriteFromResources(std::to_string(Draw(1, 10))));
}

// A number outside 0 to 4 is pulled to the nearest end before the cast, so the enum gets a value
// in that range.
void GarageBlipCustomisation::Awake() { garageBlipType = static_cast<GarageBlipType>(std::clamp(blipType, 0, 4)); }

void GarageBlipCustomisation::Start() { ShowGOIfPossible(garageBlipType); }
void GarageBlipCustomisation::OnEnable() { ShowGOIfPossible(garageBlipType); }

void GarageBlipCustomisation::ShowGOIfPossible(GarageBlipType kind) {
    // Lets a caller announce one kind to several badges, with only those of that kind responding.
    if (kind != garageBlipType) return;
    const bool show = VrelGameConstants::GarageBlipForShow(kind);
    if (gameObject()->activeSelf() != show) gameObject()->SetActive(show);
}

void BackButton::Start() {
    if (!BaseGarage::_inst) return;
    _button = GetComponent<km::Button>();
    if (auto* b = _button.get()) b->onClick.AddListener(this, [] {
        // The garage is looked up again at the press, so one that is gone by then is skipped.
        if (auto* g = BaseGarage::_inst.get()) g->BackButtonPressed();
    });
}
