/*
 * Keeps a car's customisation choices in the preferences and shows them on its model. Tapping a
 * colour, decal, rim, spoiler or palette neon changes the model at once, but the choice is stored
 * only if the option is unlocked; otherwise it is a preview. Paying with coins or videos sets the
 * unlock flag, after which SetUnlockedOption shows, stores and announces the option. Colours are
 * painted and priced in selectedFinish, so it has to be right beforehand. The stored choices are
 * keyed by _carName, which Start fills in when it is empty.
 */
#include "customisation/car_customisation.hpp"

#include <algorithm>
#include <cctype>

#include "content/car_dynamic_data.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/texture.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/enum_helper.hpp"
#include "state/prefs_codec.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/vrel_ad_helper.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"

namespace keys = world::carlook_keys;
using Finish = CarPaintFinish::Type;

// These words are part of the stored keys built by UnlockKey and VideoKey; changing one would cut
// players off from unlocks and video counts already saved. Values without a case give "NONE".
std::string OptionName(CustomiseOptions option) {
    switch (option) {
    case CustomiseOptions::COLORS: return "COLORS";
    case CustomiseOptions::DECALS: return "DECALS";
    case CustomiseOptions::RIMS: return "RIMS";
    case CustomiseOptions::SPOILERS: return "SPOILERS";
    case CustomiseOptions::NEONS: return "NEONS";
    case CustomiseOptions::POLICE_DECAL: return "POLICE_DECAL";
    default: return "NONE";
    }
}

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The setters call this after writing, so a choice survives the game being closed straight
// afterwards.
void Flush() { km::Prefs::Save(); }

}  // namespace

// The analytics form of the name: RIMS becomes "rims", from which labels such as "rims_no" are
// made.
std::string OptionWord(CustomiseOptions option) { return Lower(OptionName(option)); }

// --- lifecycle -----------------------------------------------------------------------------------

void CarCustomisation::Start() {
    instance = this;
    auto* parts = GetComponent<world::CarModelParts>();
    // A name that is already set is kept, and then neither it nor thisCar is looked up here.
    if (parts && _carName.empty()) {
        if (auto& cat = CarDynamicData::carDynamicData)
            for (const auto& rec : cat->SortedDynamicCars)
                if (rec && rec->_CarName == parts->carName) {
                    thisCar = rec;
                    _carName = rec->_CarName;
                    break;
                }
        if (_carName.empty()) _carName = parts->carName;   // a model the catalogue does not list
    }
    if (screen.showCustomiseOptions) screen.showCustomiseOptions();
    // Without option modes or model parts there is nothing to restore, and the model keeps the
    // look it was built with.
    if (_modes != 0 && parts) ApplyCustomOptions();
}

void CarCustomisation::OnDestroy() {
    // A car started later may already hold the instance, so only the current holder clears it.
    if (instance.get() == this) instance = nullptr;
}

// Matches by the model's name and, unlike Start, also takes the option modes from the record. It
// leaves _carName alone, and changes nothing when no record matches.
void CarCustomisation::SetThisCarDataIfPossible() {
    auto* parts = GetComponent<world::CarModelParts>();
    if (!parts || !CarDynamicData::carDynamicData) return;
    for (const auto& rec : CarDynamicData::carDynamicData->SortedDynamicCars)
        if (rec && rec->_CarName == parts->carName) {
            thisCar = rec;
            _modes = static_cast<int>(rec->_CustomiseOption);
            return;
        }
}

// --- stored choices ------------------------------------------------------------------------------

int CarCustomisation::colorNumber() const { return PrefsPassThrough::getInt(keys::ColorNumber(_carName), 0); }
// Storing a colour also makes COLOR the paint mode, as storing a decal makes it DECAL. The same
// number goes under two keys, and both must be written together to agree.
void CarCustomisation::SetColorNumber(int n) {
    SetCurrentPaintMode(world::CarPaintMode::COLOR);
    PrefsPassThrough::setInt(keys::ColorNumber(_carName), n);
    PrefsPassThrough::setInt(keys::CurrentColorOf(_carName), n);
    Flush();
}
// For decals, rims, spoilers, neons and the police decal -1 means none; colours have no such state
// and fall back to 0.
int CarCustomisation::decalNumber() const { return PrefsPassThrough::getInt(keys::DecalNumber(_carName), -1); }
// Only the preferences change here. Callers put the decal on the model themselves, through
// SetDecalMaterial.
void CarCustomisation::SetDecalNumber(int n) {
    PrefsPassThrough::setInt(keys::PaintMode(_carName), static_cast<int>(world::CarPaintMode::DECAL));
    PrefsPassThrough::setInt(keys::DecalNumber(_carName), n);
    Flush();
}
int CarCustomisation::rimNumber() const { return PrefsPassThrough::getInt(keys::RimNumber(_carName), -1); }
void CarCustomisation::SetRimNumber(int n) {
    PrefsPassThrough::setInt(keys::RimNumber(_carName), n);
    Flush();
}
int CarCustomisation::spoilerNumber() const { return PrefsPassThrough::getInt(keys::SpoilerNumber(_carName), -1); }
void CarCustomisation::SetSpoilerNumber(int n) {
    PrefsPassThrough::setInt(keys::SpoilerNumber(_carName), n);
    Flush();
}
int CarCustomisation::neonNumber() const { return PrefsPassThrough::getInt(keys::NeonNumber(_carName), -1); }
void CarCustomisation::SetNeonNumber(int n) {
    PrefsPassThrough::setInt(keys::NeonNumber(_carName), n);
    Flush();
}
int CarCustomisation::policeDecalNumber() const {
    return PrefsPassThrough::getInt(keys::PoliceDecalNumber(_carName), -1);
}
void CarCustomisation::SetPoliceDecalNumber(int n) {
    PrefsPassThrough::setInt(keys::PoliceDecalNumber(_carName), n);
    Flush();
}
// Finish and spectrum colours are read through the same function ApplyCustomOptions uses, so both
// see the same defaults for values never stored.
Finish CarCustomisation::paintFinish() const { return world::ReadStoredLook(_carName).finish; }
void CarCustomisation::SetPaintFinish(Finish f) {
    PrefsPassThrough::setInt(keys::PaintFinish(_carName), static_cast<int>(f));
    Flush();
}
// Red is the answer until a spoiler colour has been stored.
km::Color CarCustomisation::spoilerColor() const {
    return PrefsCodec::GetColor(keys::SpoilerColor(_carName), km::Color{1, 0, 0, 1});
}
void CarCustomisation::SetStoredSpoilerColor(const km::Color& c) {
    PrefsCodec::SetColor(keys::SpoilerColor(_carName), c);
    Flush();
}
km::Color CarCustomisation::spectrumColor() const { return world::ReadStoredLook(_carName).spectrumColor; }
km::Color CarCustomisation::neonSpectrumColor() const { return world::ReadStoredLook(_carName).neonSpectrumColor; }

// Not a plain read: for a car that offers decals but no colours and has no stored mode yet, the
// first call stores DECAL. A car offering both starts in COLOR.
world::CarPaintMode CarCustomisation::currentPaintMode() {
    const std::string key = keys::PaintMode(_carName);
    if (!PrefsPassThrough::hasKey(key) && Offers(CustomiseOptions::DECALS) && !Offers(CustomiseOptions::COLORS)) {
        PrefsPassThrough::setInt(key, static_cast<int>(world::CarPaintMode::DECAL));
        Flush();
    }
    // Only a stored 1 reads as DECAL; a missing key or another number reads as COLOR.
    return PrefsPassThrough::getInt(key, 0) == 1 ? world::CarPaintMode::DECAL : world::CarPaintMode::COLOR;
}

void CarCustomisation::SetCurrentPaintMode(world::CarPaintMode mode) {
    // The old mode has to be read before the new one is written below. Only the change from decal
    // to colour touches the model: the decal comes off and, if the car offers colours, the stored
    // one is painted.
    if (mode == world::CarPaintMode::COLOR && currentPaintMode() == world::CarPaintMode::DECAL) {
        ResetDecalMaterials();
        if (Offers(CustomiseOptions::COLORS)) SetColorMaterial(colorNumber());
    }
    PrefsPassThrough::setInt(keys::PaintMode(_carName), static_cast<int>(mode));
    Flush();
}

// --- queries -------------------------------------------------------------------------------------

std::string CarCustomisation::UnlockKey(int number, CustomiseOptions option) const {
    // Colours use a key pattern of their own. For a record named X, rim 2 gives "X_RIMS_2", and
    // VideoKey adds "_NoAdsWatched" to that form, so flag and count never share a key.
    if (option == CustomiseOptions::COLORS)
        return RecordName() + std::string(VrelGameConstants::KEY_ISCOLORUNLOCKED) + std::to_string(number);
    return RecordName() + "_" + OptionName(option) + "_" + std::to_string(number);
}

// The number kept under this key is the count of videos still to watch: UnlockOptionByAds starts
// it at the price and lowers it towards zero.
std::string CarCustomisation::VideoKey(int number, CustomiseOptions option) const {
    return RecordName() + "_" + OptionName(option) + "_" + std::to_string(number) + "_NoAdsWatched";
}

bool CarCustomisation::isOptionUnlocked(int number, CustomiseOptions option) const {
    if (option == CustomiseOptions::COLORS) {
        // Colour 0 counts as unlocked here whatever the finish; isColorOptionUnlocked is the
        // stricter test that takes the finish into account.
        if (number == 0) return true;
        // Either of two flags will do. UnlockOption writes only the second form, so the first has
        // to stay readable for unlocks stored under it.
        return PrefsCodec::GetBool("color_" + std::to_string(number) + "_unlocked_" + _carName) ||
               PrefsCodec::GetBool(UnlockKey(number, option));
    }
    return PrefsCodec::GetBool(UnlockKey(number, option));
}

// Colour 0 is free in GLOSSY only. The flags carry no finish, so once a colour number is unlocked
// it is unlocked in all finishes.
bool CarCustomisation::isColorOptionUnlocked(int number, Finish finish) const {
    if (number == 0 && finish == Finish::GLOSSY) return true;
    return PrefsCodec::GetBool("color_" + std::to_string(number) + "_unlocked_" + _carName) ||
           PrefsCodec::GetBool(UnlockKey(number, CustomiseOptions::COLORS));
}

int CarCustomisation::GetVideoCountRequired(CustomiseOptions option, int number, int defaultValue) const {
    // The code goes into the log line only and has no part in the result.
    const char* code = "z";
    switch (option) {
    case CustomiseOptions::COLORS: code = "co_gls"; break;
    case CustomiseOptions::DECALS: code = "de"; break;
    case CustomiseOptions::RIMS: code = "ri"; break;
    case CustomiseOptions::SPOILERS: code = "sp"; break;
    case CustomiseOptions::NEONS: code = "ne"; break;
    default: break;
    }
    km::Log::Info(std::string("Video COunt Customisation ") + code);
    // Gives the videos left for this option, or defaultValue while none has been counted.
    return PrefsPassThrough::getInt(VideoKey(number, option), defaultValue);
}

std::vector<CustomOptionPricing> CarCustomisation::GetColorOptionPricing(Finish finish) const {
    std::vector<CustomOptionPricing> out;
    if (!thisCar) return out;
    for (const FinishOptionPricing& c : thisCar->_ColorPricing) {
        const CustomOptionPricing* p = c.GetPricings(finish);
        // A colour without a price for this finish still gets a default entry, so that an index in
        // the list stays equal to the colour number.
        out.push_back(p ? *p : CustomOptionPricing());
    }
    return out;
}

// COLORS has no case here, because its prices depend on the finish and come from
// GetColorOptionPricing. It gets four default entries, as does a car without a record.
std::vector<CustomOptionPricing> CarCustomisation::GetCustomOptionPricings(CustomiseOptions option) const {
    if (thisCar) switch (option) {
        case CustomiseOptions::DECALS: return thisCar->_DecalsPricing;
        case CustomiseOptions::RIMS: return thisCar->_RimPricing;
        case CustomiseOptions::SPOILERS: return thisCar->_SpoilerPricing;
        case CustomiseOptions::NEONS: return thisCar->_NeonPricing;
        case CustomiseOptions::POLICE_DECAL: return thisCar->_PoliceDecalPricing;
        default: break;
        }
    return std::vector<CustomOptionPricing>(4);
}

CustomOptionPricing CarCustomisation::PriceOf(CustomiseOptions option, int number, Finish finish) const {
    const auto list = option == CustomiseOptions::COLORS ? GetColorOptionPricing(finish) : GetCustomOptionPricings(option);
    // A car priced for its four palette neons sells the spectrum neon at its last neon's price.
    if (option == CustomiseOptions::NEONS && number == NeonSpectrumIndex && number >= static_cast<int>(list.size()) &&
        !list.empty())
        return list.back();
    // A negative number or one past the list gives a default price, so callers need not check the
    // range first.
    if (number < 0 || number >= static_cast<int>(list.size())) return {};
    return list[size_t(number)];
}

// An option must exist on the model and also have a price to be offered: six rim designs with four
// prices make four. Neons and the police decal follow their own rules below.
int CarCustomisation::OptionCount(CustomiseOptions option) const {
    const auto* parts = GetComponent<world::CarModelParts>();
    int model = 0;
    switch (option) {
    case CustomiseOptions::COLORS: model = parts ? static_cast<int>(parts->paintMaterials.size()) : 0; break;
    case CustomiseOptions::DECALS: model = parts ? static_cast<int>(parts->decalMaterials.size()) : 0; break;
    case CustomiseOptions::RIMS: model = parts ? parts->rimDesigns : 0; break;
    case CustomiseOptions::SPOILERS: model = parts ? parts->spoilerDesigns : 0; break;
    case CustomiseOptions::NEONS: model = NeonSpectrumIndex + 1; break;
    case CustomiseOptions::POLICE_DECAL: return 1;   // a single item, priced or not
    default: return 0;
    }
    // Without a record there are no prices to count, so the model's number is capped at 5 for
    // colours and neons and at 4 for the others.
    if (!thisCar) return std::min(model, option == CustomiseOptions::COLORS || option == CustomiseOptions::NEONS ? 5 : 4);
    const int priced = option == CustomiseOptions::COLORS ? static_cast<int>(thisCar->_ColorPricing.size())
                                                           : static_cast<int>(GetCustomOptionPricings(option).size());
    // The spectrum neon follows the palette neons the car is priced for, whether or not it has a
    // price of its own.
    if (option == CustomiseOptions::NEONS) return priced > 0 ? std::min(priced, NeonSpectrumIndex) + 1 : 0;
    return std::min(model, priced);
}

km::Color CarCustomisation::PaletteColor(int number) const {
    // The spectrum slot has no palette entry; its colour is the player's stored one. Other numbers
    // outside the palette, or a car without a known model, give white.
    if (number == ColorSpectrumIndex) return spectrumColor();
    const auto* parts = GetComponent<world::CarModelParts>();
    const auto spec = parts ? world::CarModelFor(parts->carName) : std::nullopt;
    if (!spec || number < 0 || number >= static_cast<int>(spec->palette.size())) return km::Color::White();
    return spec->palette[size_t(number)];
}

std::shared_ptr<km::Texture> CarCustomisation::GetDecalIcon(int number) const {
    const auto* parts = GetComponent<world::CarModelParts>();
    // Null stands for no icon: no model parts, or a number outside the list.
    if (!parts || number < 0 || number >= static_cast<int>(parts->decalIcons.size())) return nullptr;
    return parts->decalIcons[size_t(number)];
}

km::Color CarCustomisation::GetNeonLight(int number) const {
    // As with the paint, the spectrum neon shows the stored colour and is tested before the
    // palette range.
    if (number == NeonSpectrumIndex) return neonSpectrumColor();
    const auto* parts = GetComponent<world::CarModelParts>();
    const auto spec = parts ? world::CarModelFor(parts->carName) : std::nullopt;
    if (!spec || number < 0 || number >= static_cast<int>(spec->neonPalette.size())) return km::Color::White();
    return spec->neonPalette[size_t(number)];
}

bool CarCustomisation::isAnyCustomisationApplied() const {
    // Colour 0 is the default paint, so only higher numbers count, while for the other options 0
    // is already a real choice.
    return colorNumber() > 0 || decalNumber() >= 0 || neonNumber() >= 0 || rimNumber() >= 0 || spoilerNumber() >= 0;
}

// --- the model -----------------------------------------------------------------------------------

void CarCustomisation::SetColorMaterial(int n) {
    // A negative colour is ignored; there is no unpainted state to go back to.
    if (n < 0) return;
    // Read only for the spectrum slot; for palette colours the value passed on is a default. The
    // finish below is the selected one, which may differ from the stored one during a preview.
    km::Color spectrum = n == ColorSpectrumIndex ? spectrumColor() : km::Color{};
    world::PaintColor(model(), n, selectedFinish, spectrum);
}

void CarCustomisation::ResetDecalMaterials() {
    km::Log::Info("CUSTOMISE --> Resetting decal materials to colors");
    // Index -1 asks for no decal.
    world::LayDecal(model(), -1);
}

void CarCustomisation::SetDecalMaterial(int n) {
    if (n < 0) {
        ResetDecalMaterials();
        if (Offers(CustomiseOptions::COLORS)) {
            // Taking a decal off brings back the stored paint, so the stored finish replaces any
            // finish that was only being previewed.
            selectedFinish = paintFinish();
            SetColorMaterial(colorNumber());
        }
        return;
    }
    world::LayDecal(model(), n);
}

void CarCustomisation::ColorChangeInSpectrum(const km::Color& c) {
    // Painted before the unlock test so that the player sees the colour under the finger, whether
    // or not the option is owned.
    world::PaintColor(model(), ColorSpectrumIndex, selectedFinish, c);
    // Looking at a locked spectrum colour never stores it; the stored paint comes back on close.
    if (!isColorOptionUnlocked(ColorSpectrumIndex, selectedFinish)) return;
    PrefsCodec::SetColor(keys::SpectrumColor(_carName), c);
    SetPaintFinish(selectedFinish);
    SetColorNumber(ColorSpectrumIndex);
}

void CarCustomisation::SetRims(int n) {
    world::FitRims(model(), n);
    // A negative number is passed to the model, but the last real rim stays remembered. SetSpoiler
    // treats its number the same way.
    if (n >= 0) _currentRimNumber = n;
}

void CarCustomisation::SetSpoiler(int n) {
    world::AttachSpoiler(model(), n);
    if (n >= 0) _currentSpoilerNumber = n;
}

void CarCustomisation::SetSpoilerColor(const km::Color& c) {
    const auto* parts = GetComponent<world::CarModelParts>();
    // When the spoiler already has this colour, the repaint, the log line and the preferences
    // write are all skipped, which matters when a colour control repeats the same value.
    if (parts && parts->spoilerMaterial && parts->spoilerMaterial->color() == c) return;
    km::Log::Info("Setting Spoiler Color " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    world::PaintSpoiler(model(), c);
    SetStoredSpoilerColor(c);
}

// The stored spectrum colour is passed along with any index, so a stored spectrum choice can be
// shown without a separate call.
void CarCustomisation::SetNeonLights(int n) { world::SetNeon(model(), n, neonSpectrumColor()); }

void CarCustomisation::SetNeonLightFromSpectrum(const km::Color& c, bool isReset) {
    // A reset clears the light on the model only; the stored neon number and colour are untouched.
    if (isReset) {
        world::SetNeon(model(), -1, c);
        return;
    }
    world::SetNeon(model(), NeonSpectrumIndex, c);
    if (!isOptionUnlocked(NeonSpectrumIndex, CustomiseOptions::NEONS)) return;   // a preview only
    PrefsCodec::SetColor(keys::NeonSpectrumColor(_carName), c);
    SetNeonNumber(NeonSpectrumIndex);
}

void CarCustomisation::SetPoliceDecal(bool on) { world::ShowPoliceDecal(model(), on); }

void CarCustomisation::PreviewFinish(Finish finish) {
    // Remembered even if nothing is repainted, because the next colour tap or price lookup uses
    // it.
    selectedFinish = finish;
    // A stored decal covers the paint, so a finish preview must not paint over it. In decal mode
    // with no decal chosen the colour is still repainted.
    if (currentPaintMode() == world::CarPaintMode::DECAL && decalNumber() >= 0) return;
    SetColorMaterial(colorNumber());
}

// --- taps ----------------------------------------------------------------------------------------

void CarCustomisation::ColorOptionClicked(int n) {
    if (n < 0) return;
    if (n == ColorSpectrumIndex) {
        // The spectrum colour shows the stored spectrum colour (or, locked, the strip's preview).
        ColorChangeInSpectrum(spectrumColor());
        if (isColorOptionUnlocked(n, selectedFinish)) ColorSelected.Raise();
        return;
    }
    // Tested in the selected finish, so colour 0 may be free in GLOSSY and locked in another
    // finish.
    const bool unlocked = isColorOptionUnlocked(n, selectedFinish);
    SetColorMaterial(n);
    // A locked colour stays on the model as a preview, with the preferences unchanged and no event
    // raised.
    if (!unlocked) return;
    SetPaintFinish(selectedFinish);
    SetColorNumber(n);
    ColorSelected.Raise();
}

void CarCustomisation::DecalOptionClicked(int n) {
    if (n < 0) return;
    const bool unlocked = isOptionUnlocked(n, CustomiseOptions::DECALS);
    // Shown before the unlock test for the same reason as a colour: a locked decal can be seen but
    // is not stored.
    SetDecalMaterial(n);
    if (!unlocked) return;
    SetDecalNumber(n);
    DecalSelected.Raise();
}

void CarCustomisation::RimOptionClicked(int n) {
    if (n < 0) return;
    const bool unlocked = isOptionUnlocked(n, CustomiseOptions::RIMS);
    // Fitted whether or not it is owned. The stored number still names the last owned choice, so
    // ApplyCustomOptions can bring that back after a preview.
    SetRims(n);
    if (!unlocked) return;
    RimSelected.Raise();
    SetRimNumber(n);
}

void CarCustomisation::SpoilerOptionClicked(int n) {
    if (n < 0) return;
    const bool unlocked = isOptionUnlocked(n, CustomiseOptions::SPOILERS);
    SetSpoiler(n);
    if (!unlocked) return;
    SpoilerSelected.Raise();
    SetSpoilerNumber(n);
}

void CarCustomisation::NeonOptionClicked(int n) {
    if (n < 0) return;
    // This slot has no fixed colour to apply, so the tap opens the colour panel;
    // SetNeonLightFromSpectrum does the showing and storing.
    if (n == NeonSpectrumIndex) {
        NeonOptionClickedForNeonSpectrum();
        return;
    }
    const bool unlocked = isOptionUnlocked(n, CustomiseOptions::NEONS);
    SetNeonLights(n);
    if (!unlocked) return;
    NeonSelected.Raise();
    SetNeonNumber(n);
}

void CarCustomisation::PoliceDecalOptionClicked(int n) {
    // Unlike the other options, a locked police decal has no preview: the tap does nothing.
    if (n < 0 || !isOptionUnlocked(n, CustomiseOptions::POLICE_DECAL)) return;
    // The police decal goes on and off with each tap of its unlocked option.
    const bool on = policeDecalNumber() < 0;
    // With item 0, a stored -1 becomes 0 and the decal appears; the next tap writes -1 and hides
    // it.
    SetPoliceDecalNumber(on ? n : -1);
    SetPoliceDecal(on);
    if (screen.policeCarModApplied) screen.policeCarModApplied();
}

void CarCustomisation::NeonOptionClickedForNeonSpectrum() {
    // Without a panel to pick a colour from, the purchase popup is not offered either.
    if (!screen.showNeonSpectrumPanel) return;
    screen.showNeonSpectrumPanel();
    if (!isOptionUnlocked(NeonSpectrumIndex, CustomiseOptions::NEONS) && screen.showNeonSpectrumPurchasePopup)
        screen.showNeonSpectrumPurchasePopup();
}

void CarCustomisation::ApplyCustomOptions() {
    // Set first so that later paints and price lookups start from the stored finish rather than a
    // leftover preview.
    selectedFinish = paintFinish();
    world::CarLook look = world::ReadStoredLook(_carName);
    // Replaces the mode that was read with the look, because currentPaintMode also settles the
    // default for a car with decals and no colours.
    look.paintMode = currentPaintMode();
    world::ApplyLook(model(), look, static_cast<CustomiseOptions>(_modes));
}

// --- unlocking -----------------------------------------------------------------------------------

bool CarCustomisation::InGarage() const {
    // The garage object answers when there is one. Otherwise a screen that supplied
    // showCustomiseOptions counts as the garage, and anything else as the level end.
    const auto& garage = VrelEventsManager::garage;
    return garage ? garage->IsOpen() : static_cast<bool>(screen.showCustomiseOptions);
}

// Sets the flag and reports it, but neither shows nor stores the option; callers follow with
// SetUnlockedOption. The finish parameter is unnamed because the unlock does not depend on it.
void CarCustomisation::UnlockOption(int number, CustomiseOptions option, PriceOptions priceOp, int priceVal, Finish,
                                    bool triggerEvent) {
    PrefsCodec::SetBool(UnlockKey(number, option), true);
    Flush();
    if (triggerEvent) Unlock_Event(priceOp, option, number, priceVal);
}

// Names the ad placement and doubles as the unlock type in video events. Options that cannot be
// had by video give an empty name.
std::string CarCustomisation::GetAdplacement(CustomiseOptions option) {
    switch (option) {
    case CustomiseOptions::COLORS: return "rv_colors";
    case CustomiseOptions::DECALS: return "rv_decals";
    case CustomiseOptions::RIMS: return "rv_rims";
    case CustomiseOptions::SPOILERS: return "rv_spoilers";
    case CustomiseOptions::NEONS: return "rv_neonlights";
    default: return "";
    }
}

void CarCustomisation::Unlock_Event(PriceOptions priceType, CustomiseOptions option, int optionNo, int priceVal) {
    const bool garage = InGarage();
    UnlockSummary u;
    u.source = garage ? "catalogue" : "levelend";
    u.itemType = OptionWord(option);
    u.itemName = RecordName();
    u.custLabel = OptionWord(option) + "_no";
    // Option numbers start at 0 in the code and at 1 in the events, so rim 0 is reported as 1.
    u.custNo = optionNo + 1;
    u.itemNo = thisCar ? thisCar->_CarNumbInGarage : 0;
    u.itemCategory = thisCar ? Lower(EnumHelper::NameOf(thisCar->_CarCategory)) : "";
    u.count = priceVal;
    // Paying with a currency reports two events, the unlock and the spending. A video unlock
    // spends nothing and reports only the first.
    if (priceType != PriceOptions::VIDEO) {
        const std::string currency = Lower(EnumHelper::NameOf(priceType));
        const std::string spent = Lower(VrelGameConstants::IsCurrencyBought(priceVal, priceType));
        u.unlockType = OptionWord(option) + "_" + currency + (garage ? "" : "_levelend");
        u.currency = currency;
        u.amountSpent = spent;
        VrelEventsManager::UnlockItemEvent(u);
        VrelEventsManager::SpendVirtualCurrency(OptionWord(option), currency, priceVal, spent, RecordName(),
                                                static_cast<int>(u.itemNo), optionNo + 1);
        return;
    }
    // A rim unlocked by video is reported as "rv_rims" in the garage and "rv_rims_levelend"
    // outside it.
    u.unlockType = GetAdplacement(option) + (garage ? "" : "_levelend");
    u.action = "video";
    VrelEventsManager::UnlockItemEvent(u);
}

void CarCustomisation::Announce(CustomiseOptions option) {
    switch (option) {
    case CustomiseOptions::COLORS: ColorSelected.Raise(); break;
    case CustomiseOptions::DECALS: DecalSelected.Raise(); break;
    case CustomiseOptions::RIMS: RimSelected.Raise(); break;
    case CustomiseOptions::SPOILERS: SpoilerSelected.Raise(); break;
    case CustomiseOptions::NEONS: NeonSelected.Raise(); break;
    default: break;
    }
}

// Expects the unlock flag to be set already: the spectrum colour and the police decal test it
// again on their way and would not be stored without it.
void CarCustomisation::SetUnlockedOption(int number, CustomiseOptions option) {
    if (screen.hidePricingPanel) screen.hidePricingPanel();
    switch (option) {
    case CustomiseOptions::COLORS:
        if (number == ColorSpectrumIndex) {
            // This call stores the colour, the finish and the number itself, so the three steps of
            // the other branch are not repeated.
            ColorChangeInSpectrum(spectrumColor());
        } else {
            SetColorMaterial(number);
            SetPaintFinish(selectedFinish);
            SetColorNumber(number);
        }
        break;
    case CustomiseOptions::DECALS:
        SetDecalMaterial(number);
        SetDecalNumber(number);
        break;
    case CustomiseOptions::RIMS:
        SetRims(number);
        SetRimNumber(number);
        break;
    case CustomiseOptions::SPOILERS:
        SetSpoiler(number);
        SetSpoilerNumber(number);
        break;
    case CustomiseOptions::NEONS:
        SetNeonLights(number);
        SetNeonNumber(number);
        break;
    case CustomiseOptions::POLICE_DECAL:
        SetPoliceDecalNumber(-1);   // the tap below turns it on
        PoliceDecalOptionClicked(number);
        // Returns past Announce, as the tap has already told the screen through
        // policeCarModApplied.
        return;
    default: return;
    }
    Announce(option);
}

bool CarCustomisation::SpendCoinsToSetOption(int number, CustomiseOptions option) {
    // The police decal is not sold through this path, so it is refused before any price is looked
    // up.
    if (option == CustomiseOptions::NONE || option == CustomiseOptions::POLICE_DECAL) return false;
    // Colours cost the price of the finish they are shown in.
    const int price = PriceOf(option, number, selectedFinish).Coins;
    // The price test comes first, so SpendCoins is never asked for zero or a negative sum. The
    // coins are gone once it succeeds, so the unlock has to follow directly.
    if (price > 0 && ScoreManager::SpendCoins(price)) {
        // The flag must be written before SetUnlockedOption, which for the spectrum colour stores
        // nothing while the option is locked.
        UnlockOption(number, option, PriceOptions::COINS, price, selectedFinish, true);
        SetUnlockedOption(number, option);
        return true;
    }
    VrelEventsManager::DisplayNotEnoughPopupEvent("COINS", OptionWord(option), "shown", RecordName(),
                                                  thisCar ? thisCar->_CarNumbInGarage : 0,
                                                  thisCar ? Lower(EnumHelper::NameOf(thisCar->_CarCategory)) : "",
                                                  OptionWord(option) + "_no", number + 1);
    NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(false, "car_customisation", [](bool) {});
    return false;
}

void CarCustomisation::WatchVideoToSetOption(int number, CustomiseOptions option) {
    static const char* buttons[] = {"color_video", "decal_video", "rim_video", "spoiler_video", "neon_video"};
    int b = -1;
    switch (option) {
    case CustomiseOptions::COLORS: b = 0; break;
    case CustomiseOptions::DECALS: b = 1; break;
    case CustomiseOptions::RIMS: b = 2; break;
    case CustomiseOptions::SPOILERS: b = 3; break;
    case CustomiseOptions::NEONS: b = 4; break;
    // Options without a video button leave before the tap is logged, so b is a valid index below.
    default: return;
    }
    AnalyticsHelper::LogEvent("screen_button_tap",
                              {"content_name", AnalyticsHelper::ToChapternameString(VrelGameConstants::ChapterName()),
                               "level", VrelGameConstants::lastPlayedLevel.get(), "button_name", buttons[b], "source",
                               InGarage() ? "catalog" : "levelend"});
    // Colour 0 in GLOSSY is free, so it is applied directly and no video is shown.
    if (option == CustomiseOptions::COLORS && number == 0 && selectedFinish == Finish::GLOSSY) {
        SetColorMaterial(0);
        SetColorNumber(0);
        return;
    }
    // The callback way ties the reward to this request's own video: a later video shown for
    // another screen never counts toward the option, and nothing runs once this car is gone.
    const std::string placement = GetAdplacement(option);
    VrelAdHelper::ShowRewardedVideo(
        [this, number, option](bool paid) {
            // An unfinished video changes nothing. A paid one lowers the count, and the option is
            // applied only when none remain.
            if (!paid || !UnlockOptionByAds(number, option)) return;
            SetUnlockedOption(number, option);
        },
        placement, this);
}

// Counts one watched video and returns true once the option is paid for. With a price of 3 and
// nothing stored, the calls leave 2, 1 and 0; the first two return false, and the third unlocks
// the option and returns true.
bool CarCustomisation::UnlockOptionByAds(int number, CustomiseOptions option) {
    const std::string key = VideoKey(number, option);
    km::Log::Info("Key " + key);
    const int videos = PriceOf(option, number, option == CustomiseOptions::COLORS ? selectedFinish : Finish::GLOSSY).VideoAds;
    // The stored count wins over the price, so a later price change does not affect an option
    // whose count has begun.
    int remaining = PrefsPassThrough::getInt(key, videos);
    // A count already at zero returns true without another write or event.
    if (remaining <= 0) return true;
    remaining -= 1;
    PrefsPassThrough::setInt(key, remaining);
    // Saved before anything is reported, so videos already watched still count after a restart.
    Flush();
    // Raised after the write, so a listener that reads the count gets the new one.
    VideoCountUpdated.Raise();
    const bool garage = InGarage();
    UnlockSummary u;
    u.source = garage ? "catalogue" : "levelend";
    u.unlockType = GetAdplacement(option) + (garage ? "" : "_levelend");
    u.itemType = OptionWord(option);
    u.itemName = RecordName();
    u.custLabel = OptionWord(option) + "_no";
    u.custNo = number + 1;
    u.itemNo = thisCar ? thisCar->_CarNumbInGarage : 0;
    u.itemCategory = thisCar ? Lower(EnumHelper::NameOf(thisCar->_CarCategory)) : "";
    // The event carries the videos watched so far: with a price of 3 and 2 remaining it is 1.
    u.count = videos - remaining;
    u.action = "video";
    // Each counted video is reported as an attempt; the last one is followed by the unlock event
    // from UnlockOption.
    VrelEventsManager::UnlockItemAttemptEvent(u);
    if (remaining > 0) return false;
    km::Log::Info("Unlocking by video_" + RecordName() + "_" + OptionName(option) + "_" + std::to_string(number));
    UnlockOption(number, option, PriceOptions::VIDEO, videos, selectedFinish, true);
    return true;
}

// Reports the stored choices, not a preview on the model. Numbers are raised by one, so no rims
// (-1) is sent as 0 and the first design as 1; options the car does not offer are left out.
void CarCustomisation::CarSelectAnalyticsEvent() {
    const bool decal = currentPaintMode() == world::CarPaintMode::DECAL;
    AnalyticsHelper::LogEvent("event_name", {"items", decal ? "decals" : "color", "color",
                                             static_cast<std::int64_t>((decal ? decalNumber() : colorNumber()) + 1)});
    if (Offers(CustomiseOptions::RIMS))
        AnalyticsHelper::LogEvent("event_name", {"items", "rims", "color", static_cast<std::int64_t>(rimNumber() + 1)});
    if (Offers(CustomiseOptions::SPOILERS))
        AnalyticsHelper::LogEvent("event_name", {"items", "spoilers", "color", static_cast<std::int64_t>(spoilerNumber() + 1)});
    if (Offers(CustomiseOptions::NEONS))
        AnalyticsHelper::LogEvent("event_name", {"items", "neons", "color", static_cast<std::int64_t>(neonNumber() + 1)});
}

KM_COMPONENT(CarCustomisation) {
    t.Field("_modes", &CarCustomisation::_modes);
    t.Field("_carName", &CarCustomisation::_carName);
    t.Field("_rimScale", &CarCustomisation::_rimScale);
    t.Method("ApplyCustomOptions", &CarCustomisation::ApplyCustomOptions);
    t.Method("ColorOptionClicked", &CarCustomisation::ColorOptionClicked);
    t.Method("DecalOptionClicked", &CarCustomisation::DecalOptionClicked);
    t.Method("RimOptionClicked", &CarCustomisation::RimOptionClicked);
    t.Method("SpoilerOptionClicked", &CarCustomisation::SpoilerOptionClicked);
    t.Method("NeonOptionClicked", &CarCustomisation::NeonOptionClicked);
    t.Method("PoliceDecalOptionClicked", &CarCustomisation::PoliceDecalOptionClicked);
}
