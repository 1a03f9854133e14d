#pragma once
// The garage's customisation screen. For the car on the turntable it shows one category per
// option kind the car offers; a category opens its palette (the option buttons with their locks
// and prices), previews the tapped option on the car, points the camera at the part and offers a
// reset. The spectrum colour and neon open their pickers, and the locked ones an unlock pop-up;
// the paint-finish panel picks the finish the colours are shown and sold in. The screen builds
// its controls in code when it wakes; it stores nothing itself: choosing, unlocking and storing
// are the car's CarCustomisation (CarCustomisation::instance).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "content/customisation_pricing.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/value.hpp"
#include "engine/ui/event_system.hpp"
#include "state/price_options.hpp"

namespace km {
class Button;
class CanvasGroup;
class Image;
class UiText;
class SegmentedControl;
class Texture;
}  // namespace km
class CarCustomisation;
class CoinBalance;

// --- the option buttons of a palette ------------------------------------------------------------

// One option of the open category: its look (swatch or icon), lock and price; a tap on a locked
// option opens the pricing panel over it (or, priced one video alone, starts that video).
class CustomOptionButton : public km::Component {
public:
    static inline int clickedIndex = -1;   // the last locked option tapped, of any kind
    static inline CarPaintFinish::Type _finishTypeOnClick = CarPaintFinish::Type::GLOSSY;

    CustomiseOptions kind = CustomiseOptions::COLORS;
    int _index = 0;
    bool _isLocked = false;
    km::Ref<km::Image> swatch;     // the colour or the icon
    km::Ref<km::Object> Locked;    // the lock badge with the price
    km::Ref<km::UiText> price;     // coins, or the videos still to watch
    km::Ref<km::UiText> number;    // the design's number, for rims and spoilers

    void OnEnable() override;
    void UpdateCustomOptionButton();
    void OnButtonClick();
    bool LockTest() const;
    CustomOptionPricing Price() const;
};

// --- the pricing panel ---------------------------------------------------------------------------

class PricingPanel : public km::Component {
public:
    static inline km::Ref<PricingPanel> instance;
    km::Ref<km::Button> CoinButton, VideoAdsButton;
    km::Ref<km::UiText> _coinButtonText, _videoAdButtonText;
    CustomOptionPricing Pricing;
    int _AdsRequired = 0;

    void Awake() override;
    void OnDestroy() override;
    bool IsShowing() const { return _isShowing; }
    void SetShowing(bool on);
    void SetupPricingPanel(CustomiseOptions kind, int number, km::Object* callingButton);
    void UpdatePricingPanel(CustomiseOptions kind, int number);
    void UpdateUI(CustomiseOptions kind, int number);
    void AlignPanel(km::Object* over);

private:
    bool _isShowing = false;
};

// --- paint-finish panel --------------------------------------------------------------------------

class CarPaintFinishOptionPanel : public km::Component {
public:
    static inline km::Ref<CarPaintFinishOptionPanel> Instance;
    km::Ref<km::Button> options[4];   // glossy, metallic, chrome, matte
    km::Event<CarPaintFinish::Type> onFinishSelected;
    CarPaintFinish::Type current = CarPaintFinish::Type::GLOSSY;

    void Awake() override;
    void OnDestroy() override;
    void Show();
    void Hide();
    void SetToggleOn(CarPaintFinish::Type type);   // outside 1..3: glossy
    void Choose(CarPaintFinish::Type type);        // a finish button's tap
    bool shown() const;

private:
    static constexpr float kSlide = 300.f;   // how far off its place the hidden panel waits
    void Slide(bool in);
    km::Ref<km::CanvasGroup> group_;
    float shownX_ = 0.f;
    bool placed_ = false;
};

// --- spectrum pickers ----------------------------------------------------------------------------

// The body-colour strip: a tap or drag moves the marker along it and paints the colour under it.
class ColorPickerXOnly : public km::Component, public km::IPointerDownHandler, public km::IDragHandler {
public:
    km::Ref<km::Object> pickerObj;
    std::shared_ptr<km::Texture> strip;
    km::Color pickedColor{0, 0, 0, 0};
    float defaultShare = 0.5f;   // where the marker stands for a car that has no stored position

    void OnEnable() override;
    void OnPointerDown(km::PointerEventData& e) override { OnClick(e.position); }
    void OnDrag(km::PointerEventData& e) override { OnClick(e.position); }
    void OnClick(glm::vec2 screenPoint);
    // The strip's colour at a share of its width (0 left edge .. 1 right edge), read inside it.
    km::Color ColourAt(float share) const;
    void SetPickerPosition();
};

// The neon palette: a two-dimensional colour image; a tap reports the colour under the marker.
class ColorPicker : public km::Component, public km::IPointerDownHandler, public km::IDragHandler {
public:
    km::Ref<km::Object> picker;
    std::shared_ptr<km::Texture> palette;
    km::Event<km::Color> onColorPicked;
    glm::vec2 marker{0.5f, 0.5f};   // share of the palette's width and height

    void OnEnable() override;
    void OnPointerDown(km::PointerEventData& e) override { SetColor(e.position); }
    void OnDrag(km::PointerEventData& e) override { SetColor(e.position); }
    void SetColor(glm::vec2 screenPoint);
    void SetPickerShare(glm::vec2 share);   // places the marker and reports its colour
    km::Color ColourAt(glm::vec2 share) const;
};

// --- unlock pop-ups ------------------------------------------------------------------------------

// The pop-up that sells the spectrum colour, the spectrum neon or the police decal: one pay button
// per currency of the option's price, in the order the unlock-way document gives.
class CustomisationUnlockPopup : public km::Component {
public:
    CustomiseOptions kind = CustomiseOptions::COLORS;
    int optionIndex = 4;
    std::string popupType;   // analytics: "color_spectrum", "neon_spectrum", "police_decals"
    int variant = 0;         // which of the kind's looks it was made from
    km::Ref<km::Button> CoinButton, VideoButton;
    km::Ref<km::UiText> coinText, videoText;
    std::function<void()> successCallback;
    float buttonOffset = 110;   // canvas units from the middle to each of two buttons

    void OpenPopup();
    void Close();
    bool shown() const;
    void PayCoins();
    void PayVideo();

private:
    void Refresh();
    void Log(const std::string& action);
    void Unlocked(PriceOptions how, int price);
};

// The unlock ways of the spectrum colour ("unlockType": 0 videos, 1 coins), from the remote value
// kept in the preference "garage_color_spectrum_unlock_data", else the built-in document. A text
// that cannot be read gives the built-in one.
std::vector<int> SpectrumUnlockWays();
std::vector<int> SpectrumUnlockWays(const std::string& remoteText);

// --- the screen ----------------------------------------------------------------------------------

class CarCustomisationUI : public km::Component {
public:
    static inline km::Ref<CarCustomisationUI> instance;

    int CurrentMode = 1;   // the open category's flag; 0 while the category row shows
    CarRecord _currentCar;

    km::Ref<km::Object> _CustomisePanel, _CustomiseOptionPanel, _CustomiseButtonsPanel, ButtonsPanel;
    km::Ref<km::Object> _SpectrumPenalGO, _NeonSpectrumPanelGO, ClearButtonPanel;
    km::Ref<km::Button> ResetButton, ResetAllButton, BackButton, CloseButton;
    // Over the garage: the row's back button and the back key at the row leave the screen, and the
    // garage's back step drives the key (the showroom's screen reads the key itself).
    std::function<void()> onClose;
    bool ownBackKey = true;
    km::Ref<km::Button> categories[6];   // colours, decals, rims, spoilers, neon, police decal
    km::Ref<km::SegmentedControl> palette;
    km::Ref<km::UiText> categoryTitle;
    // The last unlock pop-up of each kind, made under popupParentCanvas from one of its looks in turn.
    static constexpr int kUnlockPopupVariants = 2;
    km::Ref<CustomisationUnlockPopup> colorSpectrumPopupRef, neonSpectrumPopupRef, policeDecalPopupRef;
    km::Ref<km::Object> popupParentCanvas;
    CustomisationUnlockPopup* MakeUnlockPopup(CustomiseOptions kind, int variant);
    void OpenUnlockPopup(km::Ref<CustomisationUnlockPopup>& ref, CustomiseOptions kind);
    km::Ref<ColorPicker> colorPicker;
    km::Ref<ColorPickerXOnly> colorStrip;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    CarRecord CurrentCar() const { return _currentCar; }
    void SetCurrentCar(CarRecord car) { _currentCar = std::move(car); }
    void ConfigureCarCustomisation(const CarRecord& car);
    bool isShowingButtons() const;
    bool isShowingPanel() const;

    void ShowCustomiseOptions();
    void HideCustomisationOptions();
    void HideEntirePanel();
    void AddCarUIShowAndHide(bool isShow);
    void ShowCategory(CustomiseOptions kind);
    void ShowColorButtons(bool on) { if (on) ShowCategory(CustomiseOptions::COLORS); }
    void ShowDecalButtons(bool on) { if (on) ShowCategory(CustomiseOptions::DECALS); }
    void ShowRimButtons(bool on) { if (on) ShowCategory(CustomiseOptions::RIMS); }
    void ShowSpoilerButtons(bool on) { if (on) ShowCategory(CustomiseOptions::SPOILERS); }
    void ShowNeonButtons(bool on) { if (on) ShowCategory(CustomiseOptions::NEONS); }
    void ShowPoliceDecal(bool on);
    void ResetOptions(CustomiseOptions option);
    void ResetCurrent() { ResetOptions(static_cast<CustomiseOptions>(CurrentMode)); }
    void ResetAll();
    void PoliceCarModApplied();

    void ColorOptionClickedForColorSpectrum();
    void ShowColorSpectrumPanel();
    void ShowColorSpectrumPurchasePopup();
    void CloseColorSpectrumPanel();
    void CloseColorSpectrumPanelOnly();
    void ColorSpectrumPurchased();
    void NeonOptionClickedForNeonSpectrum();
    void ShowNeonSpectrumPanel();
    void ShowNeonSpectrumPurchasePopup();
    void NeonColorPicked(const km::Color& c);
    void CloseNeonSpectrumPanel();
    void CloseNeonSpectrumPanelOnly();
    void NeonSpectrumPurchased();
    void CustomOptionUnlocked(int optionIndex, CustomiseOptions option, CarPaintFinish::Type finish);
    void OnFinishSelected(CarPaintFinish::Type finish);

    // The back key: closes what is open, innermost first; true when it went back to the row.
    bool BackButtonPressed();
    bool PoliceDecalCloseByBackButton();
    void EnableFreeCam();
    void RevertBackCam();
    void PreviousCam();

    int popupShowIndex(const std::string& kind) const;
    void setPopupShowIndex(const std::string& kind, int value, int variants);

    // The spectrum colour being looked at while it is locked (stored once it is bought).
    km::Color previewSpectrum{0, 0, 0, 0};

private:
    void Build();
    void RefreshPalette();
    void RefreshResetButton();
    void PaletteChanged(int index);
    void SetCamera(CustomiseOptions kind);
    void Back() { if (BackButtonPressed()) ShowCustomiseOptions(); }
    int backToken_ = 0, freeLookToken_ = -1;
    km::Ref<CoinBalance> coinBalance_;
    float revertAt_ = -1.f;
};

// Clears the screen's panels off the car view while the player turns the car by hand (free look)
// and brings them back on release, when the category's camera also returns 3 s later.
class UIPanelDisplayHandler : public km::Component {
public:
    km::Ref<km::Object> TopbarPanel;   // the coin box; the row's Back and reset-all go with it
    void Show(bool toShow);

private:
    void Slide(km::Object* o, float away, bool shown, float time);
    std::map<km::Object*, float> rest_;
    km::RoutineHandle steps_;
};

// A tile that pictures one option of the shown car: a colour swatch with its finish, a decal
// icon, or a picture of the rim, spoiler, neon or police decal, with the option's lock and price.
class CarCustomOptionDisplay : public km::Component {
public:
    km::Ref<km::Image> customImage, overlayImage;
    km::Ref<km::UiText> label, priceText;
    void Init(CustomiseOptions kind, int optionIndex, int finishType);
    void ResetTheButtonUIForTesting();
};

// The colour strip's and the neon palette's pictures (made once, shared).
std::shared_ptr<km::Texture> SpectrumStripTexture();
std::shared_ptr<km::Texture> NeonPaletteTexture();
std::shared_ptr<km::Texture> PoliceStripeTexture();
// The picture of a rim or spoiler design, drawn from the world kit's part (none for other kinds
// or a design that does not exist).
std::shared_ptr<km::Texture> OptionIcon(CustomiseOptions kind, int design);
