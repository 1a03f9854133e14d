#pragma once
// The customisation component of a car model: which options the model offers, the player's
// choices and unlocks for that car (kept in the preferences store under the car's name), the
// queries the option buttons and price widgets ask, previews and stored applies on the model,
// and unlocking by coins (one checked wallet spend) or rewarded videos (counted per option).
// The model changes themselves are the world kit's (world/cars/car_look.hpp), which every screen
// that shows a car also reaches through BuildCarModel.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "content/customisation_pricing.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"
#include "state/price_options.hpp"
#include "world/cars/car_look.hpp"

namespace km { class Texture; }

// Member names of the option kinds, as keys and analytics spell them ("COLORS" ... "POLICE_DECAL").
std::string OptionName(CustomiseOptions option);
// The same in lower case ("colors", "decals", ...), the analytics form.
std::string OptionWord(CustomiseOptions option);
// Every kind, in the screen's order: colours, decals, rims, spoilers, neon, police decal.
inline constexpr CustomiseOptions kOptionKinds[] = {CustomiseOptions::COLORS,   CustomiseOptions::DECALS,
                                                    CustomiseOptions::RIMS,     CustomiseOptions::SPOILERS,
                                                    CustomiseOptions::NEONS,    CustomiseOptions::POLICE_DECAL};

// What the car component asks of the customisation screen; the screen installs these while it
// exists, and with none installed nothing happens.
struct CustomisationScreenHooks {
    std::function<void()> showCustomiseOptions;
    std::function<void()> showNeonSpectrumPanel;
    std::function<void()> showNeonSpectrumPurchasePopup;
    std::function<void()> policeCarModApplied;
    std::function<void()> hidePricingPanel;
    // Puts a palette's selection back to the stored option (a video that could not be shown).
    std::function<void(CustomiseOptions, int)> setPaletteSelection;
};

class CarCustomisation : public km::Component {
public:
    static inline CustomisationScreenHooks screen;
    static inline km::Ref<CarCustomisation> instance;   // the car model whose scene started last
    static constexpr int ColorSpectrumIndex = world::kColorSpectrumIndex;
    static constexpr int NeonSpectrumIndex = world::kNeonSpectrumIndex;

    int _modes = 0;          // CustomiseOptions flags the model offers
    CarRecord thisCar;       // the catalogue record, or none
    std::string _carName;    // key prefix of every choice
    float _rimScale = 1.f;
    int _currentRimNumber = -1, _currentSpoilerNumber = -1;
    // The finish the screen shows the colours in; a colour chosen while it is set is stored with it.
    CarPaintFinish::Type selectedFinish = CarPaintFinish::Type::GLOSSY;

    km::Event<> colorSpectrumUnlockedEvent, ColorSelected, DecalSelected, RimSelected, SpoilerSelected,
        neonSpectrumUnlockedEvent, NeonSelected, VideoCountUpdated;

    void Start() override;
    void OnDestroy() override;

    // --- stored choices (each write saves) ---
    int colorNumber() const;
    void SetColorNumber(int n);          // also switches the paint mode to COLOR
    int decalNumber() const;
    void SetDecalNumber(int n);          // also switches the paint mode to DECAL
    int rimNumber() const;
    void SetRimNumber(int n);
    int spoilerNumber() const;
    void SetSpoilerNumber(int n);
    int neonNumber() const;
    void SetNeonNumber(int n);
    int policeDecalNumber() const;
    void SetPoliceDecalNumber(int n);
    CarPaintFinish::Type paintFinish() const;
    void SetPaintFinish(CarPaintFinish::Type f);
    km::Color spoilerColor() const;      // red when none is stored
    void SetStoredSpoilerColor(const km::Color& c);
    world::CarPaintMode currentPaintMode();   // a decal-only car first stores DECAL
    void SetCurrentPaintMode(world::CarPaintMode mode);
    km::Color spectrumColor() const;
    km::Color neonSpectrumColor() const;

    // --- queries ---
    bool isOptionUnlocked(int number, CustomiseOptions option) const;
    bool isColorOptionUnlocked(int number, CarPaintFinish::Type finish) const;
    // Videos still to watch for the option; `defaultValue` (its video price) when none was counted.
    int GetVideoCountRequired(CustomiseOptions option, int number, int defaultValue) const;
    std::vector<CustomOptionPricing> GetColorOptionPricing(CarPaintFinish::Type finish) const;
    std::vector<CustomOptionPricing> GetCustomOptionPricings(CustomiseOptions option) const;
    // The price of one option (colours in the given finish); zero when the car has none.
    CustomOptionPricing PriceOf(CustomiseOptions option, int number,
                                CarPaintFinish::Type finish = CarPaintFinish::Type::GLOSSY) const;
    int OptionCount(CustomiseOptions option) const;   // buttons the kind's row shows
    km::Color PaletteColor(int number) const;
    std::shared_ptr<km::Texture> GetDecalIcon(int number) const;   // none out of range
    km::Color GetNeonLight(int number) const;
    bool isAnyCustomisationApplied() const;
    bool Offers(CustomiseOptions option) const { return (_modes & static_cast<int>(option)) != 0; }
    void SetThisCarDataIfPossible();

    // --- the model ---
    void SetColorMaterial(int colorNumber);
    void SetDecalMaterial(int number);
    void ResetDecalMaterials();
    // Paints the spectrum colour; stores colour 4 (and the colour) only while it is unlocked.
    void ColorChangeInSpectrum(const km::Color& c);
    void SetRims(int number);
    void SetSpoiler(int number);
    void SetSpoilerColor(const km::Color& c);
    void SetNeonLights(int number);
    // The picked spectrum neon; stored as neon 4 only while that neon is unlocked.
    void SetNeonLightFromSpectrum(const km::Color& c, bool isReset);
    void SetPoliceDecal(bool on);
    // Shows the colours in another finish (a preview until a colour is chosen in it).
    void PreviewFinish(CarPaintFinish::Type finish);

    // Taps on the screen's palettes: show option n; store and announce it only when unlocked.
    void ColorOptionClicked(int n);
    void DecalOptionClicked(int n);
    void RimOptionClicked(int n);
    void SpoilerOptionClicked(int n);
    void NeonOptionClicked(int n);
    void PoliceDecalOptionClicked(int n);
    void NeonOptionClickedForNeonSpectrum();

    // Puts the stored choices back on the model (drops every preview).
    void ApplyCustomOptions();
    void ResetPreview() { ApplyCustomOptions(); }

    // --- unlocking ---
    void UnlockOption(int number, CustomiseOptions option, PriceOptions priceOp, int priceVal,
                      CarPaintFinish::Type finish, bool triggerEvent);
    // One checked spend of the option's coin price; true when it was bought. Without the coins
    // the not-enough-coins pop-up opens and nothing changes.
    bool SpendCoinsToSetOption(int number, CustomiseOptions option);
    // Asks for one rewarded video toward the option; only this request's reward counts.
    void WatchVideoToSetOption(int number, CustomiseOptions option);
    // Counts one watched video; true when the option is now (or already was) free of videos.
    bool UnlockOptionByAds(int number, CustomiseOptions option);
    static std::string GetAdplacement(CustomiseOptions option);
    void Unlock_Event(PriceOptions priceType, CustomiseOptions option, int optionNo, int priceVal);
    // Applies and stores a newly unlocked option and announces it.
    void SetUnlockedOption(int number, CustomiseOptions option);
    void CarSelectAnalyticsEvent();

    km::Object* model() { return gameObject(); }

private:
    std::string UnlockKey(int number, CustomiseOptions option) const;
    std::string VideoKey(int number, CustomiseOptions option) const;
    std::string RecordName() const { return thisCar ? thisCar->_CarName : _carName; }
    bool InGarage() const;
    void Announce(CustomiseOptions option);
};
