/*
 * Builds and runs the screen where a player tries, buys and resets a car's paint, decals, rims,
 * spoilers, neon and police livery. A palette tap goes through PaletteChanged to CarCustomisation,
 * which changes the car, and then to the tapped button, which opens the pricing panel if the
 * option is locked. The two spectrum options and the police livery sell through pop-ups, which
 * report back through CustomOptionUnlocked. CurrentMode holds the open category and must be set
 * before the palette, camera or reset button is refreshed. ApplyCustomOptions puts the stored
 * options back and so ends a preview.
 */
#include "customisation/car_customisation_ui.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/car_paint_finish.hpp"
#include "content/car_type_data.hpp"
#include "customisation/car_camera_system.hpp"
#include "customisation/car_customisation.hpp"
#include "garage/garage_buttons.hpp"
#include "engine/anim/tween.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/material.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/texture.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localized_text.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/segmented_control.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/remote_config_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/prefs_codec.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/coin_widgets.hpp"
#include "store/currency_purchaser.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "interface/layout_kit.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_parts.hpp"

using namespace layout;
using Finish = CarPaintFinish::Type;
using CO = CustomiseOptions;
namespace keys = world::carlook_keys;

namespace {

// Gives null while no CarCustomisation exists, so the methods below test the result before they
// use it.
CarCustomisation* Car() { return CarCustomisation::instance.get(); }
PricingPanel* Pricing() { return PricingPanel::instance.get(); }
void HidePricing() {
    if (Pricing()) Pricing()->SetShowing(false);
}
void Show(const km::Ref<km::Object>& o, bool on) {
    if (o) o->SetActive(on);
}
void ShowButton(const km::Ref<km::Button>& b, bool on) {
    if (b) b->gameObject()->SetActive(on);
}
bool Shown(const km::Ref<km::Object>& o) { return o && o->activeSelf(); }
std::string Text(const std::string& key) { return km::Localization::Get(key); }
std::string Videos(int n) { return VrelGameConstants::GetTheLocaliseTextOfRemainingVideoAds(float(n), false); }

const char* CategoryKey(CO kind) {
    switch (kind) {
    case CO::COLORS: return "Customisation.Category.Paint";
    case CO::DECALS: return "Customisation.Category.Decals";
    case CO::RIMS: return "Customisation.Category.Rims";
    case CO::SPOILERS: return "Customisation.Category.Spoilers";
    case CO::NEONS: return "Customisation.Category.Neon";
    default: return "Customisation.Category.PoliceDecal";
    }
}
const char* CategoryWord(CO kind) {
    switch (kind) {
    case CO::COLORS: return "paint";
    case CO::DECALS: return "decals";
    case CO::RIMS: return "rims";
    case CO::SPOILERS: return "spoilers";
    default: return "neon";
    }
}
// Position of a kind in kOptionKinds, or -1 when it is not one of the six. PayVideo uses the
// position to pick its placement.
int KindIndex(CO kind) {
    for (int i = 0; i < 6; ++i)
        if (kOptionKinds[i] == kind) return i;
    return -1;
}

// Adding 0.5 before the cast rounds to the nearest step instead of cutting down: 0.5 gives 127.5 +
// 0.5 = 128. Values outside 0..1 are clamped first, so the cast can't overflow.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }
// Turns hue, saturation and value into RGB by picking one of six sectors. Hue runs 0..1 and wraps,
// so 1.0 is red again, and a negative hue counts as 0. Hue 0.5 becomes 3.0, which makes x equal c,
// so green and blue are both full and the result is cyan.
km::Color Hue(float h, float s, float v) {
    h = std::fmod(std::max(h, 0.f), 1.f) * 6.f;
    const float c = v * s, x = c * (1.f - std::fabs(std::fmod(h, 2.f) - 1.f)), m = v - c;
    float r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    return {r + m, g + m, b + m, 1.f};
}
// Reads one texel as 0..1 floats, with the coordinates clamped into the picture, which needs a
// width and height of at least 1. Three-channel pictures get an alpha of 1.
km::Color Pixel(const km::Texture& t, int x, int y) {
    const auto& px = t.pixels();
    const int ch = t.channels();
    x = std::clamp(x, 0, t.width() - 1);
    y = std::clamp(y, 0, t.height() - 1);
    const size_t i = size_t((y * t.width() + x) * ch);
    // Fewer than three channels, or a buffer that ends before this texel, gives transparent black
    // instead of a read past the data.
    if (px.size() < i + size_t(ch) || ch < 3) return {0, 0, 0, 0};
    return {px[i] / 255.f, px[i + 1] / 255.f, px[i + 2] / 255.f, ch == 4 ? px[i + 3] / 255.f : 1.f};
}
// Share (0..1) of a screen point across an element, from its rectangle on screen.
glm::vec2 ShareOf(km::Object* o, glm::vec2 screen) {
    // An element without a rectangle, or one with no area, gives the centre, which also avoids a
    // division by zero.
    auto* rt = o ? o->GetComponent<km::RectTransform>() : nullptr;
    if (!rt) return {0.5f, 0.5f};
    const km::Rect r = rt->worldRect();
    if (r.width <= 0 || r.height <= 0) return {0.5f, 0.5f};
    // Points outside the element stick to its nearest edge. For an element at x = 100 that is 700
    // wide, a tap at 450 gives 0.5 and a tap at 900 gives 1.
    return {std::clamp((screen.x - r.x) / r.width, 0.f, 1.f), std::clamp((screen.y - r.y) / r.height, 0.f, 1.f)};
}
// A clamped picture made pixel by pixel from colourAt(x, y).
template <class F>
std::shared_ptr<km::Texture> Painted(int w, int h, const char* name, F colourAt) {
    // Rows are filled in order of y, so y = 0 is the first row of the data. The pickers rely on
    // this when they turn a share back into a texel. The alpha of colourAt is ignored: each pixel
    // is written opaque.
    std::vector<uint8_t> px;
    px.reserve(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const km::Color c = colourAt(x, y);
            px.insert(px.end(), {Byte(c.r), Byte(c.g), Byte(c.b), 255});
        }
    auto tex = km::Texture::FromPixels(w, h, 4, px.data(), name);
    // With clamping, filtering at an edge does not mix in colour from the opposite edge, which
    // would show on the strip, where white and black are at the two ends.
    tex->wrap = km::TextureWrap::Clamp;
    return tex;
}
// Puts both anchors on the share with no offset, so the marker keeps its place when the parent
// changes size. ColorSpectrumPurchased later reads anchorMin.x back as the picked share, so the
// anchors must go on holding it.
void PlaceMarker(km::Object* marker, glm::vec2 share) {
    auto* rt = marker ? marker->GetComponent<km::RectTransform>() : nullptr;
    if (!rt) return;
    rt->anchorMin = rt->anchorMax = share;
    rt->anchoredPosition = {0, 0};
}

}  // namespace

// --- pictures ------------------------------------------------------------------------------------

std::shared_ptr<km::Texture> SpectrumStripTexture() {
    // Painted once, at the first call, and then shared by the strip's image, the strip's picker,
    // the spectrum buttons and the offer pop-up. What the player sees is therefore exactly what
    // the picker samples.
    static std::shared_ptr<km::Texture> t = Painted(256, 4, "SpectrumStrip", [](int x, int) {
        // Hues along the strip, running to white at the left and black at the right end.
        const float u = (float(x) + 0.5f) / 256.f;
        // Saturation climbs from near 0 to 1 over the first 8 percent: at u = 0.04 it is 0.5, a
        // pale red.
        if (u < 0.08f) return Hue(0.f, u / 0.08f, 1.f);
        // Value falls over the last 8 percent while the hue stays at 0.92: at u = 0.96 it is 0.5.
        if (u > 0.92f) return Hue(0.92f, 1.f, (1.f - u) / 0.08f);
        return Hue(u, 1.f, 1.f);
    });
    return t;
}

std::shared_ptr<km::Texture> NeonPaletteTexture() {
    // Saturation drops by 0.85 from the first row to the last, so row 0 has 1.0 and row 63 has
    // 0.15. The bottom is thus a very pale tint that still carries its hue.
    static std::shared_ptr<km::Texture> t = Painted(128, 64, "NeonPalette", [](int x, int y) {
        // Hue across, from full colour at the top to white at the bottom.
        return Hue((float(x) + 0.5f) / 128.f, 1.f - float(y) / 63.f * 0.85f, 1.f);
    });
    return t;
}

namespace {
// Draws the rim and spoiler pictures asked for since it went up, far below the scene; once every
// picture has been drawn the studio goes and the pictures stay in their textures. (Headless runs
// draw only when a picture of the screen is asked for: the studio waits for that.)
class OptionIconStudio : public km::Component {
public:
    // The studio that new icons join. OptionIcon makes a fresh one when this gives null.
    static inline km::Ref<OptionIconStudio> current;
    // How often each studio camera has rendered, by its address. Cameras that are not in the map,
    // such as the scene's own, are ignored by the listener.
    std::map<const km::Camera*, int> drawn;
    // Number of stands placed so far. It only grows, so each new stand gets a spot of its own in
    // the row.
    int stands = 0;
    void Awake() override {
        current = this;
        // Rendering is counted from the camera event and not by frames, because a frame may pass
        // without any camera drawing. The token is kept so that OnDestroy can remove the listener.
        token_ = km::RenderSystem::cameraRendered.Add(this, [this](km::Camera& c, const km::RenderTarget&) {
            if (auto it = drawn.find(&c); it != drawn.end()) ++it->second;
        });
    }
    void OnDestroy() override { km::RenderSystem::cameraRendered.Remove(token_); }
    void LateUpdate() override {
        // One camera that has not rendered yet keeps the whole studio up, including the stands
        // that are already done.
        for (const auto& [cam, times] : drawn)
            if (times < 1) return;
        // Stands, cameras and lamp are all children of the studio object, so destroying it takes
        // them along. The pictures live on in OptionIcon's map. An empty map means that no camera
        // has registered yet, and then the studio stays.
        if (!drawn.empty()) km::Destroy(gameObject());
    }

private:
    int token_ = 0;
};
}  // namespace
KM_COMPONENT(OptionIconStudio) {}

// Gives the picture of a rim or spoiler, and null for other kinds or a design out of range. The
// first request for a design sets up a stand and a camera and returns at once, so the texture is
// still undrawn at that moment and fills in when the camera renders.
std::shared_ptr<km::Texture> OptionIcon(CO kind, int design) {
    const int designs = kind == CO::RIMS ? world::kRimDesigns : kind == CO::SPOILERS ? world::kSpoilerDesigns : 0;
    if (design < 0 || design >= designs) return nullptr;
    static std::map<std::pair<int, int>, std::shared_ptr<km::RenderTexture>> icons;
    const auto key = std::make_pair(static_cast<int>(kind), design);
    if (auto it = icons.find(key); it != icons.end()) return it->second;
    auto picture = km::RenderTexture::Create(128, 128);
    // Stored before anything is drawn, so a second request in the meantime gets the same texture
    // and doesn't build a second stand.
    icons[key] = picture;

    OptionIconStudio* studio = OptionIconStudio::current.get();
    if (!studio) {
        km::Object* o = km::CreateObject("OptionIconStudio");
        // Five thousand units below the origin, which keeps the models and the lamp away from the
        // scene's cameras.
        o->transform().SetPosition({0.f, -5000.f, 0.f});
        studio = o->AddComponent<OptionIconStudio>();
        km::Object* lamp = km::CreateObject("Lamp", o);
        lamp->transform().SetLocalPosition({0.f, 6.f, -6.f});
        auto* l = lamp->AddComponent<km::Light>();
        l->intensity = 2.5f;
        l->range = 200.f;
    }
    km::Object* stand = km::CreateObject("Stand", studio->gameObject());
    // Stands are 12 units apart: 0, 12, 24 and so on. The cameras sit within about 3.5 units of
    // their stand and see 8 units far, so the neighbouring designs stay out of the picture.
    stand->transform().SetLocalPosition({float(studio->stands++) * 12.f, 0.f, 0.f});
    km::Object* eye = km::CreateObject("Eye", stand);
    glm::vec3 at{0.f};
    if (kind == CO::RIMS) {
        world::BuildRim(design, stand);
        eye->transform().SetLocalPosition({3.4f, 0.f, 0.f});   // the rim's face looks along +x
    } else {
        // One red material is made on first use and shared by the spoiler models of all icons.
        static std::shared_ptr<km::Material> paint = [] {
            auto m = km::Material::Create("Standard");
            m->SetColor(km::Color{0.8f, 0.12f, 0.1f, 1.f});
            m->SetFloat("_Glossiness", 0.7f);
            return m;
        }();
        world::BuildSpoiler(design, 0.8f, paint, stand);
        eye->transform().SetLocalPosition({1.7f, 1.1f, -2.2f});   // from behind, to one side and above
        // Aims slightly above the stand's origin, while rims are looked at dead centre.
        at = {0.f, 0.15f, 0.f};
    }
    eye->transform().LookAt(stand->transform().TransformPoint(at));
    auto* cam = eye->AddComponent<km::Camera>();
    cam->targetTexture = picture;
    cam->clearFlags = km::CameraClearFlags::SolidColor;
    // Zero alpha leaves the area around the model clear, so the button's own colour shows behind
    // the icon.
    cam->backgroundColor = km::Color{0, 0, 0, 0};
    cam->fieldOfView = 34.f;
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 8.f;
    cam->depth = -20.f;
    // Registers the camera with a count of 0, which holds the studio open until this picture has
    // been rendered. Without this entry the studio could go before the icon is drawn.
    studio->drawn[cam] = 0;
    return picture;
}

std::shared_ptr<km::Texture> PoliceStripeTexture() {
    // Columns 0 to 27 are blue, 28 to 35 red and 36 to 63 near white, the same in each of the
    // eight rows.
    static std::shared_ptr<km::Texture> t = Painted(64, 8, "PoliceStripe", [](int x, int) {
        // The police livery's blue and white halves with a red light bar between them.
        if (x >= 28 && x < 36) return km::Color{0.86f, 0.1f, 0.12f, 1};
        return x < 28 ? km::Color{0.08f, 0.2f, 0.62f, 1} : km::Color{0.95f, 0.96f, 0.98f, 1};
    });
    return t;
}

// --- option buttons ------------------------------------------------------------------------------

void CustomOptionButton::OnEnable() { clickedIndex = -1; }

// Returns true when the option may be used, so callers negate it to get the locked state. Paint is
// checked together with the selected finish, because a colour is owned per finish. Without a
// CarCustomisation the result is true, so nothing shows as locked.
bool CustomOptionButton::LockTest() const {
    CarCustomisation* c = Car();
    if (!c) return true;
    if (kind == CO::COLORS) return c->isColorOptionUnlocked(_index, c->selectedFinish);
    if (_index == CarCustomisation::NeonSpectrumIndex && kind == CO::NEONS) return c->isOptionUnlocked(_index, kind);
    return c->isOptionUnlocked(_index, kind);
}

// Paint is priced by the selected finish; the other kinds pass GLOSSY as a fixed value. With no
// CarCustomisation a default-made pricing comes back.
CustomOptionPricing CustomOptionButton::Price() const {
    CarCustomisation* c = Car();
    return c ? c->PriceOf(kind, _index, kind == CO::COLORS ? c->selectedFinish : Finish::GLOSSY) : CustomOptionPricing();
}

// Redraws the button from its kind and _index, so both must be set first, as RefreshPalette does.
// It only reads the customisation state and can be called again at any time, for example after
// each counted video.
void CustomOptionButton::UpdateCustomOptionButton() {
    CarCustomisation* c = Car();
    if (!c) return;
    if (swatch) {
        // The same five buttons serve all categories. Without clearing the sprite, a decal or rim
        // picture would stay on and be tinted by the next category's paint colour.
        swatch->SetSprite(std::shared_ptr<km::Sprite>());
        switch (kind) {
        case CO::COLORS: swatch->color = _index == CarCustomisation::ColorSpectrumIndex ? km::Color::White() : c->PaletteColor(_index); break;
        case CO::NEONS: {
            km::Color n = _index == CarCustomisation::NeonSpectrumIndex ? km::Color::White() : c->GetNeonLight(_index);
            // The light's alpha is replaced by 1 so that the swatch is opaque whatever the neon
            // colour carries.
            n.a = 1.f;
            swatch->color = n;
            break;
        }
        case CO::DECALS:
            // Slate stands in while there is no decal picture. Once a sprite is set the tint goes
            // to white, since any other colour would discolour the picture.
            swatch->color = Hex(0x334155);
            if (auto icon = c->GetDecalIcon(_index)) swatch->SetSprite(km::Sprite::Create(icon));
            if (swatch->activeSprite()) swatch->color = km::Color::White();
            break;
        case CO::RIMS:
        case CO::SPOILERS:
            // The design itself, as the world kit builds it.
            swatch->color = km::Color::White();
            if (auto icon = OptionIcon(kind, _index)) swatch->SetSprite(km::Sprite::Create(icon));
            break;
        default: swatch->color = Hex(0x475569); break;
        }
        if (number) number->SetText("");
        // Runs after the switch, which has removed the sprite and set a white tint for these two
        // entries, so the strip shows in its true colours.
        if ((kind == CO::COLORS && _index == CarCustomisation::ColorSpectrumIndex) ||
            (kind == CO::NEONS && _index == CarCustomisation::NeonSpectrumIndex))
            swatch->SetSprite(km::Sprite::Create(SpectrumStripTexture()));
    }
    // Lock state, price and badge are worked out anew on each update, so a changed finish or a
    // fresh purchase shows as soon as the palette is refreshed.
    _isLocked = !LockTest();
    const CustomOptionPricing p = Price();
    Show(Locked, _isLocked);
    if (price) {
        const int videos = c->GetVideoCountRequired(kind, _index, p.VideoAds);
        // Coins win over videos when an option has both prices. For videos the text gives the
        // number still to watch, and an option with neither price shows no text.
        price->SetText(p.Coins > 0 ? std::to_string(p.Coins) : videos > 0 ? Videos(videos) : "");
    }
}

// Handles the buying side of a tap. PaletteChanged has already put the option on the car as a
// preview by the time it calls this, so an unlocked option needs nothing more than the event.
void CustomOptionButton::OnButtonClick() {
    CarCustomisation* c = Car();
    if (!c) return;
    // Tested again here, because the option may have been unlocked since the button was last
    // drawn.
    _isLocked = !LockTest();
    VrelEventsManager::SelectCustomisation(c->_carName, VrelGameConstants::CurrentCarCategory.get(),
                                           VrelGameConstants::Last_Current_Index.get() + 1, kind, _index + 1, _isLocked,
                                           kind == CO::COLORS ? c->selectedFinish : Finish::GLOSSY);
    // The event above is sent for locked and unlocked options alike; from here on the code deals
    // with locked ones.
    if (!_isLocked || !Pricing()) return;
    const CustomOptionPricing p = Price();
    // Must be set before the panel is set up: UpdateUI takes its coin price and video count from
    // this field.
    Pricing()->Pricing = p;
    // An option that costs a single video and nothing else skips the panel and goes straight to
    // the video.
    if (p.VideoAds == 1 && p.Coins + p.Keys + p.Blueprints == 0) {
        c->WatchVideoToSetOption(_index, kind);
    } else if (clickedIndex == _index && (kind != CO::COLORS || c->selectedFinish == _finishTypeOnClick)) {
        // A second tap on the same option toggles the panel. For paint the finish must match too:
        // after a change of finish the price may differ, so the panel is set up again instead.
        // Returning here keeps the listener that the first tap added.
        Pricing()->SetShowing(!Pricing()->IsShowing());
        return;
    } else {
        Pricing()->SetupPricingPanel(kind, _index, gameObject());
        Pricing()->SetShowing(true);
    }
    // Each counted video updates this button's count and the open panel.
    c->VideoCountUpdated.Clear();
    // Held as a Ref, because a video may finish after the button has gone; the listener then does
    // nothing. The list is cleared just before, so one button at a time listens and old ones don't
    // redraw the panel with their own option.
    km::Ref<CustomOptionButton> self = this;
    c->VideoCountUpdated.Add(this, [self] {
        if (!self) return;
        self->UpdateCustomOptionButton();
        if (PricingPanel* panel = Pricing()) panel->UpdateUI(self->kind, self->_index);
    });
    // Remembered for the toggle test on the next tap. OnEnable sets it back to -1, so after the
    // palette has been hidden the first tap sets the panel up afresh.
    clickedIndex = _index;
    if (kind == CO::COLORS) _finishTypeOnClick = c->selectedFinish;
}

KM_COMPONENT(CustomOptionButton) {
    t.Field("_index", &CustomOptionButton::_index);
    t.Method("UpdateCustomOptionButton", &CustomOptionButton::UpdateCustomOptionButton);
}

// --- pricing panel -------------------------------------------------------------------------------

void PricingPanel::Awake() {
    instance = this;
    SetShowing(false);
}

void PricingPanel::OnDestroy() {
    // Cleared only if it still points here, so a newer panel that has taken over the slot is left
    // in place.
    if (instance.get() == this) instance = nullptr;
}

// Keeps the clear panel in step with the pricing panel: it shows only while the pricing panel is
// hidden and the open category is not paint. It reads CurrentMode, so the result depends on the
// category at the moment of the call.
void PricingPanel::SetShowing(bool on) {
    _isShowing = on;
    gameObject()->SetActive(on);
    if (CarCustomisationUI* ui = CarCustomisationUI::instance.get())
        if (ui->ClearButtonPanel && Car()) ui->ClearButtonPanel->SetActive(ui->CurrentMode != static_cast<int>(CO::COLORS) && !on);
}

// Fills in texts and buttons from Pricing, which the tapped button must have set. The video count
// is what is still left: with a price of three videos and one watched, it would be two. A payment
// with nothing to pay has its button hidden.
void PricingPanel::UpdateUI(CO kind, int number) {
    CarCustomisation* c = Car();
    _AdsRequired = c ? c->GetVideoCountRequired(kind, number, Pricing.VideoAds) : Pricing.VideoAds;
    if (_videoAdButtonText && _AdsRequired >= 1) _videoAdButtonText->SetText(Videos(_AdsRequired));
    if (_coinButtonText) _coinButtonText->SetText(std::to_string(Pricing.Coins));
    ShowButton(VideoAdsButton, _AdsRequired > 0);
    ShowButton(CoinButton, Pricing.Coins > 0);
}

// Points the two pay buttons at the given option and refreshes their texts.
void PricingPanel::UpdatePricingPanel(CO kind, int number) {
    UpdateUI(kind, number);
    if (CoinButton) {
        // The panel is shared by all options. If the old listeners stayed, one tap would also pay
        // for every option the panel had been opened for before.
        CoinButton->onClick.RemoveAllListeners();
        CoinButton->onClick.AddListener(this, [kind, number] {
            if (CarCustomisation* c = Car()) c->SpendCoinsToSetOption(number, kind);
        });
    }
    if (VideoAdsButton) {
        VideoAdsButton->onClick.RemoveAllListeners();
        VideoAdsButton->onClick.AddListener(this, [kind, number] {
            if (CarCustomisation* c = Car()) c->WatchVideoToSetOption(number, kind);
        });
    }
}

// Prepares and places the panel but does not show it; OnButtonClick does that afterwards.
void PricingPanel::SetupPricingPanel(CO kind, int number, km::Object* callingButton) {
    UpdatePricingPanel(kind, number);
    if (callingButton) AlignPanel(callingButton);
}

// Moves the panel above the tapped button. If the panel, the button or the panel's parent has no
// RectTransform it stays where it was.
void PricingPanel::AlignPanel(km::Object* over) {
    auto* rt = GetComponent<km::RectTransform>();
    auto* target = over ? over->GetComponent<km::RectTransform>() : nullptr;
    auto* parent = transform().parent() ? transform().parent()->gameObject()->GetComponent<km::RectTransform>() : nullptr;
    if (!rt || !target || !parent) return;
    // Over the tapped button, kept inside the screen's area.
    const km::Rect b = target->worldRect(), area = parent->worldRect();
    // worldRect is in screen measure while anchoredPosition is in the parent's own units, and this
    // factor converts between them. A parent of 1920 units drawn 960 wide on screen gives 2.
    const float scale = area.width > 0 ? parent->rect().width / area.width : 1.f;
    const glm::vec2 size{rt->rect().width, rt->rect().height};
    float x = (b.x + b.width * 0.5f - area.x) * scale;
    // Keeps the whole panel within the parent. With a panel 320 wide in a parent of 1280, the
    // centre stays between 160 and 1120. The inner max covers a parent narrower than the panel,
    // where the upper bound would otherwise fall below the lower one and break std::clamp.
    x = std::clamp(x, size.x * 0.5f, std::max(size.x * 0.5f, parent->rect().width - size.x * 0.5f));
    // Half the panel's height plus 6 leaves a gap of 6 units above the button. For a panel 84 high
    // the centre lies 48 above the button's top.
    const float y = (b.y + b.height - area.y) * scale + size.y * 0.5f + 6.f;
    // Anchored to the parent's lower left corner, which is the point that x and y were measured
    // from.
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = {x, y};
}

KM_COMPONENT(PricingPanel) {}

// --- finish panel --------------------------------------------------------------------------------

void CarPaintFinishOptionPanel::Awake() {
    Instance = this;
    group_ = GetComponent<km::CanvasGroup>();
    // The slide needs a CanvasGroup for fading and for blocking taps, so one is added when the
    // object has none. The panel starts transparent and takes no taps until Show.
    if (!group_) group_ = gameObject()->AddComponent<km::CanvasGroup>();
    group_->alpha = 0.f;
    group_->interactable = group_->blocksRaycasts = false;
}

// Slides in from the left and fades in over a second; out again in a fifth. Either interrupts
// the other, and the panel takes taps (or stops taking them) at once.
void CarPaintFinishOptionPanel::Slide(bool in) {
    auto* rt = GetComponent<km::RectTransform>();
    if (!rt || !group_) return;
    // The first call records where the layout put the panel and then moves it out to the left.
    // Later calls aim at shownX_ and not at the current position, so a slide that is cut short
    // can't shift the resting place.
    if (!placed_) {
        shownX_ = rt->anchoredPosition.x;
        rt->anchoredPosition.x = shownX_ - kSlide;
        placed_ = true;
    }
    // Stops a slide in the other direction first; otherwise two tweens would write the same x and
    // alpha.
    km::Tween::Kill(this);
    const float time = in ? 1.f : 0.2f;
    km::Ref<km::RectTransform> r = rt;
    km::Ref<km::CanvasGroup> g = group_;
    // Starts from wherever the panel is now, so a reversed slide carries on without a jump.
    // Positions are rounded to whole units on the way.
    km::Tween::To([r] { return r ? r->anchoredPosition.x : 0.f; },
                  [r](float x) { if (r) r->anchoredPosition.x = std::round(x); }, in ? shownX_ : shownX_ - kSlide, time)
        .SetLink(this);
    km::Tween::To([g] { return g ? g->alpha : 0.f; }, [g](float a) { if (g) g->alpha = a; }, in ? 1.f : 0.f, time)
        .SetLink(this);
    // Set at once and not when the tween ends. This flag is also what shown() reports, so a panel
    // that is still fading out already counts as hidden.
    group_->interactable = group_->blocksRaycasts = in;
}
void CarPaintFinishOptionPanel::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}
void CarPaintFinishOptionPanel::Show() { Slide(true); }
void CarPaintFinishOptionPanel::Hide() { Slide(false); }
bool CarPaintFinishOptionPanel::shown() const { return group_ && group_->interactable; }

// Accepts values 1 to 3 as they are and turns anything else into GLOSSY, which keeps the index in
// Choose inside its tables. It goes through Choose, so listeners hear of it just as they do for a
// tap.
void CarPaintFinishOptionPanel::SetToggleOn(Finish type) {
    const int i = static_cast<int>(type);
    Choose(i >= 1 && i <= 3 ? type : Finish::GLOSSY);
}

// Highlights the chosen button and then raises the event that leads to OnFinishSelected. The type
// is used as an index into names, so it must lie in 0..3.
void CarPaintFinishOptionPanel::Choose(Finish type) {
    static const char* names[] = {"Glossy", "Metallic", "Chrome", "Matte"};
    current = type;
    for (int i = 0; i < 4; ++i)
        if (options[i])
            if (auto* img = options[i]->GetComponent<km::Image>())
                img->color = i == static_cast<int>(type) ? Hex(0x2563EB) : Hex(0x1E293B);
    onFinishSelected.Raise(type);
    VrelEventsManager::ScreenButtonTap(names[static_cast<int>(type)], "catalog");
}

KM_COMPONENT(CarPaintFinishOptionPanel) {
    t.Method("Show", &CarPaintFinishOptionPanel::Show);
    t.Method("Hide", &CarPaintFinishOptionPanel::Hide);
}

// --- pickers -------------------------------------------------------------------------------------

km::Color ColorPickerXOnly::ColourAt(float share) const {
    // No strip, or one without width, gives zero alpha, the value that ColorSpectrumPurchased
    // reads as no colour picked.
    if (!strip || strip->width() <= 0) return {0, 0, 0, 0};
    // A tap on either edge reads the edge's own column, never one past the texture.
    const int x = std::clamp(int(std::nearbyint(share * float(strip->width()))), 0, strip->width() - 1);
    // Any row would do, since the strip's colour depends on x alone. A share of 1 gives column
    // 256, which the clamp brings back to 255.
    return Pixel(*strip, x, strip->height() - 1);
}

// With a saved position for this car, only the marker moves. With none, the marker goes to the
// default share, and that colour is sent to the car as a preview, so marker and car agree from the
// start.
void ColorPickerXOnly::SetPickerPosition() {
    CarCustomisation* c = Car();
    if (!c) return;
    const std::string key = keys::SpectrumColorPosition(c->_carName);
    if (PrefsPassThrough::hasKey(key)) {
        PlaceMarker(pickerObj.get(), {std::clamp(PrefsCodec::GetVector2(key).x, 0.f, 1.f), 0.5f});
        return;
    }
    PlaceMarker(pickerObj.get(), {defaultShare, 0.5f});
    pickedColor = ColourAt(defaultShare);
    if (CarCustomisationUI::instance) CarCustomisationUI::instance->previewSpectrum = pickedColor;
    c->ColorChangeInSpectrum(pickedColor);
}

// Runs each time the strip panel is shown, so the marker is set for the car being customised at
// that moment and not for the one before.
void ColorPickerXOnly::OnEnable() {
    if (!strip) strip = SpectrumStripTexture();
    SetPickerPosition();
}

void ColorPickerXOnly::OnClick(glm::vec2 screenPoint) {
    CarCustomisation* c = Car();
    if (!c) return;
    const glm::vec2 share = ShareOf(gameObject(), screenPoint);
    PlaceMarker(pickerObj.get(), {share.x, 0.5f});
    pickedColor = ColourAt(share.x);
    // Kept on the screen object, so that a purchase made after this tap can store the colour the
    // player was looking at.
    if (CarCustomisationUI::instance) CarCustomisationUI::instance->previewSpectrum = pickedColor;
    // The marker and colour are kept for the car only once the spectrum colour is the player's.
    if (c->isColorOptionUnlocked(CarCustomisation::ColorSpectrumIndex, c->selectedFinish)) {
        // Saved as a share of the width and not in pixels, so it holds for other screen sizes. The
        // height is fixed at 0.5 because the strip has one axis.
        PrefsCodec::SetVector2(keys::SpectrumColorPosition(c->_carName), {share.x, 0.5f});
        km::Prefs::Save();
    }
    // Sent whether or not the spectrum is owned, so that a player who has not bought it can still
    // see the colour on the car.
    c->ColorChangeInSpectrum(pickedColor);
}

KM_COMPONENT(ColorPickerXOnly) {}

km::Color ColorPicker::ColourAt(glm::vec2 share) const {
    if (!palette || palette->width() <= 0) return {0, 0, 0, 0};
    const int x = std::clamp(int(std::nearbyint(share.x * float(palette->width()))), 0, palette->width() - 1);
    // Shares count up from the bottom while the texture's rows count down from the top, hence 1 -
    // y. A tap at the top edge has y = 1 and reads row 0, the full colours; y = 0 gives 64, which
    // is clamped to row 63.
    const int y = std::clamp(int(std::nearbyint((1.f - share.y) * float(palette->height()))), 0, palette->height() - 1);
    return Pixel(*palette, x, y);
}

// The one way in for taps and for reopening: it clamps the share, moves the marker and reports the
// colour under it. Listeners therefore hear of each placement, also when the colour is the same as
// before.
void ColorPicker::SetPickerShare(glm::vec2 share) {
    marker = glm::clamp(share, glm::vec2(0.f), glm::vec2(1.f));
    PlaceMarker(picker.get(), marker);
    onColorPicked.Raise(ColourAt(marker));
}

void ColorPicker::SetColor(glm::vec2 screenPoint) { SetPickerShare(ShareOf(gameObject(), screenPoint)); }

// Reports the colour at the current marker as soon as the palette appears, so whoever opens it
// must set marker beforehand, as ShowNeonSpectrumPanel does.
void ColorPicker::OnEnable() {
    if (!palette) palette = NeonPaletteTexture();
    SetPickerShare(marker);
}

KM_COMPONENT(ColorPicker) {}

// --- unlock pop-ups ------------------------------------------------------------------------------

std::vector<int> SpectrumUnlockWays() {
    // Stays empty when there is no remote config, which makes the overload below fall back to the
    // built-in document.
    std::string remote;
    if (RemoteConfigHelper::instance) remote = RemoteConfigHelper::instance->FetchStringValue("garage_color_spectrum_unlock_data");
    return SpectrumUnlockWays(remote);
}

// Works out which payments the spectrum pop-up offers, in order: the remote document first, then
// the first built-in one under Garage, then a fixed pair. In the result 0 stands for a video and 1
// for coins, as Refresh reads them.
std::vector<int> SpectrumUnlockWays(const std::string& remote) {
    constexpr const char* key = "garage_color_spectrum_unlock_data";
    PrefsPassThrough::setString(key, remote);
    std::optional<TestDriveUnlockData> doc;
    if (!remote.empty()) {
        doc = TestDriveUnlockData::FromJson(remote);
        // Text that can't be parsed is logged and then treated like no text at all, so a bad
        // remote value can't leave the pop-up without buttons.
        if (!doc) km::Log::Warning("customisation: unreadable '" + std::string(key) + "'; the built-in unlock ways serve");
    }
    if (!doc) {
        auto all = TestDriveUnlockData::LoadAll(std::string(TestDriveUnlockData::AssetPath) + "/Garage");
        if (!all.empty()) doc = all.front();
        // Replaces the remote text written above, so the stored value matches the document that is
        // in use.
        if (doc) PrefsPassThrough::setString(key, doc->ToJson());
    }
    std::vector<int> ways;
    if (doc)
        for (auto w : doc->unlockType) ways.push_back(static_cast<int>(w));
    // Covers a missing document as well as one that lists no ways: video first, then coins.
    if (ways.empty()) ways = {0, 1};
    return ways;
}

bool CustomisationUnlockPopup::shown() const { return gameObject()->activeSelf(); }

// Brings buttons, prices and positions up to date. It runs on opening and again after a video that
// did not yet complete the unlock, so the remaining count goes down in place.
void CustomisationUnlockPopup::Refresh() {
    CarCustomisation* c = Car();
    if (!c) return;
    const CustomOptionPricing p = c->PriceOf(kind, optionIndex, kind == CO::COLORS ? c->selectedFinish : Finish::GLOSSY);
    const int videos = c->GetVideoCountRequired(kind, optionIndex, p.VideoAds);
    // Only the paint spectrum takes its ways from a document; the neon spectrum and the police
    // livery offer coins first, then video.
    std::vector<int> ways = kind == CO::COLORS ? SpectrumUnlockWays() : std::vector<int>{1, 0};
    // A way needs both a price above zero and a place in the list, so a priced option can still
    // have one of its buttons hidden.
    const bool coins = p.Coins > 0 && std::find(ways.begin(), ways.end(), 1) != ways.end();
    const bool video = videos > 0 && std::find(ways.begin(), ways.end(), 0) != ways.end();
    ShowButton(CoinButton, coins);
    ShowButton(VideoButton, video);
    if (coinText) coinText->SetText(std::to_string(p.Coins));
    if (videoText) videoText->SetText(Videos(videos));
    // The buttons stand in the document's order, side by side; a lone one stands in the middle.
    std::vector<km::Button*> row;
    for (int w : ways) {
        km::Button* b = w == 1 ? CoinButton.get() : w == 0 ? VideoButton.get() : nullptr;
        // Unknown numbers and repeats are passed over, so a list such as 1, 0, 1 gives two buttons
        // in the order coins, video.
        if (!b || std::find(row.begin(), row.end(), b) != row.end()) continue;
        // Moving each button to the end in turn makes the sibling order follow the list as well,
        // not just the positions.
        b->transform().SetAsLastSibling();
        if ((b == CoinButton.get() && coins) || (b == VideoButton.get() && video)) row.push_back(b);
    }
    // For the plain card buttonOffset is 110: two buttons stand at -110 and 110, and a single one
    // at 0.
    for (size_t i = 0; i < row.size(); ++i)
        if (auto* rt = row[i]->GetComponent<km::RectTransform>())
            rt->anchoredPosition.x = row.size() == 1 ? 0.f : (i == 0 ? -buttonOffset : buttonOffset);
}

// Sends one event for each payment the option has, so an option priced in both coins and videos is
// logged twice for one action. The garage number is sent counting from 1.
void CustomisationUnlockPopup::Log(const std::string& action) {
    CarCustomisation* c = Car();
    if (!c || !c->thisCar) return;
    const CustomOptionPricing p = c->PriceOf(kind, optionIndex, c->selectedFinish);
    const std::string category(EnumHelper::NameOf(c->thisCar->_CarCategory));
    if (p.Coins > 0)
        VrelEventsManager::DisplayCustomisationPopup(c->thisCar->_CarName, c->thisCar->_CarNumbInGarage + 1, category,
                                                     popupType, "coins", p.Coins, action);
    if (p.VideoAds > 0)
        VrelEventsManager::DisplayCustomisationPopup(c->thisCar->_CarName, c->thisCar->_CarNumbInGarage + 1, category,
                                                     popupType, "video",
                                                     c->GetVideoCountRequired(kind, optionIndex, p.VideoAds), action);
}

// Activated before the rest, because the pop-up is made hidden. The buttons are filled in before
// the showing is logged.
void CustomisationUnlockPopup::OpenPopup() {
    gameObject()->SetActive(true);
    Refresh();
    Log("shown");
}

void CustomisationUnlockPopup::Close() {
    // A pop-up that was made but not showing closes without an event, so "close" is logged only
    // for one that was open.
    if (shown()) Log("close");
    gameObject()->SetActive(false);
    // Each opening makes a pop-up of its own; a closed one is done with.
    km::Destroy(gameObject());
}

// The common end of both payments, called once the option is paid for. It records the unlock,
// closes the pop-up, lets the screen apply the option and then calls the opener's callback.
void CustomisationUnlockPopup::Unlocked(PriceOptions how, int price) {
    CarCustomisation* c = Car();
    if (!c) return;
    if (kind == CO::COLORS && optionIndex == CarCustomisation::ColorSpectrumIndex) {
        // One unlock of the spectrum colour serves every finish: one flag, one analytics pair.
        c->UnlockOption(optionIndex, kind, how, price, Finish::GLOSSY, how != PriceOptions::VIDEO);
    } else if (how != PriceOptions::VIDEO) {
        // For these kinds a video unlock has already gone through UnlockOptionByAds in PayVideo,
        // so recording it here as well would do it twice.
        c->UnlockOption(optionIndex, kind, how, price, Finish::GLOSSY, true);
    }
    Close();
    if (CarCustomisationUI::instance) CarCustomisationUI::instance->CustomOptionUnlocked(optionIndex, kind, c->selectedFinish);
    if (successCallback) successCallback();
}

void CustomisationUnlockPopup::PayCoins() {
    CarCustomisation* c = Car();
    if (!c) return;
    // The price is read again at the tap, so it is the current one for the selected finish and not
    // the one drawn when the pop-up opened.
    const int price = c->PriceOf(kind, optionIndex, kind == CO::COLORS ? c->selectedFinish : Finish::GLOSSY).Coins;
    // Unlocked runs only after the purchase has gone through; a failed one leaves the pop-up open
    // behind the coins message.
    if (price > 0 && CurrencyPurchaser::Purchase(PriceOptions::COINS, price)) {
        Unlocked(PriceOptions::COINS, price);
        return;
    }
    NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(false, "car_customisation", [](bool) {});
}

// Indexed by KindIndex, so the entries must stay in the order of kOptionKinds: paint, decals,
// rims, spoilers, neon, police.
void CustomisationUnlockPopup::PayVideo() {
    static const VideoPurchaser::VideoPlacement placements[] = {
        VideoPurchaser::VideoPlacement::CUSTOMISE_COLOR, VideoPurchaser::VideoPlacement::CUSTOMISE_DECAL,
        VideoPurchaser::VideoPlacement::CUSTOMISE_RIM, VideoPurchaser::VideoPlacement::CUSTOMISE_SPOILER,
        VideoPurchaser::VideoPlacement::CUSTOMISE_NEON, VideoPurchaser::VideoPlacement::CUSTOMISE_DECAL};
    // A kind outside the table gives -1, which is lifted to 0 so that the lookup stays in range.
    const int k = std::max(0, KindIndex(kind));
    // The player may close the pop-up or leave the screen before the video ends, so the callback
    // tests this Ref before it touches the pop-up.
    km::Ref<CustomisationUnlockPopup> self = this;
    CurrencyPurchaser::PurchaseByVideo(1, placements[k], [self](bool ok, int) {
        CarCustomisation* c = Car();
        if (!self || !ok || !c) return;
        // A false result means that the option is not unlocked yet, so the pop-up stays open and
        // Refresh shows the new count.
        if (!c->UnlockOptionByAds(self->optionIndex, self->kind)) {
            self->Refresh();
            return;
        }
        self->Unlocked(PriceOptions::VIDEO, 1);
    });
}

KM_COMPONENT(CustomisationUnlockPopup) {
    t.Method("Close", &CustomisationUnlockPopup::Close);
    t.Method("PayCoins", &CustomisationUnlockPopup::PayCoins);
    t.Method("PayVideo", &CustomisationUnlockPopup::PayVideo);
}

// --- the screen ----------------------------------------------------------------------------------

void CarCustomisationUI::Awake() {
    instance = this;
    // Comes before the hooks, so the widgets they work on exist by the time CarCustomisation can
    // call them.
    Build();
    km::Ref<CarCustomisationUI> self = this;
    // These hooks let CarCustomisation drive the screen without holding a pointer to it. Those
    // that need the screen capture a Ref and do nothing once it has gone.
    CarCustomisation::screen.showCustomiseOptions = [self] {
        if (self) self->ShowCustomiseOptions();
    };
    CarCustomisation::screen.showNeonSpectrumPanel = [self] {
        if (self) self->ShowNeonSpectrumPanel();
    };
    CarCustomisation::screen.showNeonSpectrumPurchasePopup = [self] {
        if (self) self->ShowNeonSpectrumPurchasePopup();
    };
    CarCustomisation::screen.policeCarModApplied = [self] {
        if (self) self->PoliceCarModApplied();
    };
    CarCustomisation::screen.hidePricingPanel = [] { HidePricing(); };
    CarCustomisation::screen.setPaletteSelection = [self](CO kind, int n) {
        // Ignored when another category is open, since the number would then mark an unrelated
        // option. The variant without notification keeps PaletteChanged from running as if the
        // player had tapped.
        if (self && self->palette && self->CurrentMode == static_cast<int>(kind)) self->palette->SetSelectedSegmentIndexWithoutNotify(n);
    };
    backToken_ = km::EventSystem::backPressed.Add(this, [self] {
        // The back key is handled here only when ownBackKey is set and the screen is active;
        // otherwise the press is left alone.
        if (self && self->ownBackKey && self->gameObject()->activeInHierarchy()) self->Back();
    });
}

void CarCustomisationUI::OnDestroy() {
    // Only the current screen clears the hooks. If a newer one has already set its own, they must
    // survive the old one's end.
    if (instance.get() == this) {
        instance = nullptr;
        CarCustomisation::screen = {};
    }
    km::EventSystem::backPressed.Remove(backToken_);
}

void CarCustomisationUI::Start() {
    if (coinBalance_) coinBalance_->UpdateDisplayCoins();
    HideEntirePanel();
    // A car given earlier through ConfigureCarCustomisation is kept; otherwise the one that
    // CarCustomisation works on is taken.
    if (Car() && !_currentCar) _currentCar = Car()->thisCar;
    ShowCustomiseOptions();
}

void CarCustomisationUI::Update() {
    // A negative time means that no return is pending. It is set back before the camera moves, so
    // the return happens once for each release.
    if (revertAt_ >= 0.f && km::Time::time() >= revertAt_) {
        revertAt_ = -1.f;
        PreviousCam();
    }
}

void CarCustomisationUI::ConfigureCarCustomisation(const CarRecord& car) {
    _currentCar = car;
    // The car's options are a set of bits, one for each kind. They are copied to _modes, where
    // ShowCustomiseOptions looks for them.
    if (Car() && car) Car()->_modes = static_cast<int>(car->_CustomiseOption);
}

bool CarCustomisationUI::isShowingButtons() const { return Shown(_CustomiseButtonsPanel); }
bool CarCustomisationUI::isShowingPanel() const { return Shown(_CustomisePanel); }
void CarCustomisationUI::HideCustomisationOptions() { Show(_CustomiseOptionPanel, false); }
// True hides this screen's panel and false brings it back, the reverse of what the argument's name
// suggests.
void CarCustomisationUI::AddCarUIShowAndHide(bool isShow) { Show(_CustomisePanel, !isShow); }

// Hides no panel: it puts the car's stored options back on, which drops any preview.
void CarCustomisationUI::HideEntirePanel() {
    if (Car()) Car()->ApplyCustomOptions();
}

// Shows the reset button only when the open category has something to reset. For most kinds a
// stored number of -1 means nothing is fitted; paint is judged differently, as colour 0 in GLOSSY
// is its default.
void CarCustomisationUI::RefreshResetButton() {
    CarCustomisation* c = Car();
    if (!ResetButton || !c) return;
    const CO kind = static_cast<CO>(CurrentMode);
    int stored = -1;
    switch (kind) {
    case CO::COLORS: stored = c->colorNumber() > 0 || c->paintFinish() != Finish::GLOSSY ? 1 : -1; break;
    case CO::DECALS: stored = c->decalNumber(); break;
    case CO::RIMS: stored = c->rimNumber(); break;
    case CO::SPOILERS: stored = c->spoilerNumber(); break;
    case CO::NEONS: stored = c->neonNumber(); break;
    default: break;
    }
    // Also hidden while the pricing panel is open, so it has to be refreshed again when that panel
    // goes.
    ShowButton(ResetButton, stored >= 0 && !(Pricing() && Pricing()->IsShowing()));
}

// Returns the screen to the row of categories: offers what the car allows, closes the pickers,
// finish panel and pricing panel, and sets the camera back. It is safe to call when the row is
// already up, and Start, Back and the police button all end here.
void CarCustomisationUI::ShowCustomiseOptions() {
    CarCustomisation* c = Car();
    // With no CarCustomisation the car's own record decides, and with no car either, the mask is 0
    // and the panel stays hidden.
    const int modes = c ? c->_modes : (_currentCar ? static_cast<int>(_currentCar->_CustomiseOption) : 0);
    Show(_CustomisePanel, modes != 0);
    Show(_CustomiseOptionPanel, true);
    if (ResetAllButton && c) ShowButton(ResetAllButton, c->isAnyCustomisationApplied() || c->policeDecalNumber() >= 0);
    Show(_CustomiseButtonsPanel, false);
    int shown = 0;
    // Counted in a pass of its own, because the centring below needs the total before the first
    // button is placed.
    for (int i = 0; i < 6; ++i) shown += (modes & static_cast<int>(kOptionKinds[i])) != 0;
    for (int i = 0, k = 0; i < 6; ++i) {
        const bool offered = (modes & static_cast<int>(kOptionKinds[i])) != 0;
        ShowButton(categories[i], offered);
        if (!offered || !categories[i]) continue;
        // Places the offered buttons 200 units apart around the middle. With three of them, x is
        // -200, 0 and 200; k moves on only for buttons that are placed, so kinds the car lacks
        // leave no gap.
        if (auto* rt = categories[i]->GetComponent<km::RectTransform>())
            rt->anchoredPosition = {(float(k++) - float(shown - 1) * 0.5f) * 200.f, 0.f};
    }
    // The short versions hide the panels without putting the stored options back on the car;
    // callers that need that do it themselves.
    CloseColorSpectrumPanelOnly();
    CloseNeonSpectrumPanelOnly();
    if (CarPaintFinishOptionPanel::Instance) CarPaintFinishOptionPanel::Instance->Hide();
    HidePricing();
    ShowButton(ResetButton, false);
    CurrentMode = 0;
    if (GarageCameraSwitcher::instance) GarageCameraSwitcher::instance->SetProperDefaultCamera();
    ShowButton(CloseButton, onClose != nullptr);
    // Focus goes to the first visible category, so that keys or a controller have a place to start
    // from.
    if (categories[0] && km::EventSystem::current() && gameObject()->activeInHierarchy())
        for (auto& b : categories)
            if (b && b->gameObject()->activeSelf()) {
                km::EventSystem::current()->SetSelectedGameObject(b->gameObject());
                break;
            }
}

// Decals, rims and spoilers have close cameras; paint, neon and the plain row (mode 0) use the
// garage's default view.
void CarCustomisationUI::SetCamera(CO kind) {
    CarCameraSystem* rig = CarCameraSystem::instance.get();
    switch (kind) {
    case CO::DECALS: if (rig) rig->EnableDecalCam(); break;
    case CO::RIMS: if (rig) rig->EnableWheelCam(); break;
    case CO::SPOILERS: if (rig) rig->EnableSpoilerCam(); break;
    default:
        if (GarageCameraSwitcher::instance) GarageCameraSwitcher::instance->SetProperDefaultCamera();
        break;
    }
}

// Points the fixed set of palette buttons at the open category's options. Buttons past the option
// count are hidden, and each one is redrawn with its lock and price.
void CarCustomisationUI::RefreshPalette() {
    CarCustomisation* c = Car();
    if (!palette || !c) return;
    const CO kind = static_cast<CO>(CurrentMode);
    const int count = c->OptionCount(kind);
    for (int i = 0; i < palette->segmentCount(); ++i) {
        km::Button* b = palette->segments[size_t(i)].get();
        if (!b) continue;
        // With four options the fifth button is hidden and the others stand at -225, -75, 75 and
        // 225, centred at a spacing of 150.
        b->gameObject()->SetActive(i < count);
        // The options a car has stand centred in the row.
        if (auto* rt = b->GetComponent<km::RectTransform>(); rt && i < count)
            rt->anchoredPosition.x = (float(i) - float(count - 1) * 0.5f) * 150.f;
        if (auto* ob = b->GetComponent<CustomOptionButton>()) {
            // Both must be set before the redraw, which reads them to pick the swatch, the lock
            // and the price.
            ob->kind = kind;
            ob->_index = i;
            ob->UpdateCustomOptionButton();
        }
    }
}

// Called when the player picks an option. The car changes first, so even a locked option is seen
// before its price comes up. A negative index means that the selection was cleared, and there is
// nothing to do.
void CarCustomisationUI::PaletteChanged(int i) {
    CarCustomisation* c = Car();
    if (!c || i < 0) return;
    const CO kind = static_cast<CO>(CurrentMode);
    // The spectrum entries open a picker instead of applying a fixed option.
    if (kind == CO::COLORS && i == CarCustomisation::ColorSpectrumIndex) {
        ColorOptionClickedForColorSpectrum();
    } else if (kind == CO::NEONS && i == CarCustomisation::NeonSpectrumIndex) {
        NeonOptionClickedForNeonSpectrum();
    } else {
        switch (kind) {
        case CO::COLORS: c->ColorOptionClicked(i); break;
        case CO::DECALS: c->DecalOptionClicked(i); break;
        case CO::RIMS: c->RimOptionClicked(i); break;
        case CO::SPOILERS: c->SpoilerOptionClicked(i); break;
        case CO::NEONS: c->NeonOptionClicked(i); break;
        default: break;
        }
    }
    // The tapped button opens the pricing panel when its option is locked.
    if (km::Button* b = palette->segments[size_t(i)].get())
        if (auto* ob = b->GetComponent<CustomOptionButton>()) {
            // Spectrum entries have their own pop-up, so the pricing panel must not open for them
            // too.
            const bool spectrum = (kind == CO::COLORS && i == CarCustomisation::ColorSpectrumIndex) ||
                                  (kind == CO::NEONS && i == CarCustomisation::NeonSpectrumIndex);
            if (!spectrum) ob->OnButtonClick();
        }
    RefreshResetButton();
}

// Opens one category: swaps the row for the palette, marks the stored option and moves the camera.
// It returns early when there is no customisation or palette, so the steps further down can rely
// on both.
void CarCustomisationUI::ShowCategory(CO kind) {
    CarCustomisation* c = Car();
    AnalyticsHelper::LogEvent("tap_customization_category",
                              {"content_name", AnalyticsHelper::ToChapternameString(VrelGameConstants::ChapterName()),
                               "level", VrelGameConstants::lastPlayedLevel.get(), "button_name", CategoryWord(kind), "source",
                               "catalog"});
    Show(_CustomiseButtonsPanel, true);
    Show(_CustomiseOptionPanel, false);
    ShowButton(ResetAllButton, false);
    ShowButton(CloseButton, false);   // the category's own back button leads to the row
    HidePricing();
    // Set before everything below, since the palette, the reset button and the finish handler all
    // read it to know which category is open.
    CurrentMode = static_cast<int>(kind);
    if (categoryTitle) categoryTitle->GetComponent<km::LocalizedText>()->SetKey(CategoryKey(kind));
    if (!c || !palette) return;
    if (kind == CO::COLORS) {
        // Has to come before SetToggleOn: that call raises the finish event, and OnFinishSelected
        // stores the finish only while the paint mode is COLOR.
        c->SetCurrentPaintMode(world::CarPaintMode::COLOR);
        if (auto* f = CarPaintFinishOptionPanel::Instance.get()) {
            f->Show();
            f->SetToggleOn(c->paintFinish());
        }
    } else if (CarPaintFinishOptionPanel::Instance) {
        CarPaintFinishOptionPanel::Instance->Hide();
    }
    // Decal mode is entered only if a decal is stored; otherwise the car keeps showing its paint
    // while the player browses.
    if (kind == CO::DECALS && c->decalNumber() >= 0) c->SetCurrentPaintMode(world::CarPaintMode::DECAL);
    RefreshPalette();
    int stored = -1;
    switch (kind) {
    case CO::COLORS: stored = c->colorNumber(); break;
    case CO::DECALS: stored = c->decalNumber(); break;
    case CO::RIMS: stored = c->rimNumber(); break;
    case CO::SPOILERS: stored = c->spoilerNumber(); break;
    case CO::NEONS: stored = c->neonNumber(); break;
    default: break;
    }
    // Cleared first, so the stored option is shown again even when it was already selected.
    palette->SetSelectedSegmentIndexWithoutNotify(-1);
    palette->SetSelectedSegmentIndexWithoutNotify(stored);
    if (kind == CO::NEONS) {
        // Counts up to 3 and then stops: 0, 1 and 2 are each raised by one on opening, and 3 fails
        // the test.
        if (VrelGameConstants::GarageBlipCountFor(VrelGameConstants::GarageBlipType::Neon) <= 2)
            VrelGameConstants::SetGarageBlipCountFor(VrelGameConstants::GarageBlipType::Neon,
                                                     VrelGameConstants::GarageBlipCountFor(VrelGameConstants::GarageBlipType::Neon) + 1);
    }
    SetCamera(kind);
    RefreshResetButton();
    if (km::EventSystem::current() && palette->segmentCount() > 0 && palette->segments[0])
        km::EventSystem::current()->SetSelectedGameObject(palette->segments[0]->gameObject());
}

// The police livery is a single option without a palette. If owned it is applied at once,
// otherwise its pop-up opens, and either way the screen stays on the row.
void CarCustomisationUI::ShowPoliceDecal(bool on) {
    CarCustomisation* c = Car();
    if (!on || !c) return;
    if (c->isOptionUnlocked(0, CO::POLICE_DECAL)) {
        c->PoliceDecalOptionClicked(0);
    } else {
        OpenUnlockPopup(policeDecalPopupRef, CO::POLICE_DECAL);
    }
    if (VrelGameConstants::GarageBlipCountFor(VrelGameConstants::GarageBlipType::PoliceDecal) <= 2)
        VrelGameConstants::SetGarageBlipCountFor(VrelGameConstants::GarageBlipType::PoliceDecal,
                                                 VrelGameConstants::GarageBlipCountFor(VrelGameConstants::GarageBlipType::PoliceDecal) + 1);
    // Refreshes the row, so the button for resetting everything takes the livery into account.
    ShowCustomiseOptions();
}

void CarCustomisationUI::PoliceCarModApplied() {
    if (Car()) ShowButton(ResetAllButton, Car()->isAnyCustomisationApplied() || Car()->policeDecalNumber() >= 0);
}

// Puts one category back to its default, both in the stored numbers and on the car. Paint goes to
// colour 0 in GLOSSY; the other kinds go to -1, which means nothing fitted.
void CarCustomisationUI::ResetOptions(CO option) {
    CarCustomisation* c = Car();
    int remembered = -1;
    if (c) switch (option) {
        case CO::COLORS:
            remembered = c->colorNumber();
            c->selectedFinish = Finish::GLOSSY;
            c->SetPaintFinish(Finish::GLOSSY);
            c->SetColorNumber(0);
            c->SetColorMaterial(0);
            // Raises the finish event, so the highlight on the finish panel and the preview follow
            // the reset.
            if (CarPaintFinishOptionPanel::Instance) CarPaintFinishOptionPanel::Instance->SetToggleOn(Finish::GLOSSY);
            break;
        case CO::DECALS:
            remembered = c->decalNumber();
            c->SetDecalNumber(-1);
            // Without a decal the car has to show its paint again, so the mode goes back to COLOR
            // along with the stored number.
            c->SetCurrentPaintMode(world::CarPaintMode::COLOR);
            c->SetDecalMaterial(-1);
            break;
        case CO::RIMS:
            remembered = c->rimNumber();
            c->SetRimNumber(-1);
            c->SetRims(-1);
            break;
        case CO::SPOILERS:
            remembered = c->spoilerNumber();
            c->SetSpoilerNumber(-1);
            c->SetSpoiler(-1);
            break;
        case CO::NEONS:
            remembered = c->neonNumber();
            c->SetNeonNumber(-1);
            c->SetNeonLights(-1);
            break;
        default: break;
        }
    if (palette) palette->SetSelectedSegmentIndexWithoutNotify(-1);
    HidePricing();
    ShowButton(ResetButton, false);
    RefreshPalette();
    // Sent counting from 1, so a kind with nothing fitted (-1) is reported as 0 and its third
    // option (2) as 3.
    if (c && c->thisCar) VrelEventsManager::ResetCustomisation(c->thisCar->_CarName, OptionWord(option), remembered + 1);
}

void CarCustomisationUI::ResetAll() {
    CarCustomisation* c = Car();
    if (palette) palette->SetSelectedSegmentIndexWithoutNotify(-1);
    if (c) {
        // The numbers are all stored first and then put on the car by a single ApplyCustomOptions,
        // instead of one change after another.
        c->SetColorNumber(0);
        c->SetDecalNumber(-1);
        c->SetCurrentPaintMode(world::CarPaintMode::COLOR);
        c->SetNeonNumber(-1);
        c->SetRimNumber(-1);
        c->SetSpoilerNumber(-1);
        c->SetPoliceDecalNumber(-1);
        c->ApplyCustomOptions();
        c->SetPoliceDecal(false);
    }
    ShowButton(ResetAllButton, false);
    if (c && c->thisCar) VrelEventsManager::ResetAllCustomisation(c->thisCar->_CarName);
}

// The unlock pop-ups: each opening closes the kind's last one and makes the next of its looks in
// turn (the turn is kept per kind across runs).
namespace {
// What differs between the three pop-ups. indexKey is the preference that holds the next look,
// type goes to the events and title is a text key.
struct PopupKind {
    const char* name;
    const char* indexKey;
    const char* type;
    const char* title;
    // Must match the spectrum entry's index in the palette, since Unlocked and
    // CustomOptionUnlocked compare against it to choose their path.
    int optionIndex;
};
PopupKind KindOf(CO kind) {
    switch (kind) {
    case CO::COLORS:
        return {"ColorSpectrumPopup", "colorSpectrumPopupShowIndex", "color_spectrum", "Customisation.Unlock.Spectrum", 4};
    case CO::NEONS:
        return {"NeonSpectrumPopup", "neonSpectrumPopupShowIndex", "neon_spectrum", "Customisation.Unlock.Neon", 4};
    default: return {"PoliceDecalPopup", "policeDecalPopupShowIndex", "police_decals", "Customisation.Unlock.Police", 0};
    }
}
}  // namespace

namespace {
// A price button's label beside the icon of what it costs (the coin, a video).
km::UiText* PricedLabel(km::Button* b, const char* icon, km::Color iconTint, unsigned textColour, int size) {
    using namespace layout;
    // The icon takes the strip from 10 to 40 units and the text starts at 44, so long prices don't
    // run into it. The label starts empty and is filled in by Refresh or UpdateUI.
    Icon(b->gameObject(), "Icon", {{0, 0.5f}, {0, 0.5f}, {10, -15}, {40, 15}}, icon, iconTint);
    return Label(b->gameObject(), "Label", {{0, 0}, {1, 1}, {44, 0}, {-8, 0}}, "", size, Hex(textColour), true);
}
}  // namespace

// Builds a pop-up but leaves it hidden for OpenPopup to show. Gives null when there is no parent
// to put it on, so the caller tests the result.
CustomisationUnlockPopup* CarCustomisationUI::MakeUnlockPopup(CO kind, int variant) {
    if (!popupParentCanvas) return nullptr;
    const PopupKind k = KindOf(kind);
    const bool offer = variant % kUnlockPopupVariants == 1;
    // The plain card, or the offer card with a band, a picture of what is sold and larger buttons.
    km::Object* o = Rounded(popupParentCanvas.get(), k.name, At({0.5f, 1.f}, offer ? glm::vec2{620, 300} : glm::vec2{520, 200}, {0, offer ? 215.f : 170.f}),
                            Hex(look::palette::panel, 0.97f), look::Corner::Large);
    auto* p = o->AddComponent<CustomisationUnlockPopup>();
    p->kind = kind;
    p->optionIndex = k.optionIndex;
    p->popupType = k.type;
    p->variant = variant;
    // The button handlers hold this Ref and test it, since the pop-up destroys itself on closing.
    km::Ref<CustomisationUnlockPopup> pr = p;
    if (offer) {
        km::Object* band = Rounded(o, "Band", {{0, 1}, {1, 1}, {0, -64}, {0, 0}}, Hex(look::palette::violet), look::Corner::Large);
        Label(band, "Title", Fill(), k.title, look::type::subheading + 2, Hex(look::palette::text), true);
        km::Object* picture = Panel(o, "Picture", At({0.5f, 1.f}, {520, 56}, {0, -110}), km::Color::White());
        auto* img = picture->GetComponent<km::Image>();
        if (kind == CO::COLORS) img->SetSprite(km::Sprite::Create(SpectrumStripTexture()));
        else if (kind == CO::NEONS) img->SetSprite(km::Sprite::Create(NeonPaletteTexture()));
        else img->SetSprite(km::Sprite::Create(PoliceStripeTexture()));
    } else {
        Label(o, "Title", At({0.5f, 1.f}, {480, 50}, {0, -35}), k.title, look::type::subheading, Hex(look::palette::text), true);
    }
    const glm::vec2 size = offer ? glm::vec2{240, 76} : glm::vec2{200, 70};
    // Buttons are 200 wide at 110 on the plain card and 240 wide at 130 on the offer card, so both
    // leave a gap of 20 between them. Refresh needs the same distance and finds it in
    // buttonOffset.
    const float y = offer ? 66.f : 60.f, x = offer ? 130.f : 110.f;
    p->buttonOffset = x;
    p->CoinButton = Button(o, "CoinButton", At({0.5f, 0.f}, size, {-x, y}), "", look::ButtonKind::Primary,
                           [pr] { if (pr) pr->PayCoins(); }, this);
    p->coinText = PricedLabel(p->CoinButton.get(), look::icon::coin, km::Color::White(), look::palette::textDark, 24);
    p->VideoButton = Button(o, "VideoButton", At({0.5f, 0.f}, size, {x, y}), "", look::ButtonKind::Go,
                            [pr] { if (pr) pr->PayVideo(); }, this);
    p->videoText = PricedLabel(p->VideoButton.get(), look::icon::video, Hex(look::palette::text), look::palette::text, 20);
    km::Button* close = Button(o, "CloseButton", At({1.f, 1.f}, {50, 50}, {-30, -30}), "", look::ButtonKind::Secondary,
                               [pr] { if (pr) pr->Close(); }, this);
    Icon(close->gameObject(), "X", At({0.5f, 0.5f}, {26, 26}), look::icon::close);
    o->SetActive(false);
    return p;
}

// Closes the kind's last pop-up, so no two of a kind are open together, then builds the next look
// and stores the turn after it before showing.
void CarCustomisationUI::OpenUnlockPopup(km::Ref<CustomisationUnlockPopup>& ref, CO kind) {
    if (ref) ref->Close();
    const PopupKind k = KindOf(kind);
    int next = popupShowIndex(k.indexKey);
    if (next < 0 || next >= kUnlockPopupVariants) next = 0;   // a stored turn past the looks starts again
    ref = MakeUnlockPopup(kind, next);
    // Stored even if no pop-up could be made. After the last look the value passes the end, and
    // setPopupShowIndex turns it into 0.
    setPopupShowIndex(k.indexKey, next + 1, kUnlockPopupVariants);
    if (ref) ref->OpenPopup();
}

// Spectrum colour.
void CarCustomisationUI::ColorOptionClickedForColorSpectrum() {
    CarCustomisation* c = Car();
    HidePricing();
    if (!c) return;
    // The strip opens even while the spectrum is locked, so the player can try colours on the car
    // with the offer showing.
    ShowColorSpectrumPanel();
    if (!c->isColorOptionUnlocked(CarCustomisation::ColorSpectrumIndex, c->selectedFinish)) ShowColorSpectrumPurchasePopup();
}

void CarCustomisationUI::ShowColorSpectrumPanel() {
    // Marks the spectrum entry without notifying; a notification would lead through PaletteChanged
    // back to this panel.
    if (palette) palette->SetSelectedSegmentIndexWithoutNotify(CarCustomisation::ColorSpectrumIndex);
    if (CarPaintFinishOptionPanel::Instance) CarPaintFinishOptionPanel::Instance->Hide();
    // Showing the strip triggers its OnEnable, which places the marker and, if no position is
    // saved for the car, previews the default colour.
    Show(_SpectrumPenalGO, true);
    Show(ButtonsPanel, false);
}

void CarCustomisationUI::ShowColorSpectrumPurchasePopup() {
    OpenUnlockPopup(colorSpectrumPopupRef, CO::COLORS);
}

void CarCustomisationUI::CloseColorSpectrumPanelOnly() {
    Show(_SpectrumPenalGO, false);
    Show(ButtonsPanel, true);
}

// Full close after the player is done: the strip and its pop-up go, the finish panel comes back if
// paint is still open, and the car returns to what is stored.
void CarCustomisationUI::CloseColorSpectrumPanel() {
    CloseColorSpectrumPanelOnly();
    if (CarPaintFinishOptionPanel::Instance && CurrentMode == static_cast<int>(CO::COLORS))
        CarPaintFinishOptionPanel::Instance->Show();
    if (colorSpectrumPopupRef) colorSpectrumPopupRef->Close();
    // A spectrum colour that was only looked at gives way to the stored paint.
    if (CarCustomisation* c = Car()) {
        // Done before the selection is set and the palette refreshed, so both follow the stored
        // colour. An owned spectrum colour was already passed on when it was picked.
        c->ApplyCustomOptions();
        if (palette) palette->SetSelectedSegmentIndexWithoutNotify(c->colorNumber());
    }
    RefreshPalette();
}

// Follows the purchase: stores the colour and the marker, tells the listeners and shows the strip
// again. A preview with zero alpha means that none was picked, and then the car's own spectrum
// colour is used.
void CarCustomisationUI::ColorSpectrumPurchased() {
    CarCustomisation* c = Car();
    if (c) {
        c->colorSpectrumUnlockedEvent.Raise();
        // The colour the player was looking at becomes the stored one now it is paid for.
        c->ColorChangeInSpectrum(previewSpectrum.a > 0 ? previewSpectrum : c->spectrumColor());
        // While the spectrum was locked, OnClick didn't save the marker. Its share is therefore
        // read back from the anchor, where PlaceMarker left it, and saved now.
        if (colorStrip && colorStrip->pickerObj)
            if (auto* rt = colorStrip->pickerObj->GetComponent<km::RectTransform>()) {
                PrefsCodec::SetVector2(keys::SpectrumColorPosition(c->_carName), {rt->anchorMin.x, 0.5f});
                km::Prefs::Save();
            }
        c->ColorSelected.Raise();
    }
    RefreshPalette();
    ShowColorSpectrumPanel();
}

// Spectrum neon.
void CarCustomisationUI::NeonOptionClickedForNeonSpectrum() {
    // Unlike paint, the decision is left to CarCustomisation, which can open the panel and the
    // pop-up through the hooks set in Awake.
    if (Car()) Car()->NeonOptionClickedForNeonSpectrum();
    HidePricing();
}

void CarCustomisationUI::ShowNeonSpectrumPanel() {
    CarCustomisation* c = Car();
    if (palette) palette->SetSelectedSegmentIndexWithoutNotify(CarCustomisation::NeonSpectrumIndex);
    if (colorPicker && c) {
        const std::string key = keys::NeonSpectrumPosition(c->_carName);
        // Has to happen before the panel is activated: the picker reports the colour under its
        // marker as it turns on, and an old marker would light the car in the last car's colour.
        if (PrefsPassThrough::hasKey(key)) colorPicker->marker = PrefsCodec::GetVector2(key);
    }
    Show(ButtonsPanel, false);
    Show(_NeonSpectrumPanelGO, true);   // the picker reports its colour at once
}

void CarCustomisationUI::ShowNeonSpectrumPurchasePopup() {
    OpenUnlockPopup(neonSpectrumPopupRef, CO::NEONS);
}

// Lights the car in the picked colour, owned or not. The marker is saved only when the spectrum is
// unlocked, so a colour that was just tried leaves no saved position.
void CarCustomisationUI::NeonColorPicked(const km::Color& colour) {
    CarCustomisation* c = Car();
    if (!c) return;
    c->SetNeonLightFromSpectrum(colour, false);
    if (c->isOptionUnlocked(CarCustomisation::NeonSpectrumIndex, CO::NEONS) && colorPicker) {
        PrefsCodec::SetVector2(keys::NeonSpectrumPosition(c->_carName), colorPicker->marker);
        km::Prefs::Save();
    }
}

void CarCustomisationUI::CloseNeonSpectrumPanelOnly() {
    Show(_NeonSpectrumPanelGO, false);
    Show(ButtonsPanel, true);
}

void CarCustomisationUI::CloseNeonSpectrumPanel() {
    CloseNeonSpectrumPanelOnly();
    if (neonSpectrumPopupRef) neonSpectrumPopupRef->Close();
    // A neon only looked at gives way to the stored one; a paid choice stays as it was.
    if (CarCustomisation* c = Car()) {
        // Reads the stored options back first, so the neon number used for the selection goes with
        // what the car now shows.
        c->ApplyCustomOptions();
        if (palette) palette->SetSelectedSegmentIndexWithoutNotify(c->neonNumber());
    }
    RefreshPalette();
}

void CarCustomisationUI::NeonSpectrumPurchased() {
    CarCustomisation* c = Car();
    if (c) {
        c->neonSpectrumUnlockedEvent.Raise();
        // Picks the same colour again. The spectrum is unlocked by now, so this time the marker is
        // saved, which was skipped while the player was only trying it.
        if (colorPicker) NeonColorPicked(colorPicker->ColourAt(colorPicker->marker));
        c->NeonSelected.Raise();
    }
    RefreshPalette();
    ShowNeonSpectrumPanel();
}

// Sends a paid option to the code that applies it. Only the police livery and the two spectrum
// entries have a pop-up of this sort, so other options pass through without effect.
void CarCustomisationUI::CustomOptionUnlocked(int optionIndex, CO option, Finish) {
    if (option == CO::POLICE_DECAL) {
        if (Car()) Car()->SetUnlockedOption(optionIndex, option);
        if (policeDecalPopupRef) policeDecalPopupRef->Close();
    } else if (option == CO::NEONS && optionIndex == CarCustomisation::NeonSpectrumIndex) {
        NeonSpectrumPurchased();
    } else if (option == CO::COLORS && optionIndex == CarCustomisation::ColorSpectrumIndex) {
        ColorSpectrumPurchased();
    }
}

// Previews a finish and stores it only if the current colour is owned in that finish and the car
// is showing paint, not a decal.
void CarCustomisationUI::OnFinishSelected(Finish finish) {
    // The open price was worked out for the old finish, so the panel is closed.
    HidePricing();
    if (CarCustomisation* c = Car()) {
        c->PreviewFinish(finish);
        // The stored colour is kept in the new finish when the player owns it there.
        if (c->isColorOptionUnlocked(c->colorNumber(), finish) && c->currentPaintMode() == world::CarPaintMode::COLOR)
            c->SetPaintFinish(finish);
    }
    RefreshPalette();
    // If the finish was not stored, nothing is marked, because the stored colour belongs to
    // another finish.
    if (palette) palette->SetSelectedSegmentIndexWithoutNotify(Car() && Car()->paintFinish() == finish ? Car()->colorNumber() : -1);
    RefreshResetButton();
}

// Closes one layer for each press, from the top down: pop-up, picker, pricing panel, category.
// Returns true only when the category itself was left; false means that a layer was closed or that
// no category was open.
bool CarCustomisationUI::BackButtonPressed() {
    if (!isShowingButtons()) return false;
    if (colorSpectrumPopupRef && colorSpectrumPopupRef->shown()) {
        colorSpectrumPopupRef->Close();
        return false;
    }
    if (neonSpectrumPopupRef && neonSpectrumPopupRef->shown()) {
        neonSpectrumPopupRef->Close();
        return false;
    }
    // Tested after the pop-ups, which lie over the strip; closing the strip first would take its
    // pop-up along in the same press.
    if (Shown(_SpectrumPenalGO)) {
        CloseColorSpectrumPanel();
        return false;
    }
    if (Shown(_NeonSpectrumPanelGO)) {
        CloseNeonSpectrumPanel();
        return false;
    }
    if (Pricing() && Pricing()->IsShowing()) {
        HidePricing();
        return false;
    }
    if (GarageCameraSwitcher::instance) GarageCameraSwitcher::instance->SetProperDefaultCamera();
    if (CarPaintFinishOptionPanel::Instance) CarPaintFinishOptionPanel::Instance->Hide();
    ShowCustomiseOptions();
    // Leaving a category drops every preview of a locked option.
    if (Car()) Car()->ApplyCustomOptions();
    return true;
}

// The police pop-up opens over the row, where BackButtonPressed returns at its first test, so it
// needs a check of its own. Returns true when the press was used up by closing it.
bool CarCustomisationUI::PoliceDecalCloseByBackButton() {
    if (policeDecalPopupRef && policeDecalPopupRef->shown()) {
        policeDecalPopupRef->Close();
        return true;
    }
    return false;
}

void CarCustomisationUI::EnableFreeCam() {
    if (CarCameraSystem::instance) CarCameraSystem::instance->EnableFreeLookCamera();
    // Cancels a pending return, so pressing again within three seconds doesn't pull the camera
    // away from under the player's finger.
    revertAt_ = -1.f;
}

void CarCustomisationUI::RevertBackCam() { revertAt_ = km::Time::time() + 3.f; }

// Goes by the category open at that moment, so if the player has gone back to the row in the
// meantime, the default view is used.
void CarCustomisationUI::PreviousCam() { SetCamera(static_cast<CO>(CurrentMode)); }

int CarCustomisationUI::popupShowIndex(const std::string& kind) const { return PrefsPassThrough::getInt(kind, 0); }
void CarCustomisationUI::setPopupShowIndex(const std::string& kind, int value, int variants) {
    // Any value at or past the number of looks starts again at 0.
    PrefsPassThrough::setInt(kind, value < variants ? value : 0);
    km::Prefs::Save();
}

// The free-look area: a press on the car view turns the car with the pointer, and the category's
// camera comes back three seconds after the release.
class FreeLookArea : public km::Component, public km::IPointerDownHandler, public km::IPointerUpHandler {
public:
    void OnPointerDown(km::PointerEventData&) override { Panels(false); }
    void OnPointerUp(km::PointerEventData&) override { Panels(true); }

private:
    static void Panels(bool shown) {
        // The panels slide away on a press and come back on the release. Show also switches the
        // camera, so nothing more is needed here.
        if (auto* ui = CarCustomisationUI::instance.get())
            if (auto* d = ui->GetComponent<UIPanelDisplayHandler>()) d->Show(shown);
    }
};
KM_COMPONENT(FreeLookArea) {}

void UIPanelDisplayHandler::Slide(km::Object* o, float away, bool shown, float time) {
    auto* rt = o ? o->GetComponent<km::RectTransform>() : nullptr;
    if (!rt) return;
    // The first slide of an object records its resting height, and try_emplace leaves that value
    // alone afterwards. Taking the current height each time would make panels creep away when a
    // slide is cut short.
    auto rest = rest_.try_emplace(o, rt->anchoredPosition.y).first->second;
    km::Tween::Kill(rt);
    km::Ref<km::RectTransform> r = rt;
    km::Tween::To([r] { return r ? r->anchoredPosition.y : 0.f; },
                  [r](float y) { if (r) r->anchoredPosition.y = std::round(y); }, shown ? rest : rest + away, time)
        .SetLink(rt);
}

void UIPanelDisplayHandler::Show(bool toShow) {
    // A quick press and release would otherwise leave two routines running, with the older one
    // still moving panels the other way.
    if (steps_) StopRoutine(steps_);
    // The values come in as parameters and not as captures: parameters are copied into the
    // coroutine's frame, while captures belong to the lambda object, which is gone once this
    // statement ends.
    steps_ = StartRoutine([](km::Ref<UIPanelDisplayHandler> self, bool toShow) -> km::Routine {
        CarCustomisationUI* ui = self ? self->GetComponent<CarCustomisationUI>() : nullptr;
        if (!ui) co_return;
        // The top bar goes up, then the bottom panel down, then the finish panel; back the same way.
        const float time = toShow ? 0.35f : 0.25f;
        for (km::Object* top : {self->TopbarPanel.get(), ui->CloseButton ? ui->CloseButton->gameObject() : nullptr,
                                ui->ResetAllButton ? ui->ResetAllButton->gameObject() : nullptr})
            self->Slide(top, 130.f, toShow, time);
        co_await km::NextFrame{};
        // The screen may have been destroyed during the wait, so the Ref is tested after each one.
        if (!self) co_return;
        // The panel is 210 high and moves down by 260, which takes it fully off the screen.
        self->Slide(ui->_CustomisePanel.get(), -260.f, toShow, time);
        co_await km::NextFrame{};
        if (!self) co_return;
        // The finish panel moves only if it belongs on screen: the paint category is open and the
        // strip is not covering its place.
        if (ui->CurrentMode == static_cast<int>(CO::COLORS) && !Shown(ui->_SpectrumPenalGO) && ui->isShowingButtons())
            if (auto* f = CarPaintFinishOptionPanel::Instance.get()) toShow ? f->Show() : f->Hide();
        if (toShow) {
            // The release only starts the countdown; Update brings the camera back when it runs
            // out. A press switches to the free camera right away.
            ui->RevertBackCam();
        } else {
            ui->EnableFreeCam();
            HidePricing();
        }
    }(km::Ref<UIPanelDisplayHandler>(this), toShow));
}

KM_COMPONENT(UIPanelDisplayHandler) { t.Method("Show", &UIPanelDisplayHandler::Show); }

// Makes the whole screen in code and wires it up. The handlers capture a Ref to the screen or to
// their panel, so a late event after the screen has gone does nothing.
void CarCustomisationUI::Build() {
    km::Object* root = gameObject();
    MakeCanvas(root, 20);
    km::Ref<CarCustomisationUI> self = this;
    auto on = [self](void (CarCustomisationUI::*fn)()) {
        return [self, fn] {
            if (self) (self.get()->*fn)();
        };
    };

    // Covers the full screen with a fully transparent panel that is there just to take presses.
    km::Object* look = Panel(root, "FreeLookArea", Fill(), km::Color{0, 0, 0, 0});
    look->AddComponent<FreeLookArea>();
    km::UiText* coins = CoinBox(root, At({1.f, 1.f}, {240, 60}, {-140, -45}));
    // The label's parent is the box around the coins, so the whole box slides away and not just
    // the number.
    root->AddComponent<UIPanelDisplayHandler>()->TopbarPanel = coins->transform().parent()->gameObject();
    auto* balance = coins->gameObject()->AddComponent<CoinBalance>();
    balance->CoinValue = coins;
    balance->isStoreButton = false;
    coinBalance_ = balance;
    ScoreManager::OnCoinBalanceUpdate.Add(this, [self] {
        if (self && self->coinBalance_) self->coinBalance_->UpdateDisplayCoins();
    });

    km::Object* panel = Panel(root, "CustomisePanel", {{0, 0}, {1, 0}, {0, 0}, {0, 210}}, Hex(look::palette::panel, 0.92f));
    Panel(panel, "Line", {{0, 1}, {1, 1}, {0, -3}, {0, 0}}, Hex(look::palette::violet))->GetComponent<km::Image>()->raycastTarget = false;
    _CustomisePanel = panel;

    // The category row.
    km::Object* row = Panel(panel, "OptionPanel", {{0, 0}, {1, 1}, {20, 20}, {-20, -20}}, km::Color{0, 0, 0, 0});
    _CustomiseOptionPanel = row;
    static const char* names[6] = {"Colors", "Decals", "Rims", "Spoilers", "Neon", "PoliceDecal"};
    for (int i = 0; i < 6; ++i) {
        const CO kind = kOptionKinds[i];
        // Six places from -500 to 500. ShowCustomiseOptions sets them again for the kinds that the
        // car offers.
        const float x = -500.f + float(i) * 200.f;
        categories[i] = Button(row, names[i], At({0.5f, 0.5f}, {180, 110}, {x, 0}), CategoryKey(kind), look::ButtonKind::Secondary,
                               [self, kind] {
                                   if (!self) return;
                                   if (kind == CO::POLICE_DECAL) self->ShowPoliceDecal(true);
                                   else self->ShowCategory(kind);
                               },
                               this);
    }
    // New-feature badges on the categories that bring a new kind of option, until the player has
    // opened it three times (the paint finishes keep theirs).
    using Blip = VrelGameConstants::GarageBlipType;
    // The numbers are positions in categories, so they must follow the order of kOptionKinds: 0 is
    // paint, 4 neon and 5 the police livery.
    const std::pair<int, Blip> badges[] = {{0, Blip::ColorFinish}, {4, Blip::Neon}, {5, Blip::PoliceDecal}};
    for (auto [i, kind] : badges) {
        km::Object* badge = Rounded(categories[i]->gameObject(), "NewBadge", At({1.f, 1.f}, {64, 28}, {-24, -2}),
                                    look::Colour(look::palette::danger), look::Corner::Small);
        Label(badge, "Text", Fill(), "Customisation.New", look::type::small, look::Colour(look::palette::text), true);
        auto* blip = badge->AddComponent<GarageBlipCustomisation>();
        blip->blipType = static_cast<int>(kind);
        blip->garageBlipType = kind;
        blip->ShowGOIfPossible(kind);
    }
    CloseButton = Button(root, "CloseButton", At({0.f, 1.f}, {170, 60}, {look::space::edge + 85, -45}), "Customisation.Back", look::ButtonKind::Secondary,
                         [self] {
                             if (self && self->onClose) self->onClose();
                         },
                         this);
    AddIcon(CloseButton.get(), look::icon::back);
    ResetAllButton = Button(root, "ResetAllButton", At({0.f, 1.f}, {200, 60}, {look::space::edge + 290, -45}), "Customisation.ResetAll",
                            look::ButtonKind::Danger, on(&CarCustomisationUI::ResetAll), this);

    // An open category: its palette and the buttons around it.
    km::Object* buttons = Panel(panel, "ButtonsPanel", Fill(), km::Color{0, 0, 0, 0});
    _CustomiseButtonsPanel = buttons;
    km::Object* around = Panel(buttons, "Around", Fill(), km::Color{0, 0, 0, 0});
    // A child of the category panel and not the panel itself: the pickers hide it and take its
    // place, while isShowingButtons goes on reporting an open category.
    ButtonsPanel = around;
    categoryTitle = Label(around, "Title", At({0.5f, 1.f}, {400, 40}, {0, -26}), "Customisation.Category.Paint", look::type::subheading + 2,
                          Hex(look::palette::text), true);
    BackButton = Button(around, "BackButton", At({0.f, 0.5f}, {150, 70}, {look::space::edge + 75, 0}), "Customisation.Back",
                        look::ButtonKind::Secondary, on(&CarCustomisationUI::Back), this);
    AddIcon(BackButton.get(), look::icon::back);
    km::Object* clear = Panel(around, "ClearButtonPanel", At({1.f, 0.5f}, {160, 80}, {-100, 0}), km::Color{0, 0, 0, 0});
    ClearButtonPanel = clear;
    ResetButton = Button(around, "ResetButton", At({1.f, 0.5f}, {150, 70}, {-look::space::edge - 75, 0}), "Customisation.Reset", look::ButtonKind::Danger,
                         on(&CarCustomisationUI::ResetCurrent), this);
    km::Object* pal = Panel(around, "Palette", At({0.5f, 0.5f}, {760, 120}, {0, -15}), km::Color{0, 0, 0, 0});
    auto* seg = pal->AddComponent<km::SegmentedControl>();
    seg->segmentColor = Hex(look::palette::cardRaised);
    seg->selectedSegmentColor = Hex(look::palette::info);
    for (int i = 0; i < 5; ++i) {
        // Five buttons 130 wide at a spacing of 150 reach from -365 to 365, inside the palette's
        // 760. They get no handler of their own, as taps are reported through the segmented
        // control.
        km::Button* b = Button(pal, "Option" + std::to_string(i), At({0.5f, 0.5f}, {130, 110}, {-300.f + float(i) * 150.f, 0}),
                               "", Hex(look::palette::cardRaised), nullptr);
        auto* ob = b->gameObject()->AddComponent<CustomOptionButton>();
        ob->_index = i;
        ob->swatch = Panel(b->gameObject(), "Swatch", {{0, 0}, {1, 1}, {12, 12}, {-12, -12}}, km::Color::White())->GetComponent<km::Image>();
        // The swatch and the lock strip cover much of the button, so they must let taps through to
        // it.
        ob->swatch->raycastTarget = false;
        km::Object* lock = Panel(b->gameObject(), "Lock", {{0, 0}, {1, 0}, {4, 4}, {-4, 36}}, Hex(look::palette::sunken, 0.85f));
        lock->GetComponent<km::Image>()->raycastTarget = false;
        ob->Locked = lock;
        ob->price = Label(lock, "Price", {{0, 0}, {1, 1}, {4, 0}, {-4, 0}}, "", look::type::caption, Hex(look::palette::coin), true);
        ob->number = Label(b->gameObject(), "Number", {{0, 0}, {1, 1}, {0, 30}, {0, 0}}, "", 40, km::Color::White(), true);
        // Added in order, so the segment's index is also the option's number, which PaletteChanged
        // relies on.
        seg->segments.push_back(b);
    }
    palette = seg;
    seg->onValueChanged.AddListener(this, [self](int i) {
        if (self) self->PaletteChanged(i);
    });

    // The pricing panel floats over the tapped option.
    km::Object* pp = Rounded(panel, "PricingPanel", At({0.f, 0.f}, {320, 84}), Hex(look::palette::sunken, 0.96f), look::Corner::Medium);
    auto* pricing = pp->AddComponent<PricingPanel>();
    // Made without a handler; UpdatePricingPanel attaches one for the option being shown.
    pricing->CoinButton = Button(pp, "CoinButton", {{0, 0}, {0.5f, 1}, {8, 8}, {-4, -8}}, "", look::ButtonKind::Primary, nullptr);
    pricing->_coinButtonText = PricedLabel(pricing->CoinButton.get(), look::icon::coin, km::Color::White(), look::palette::textDark, 24);
    pricing->VideoAdsButton = Button(pp, "VideoAdsButton", {{0.5f, 0}, {1, 1}, {4, 8}, {-8, -8}}, "", look::ButtonKind::Go, nullptr);
    pricing->_videoAdButtonText = PricedLabel(pricing->VideoAdsButton.get(), look::icon::video, Hex(look::palette::text), look::palette::text, 18);

    // The paint-finish panel, beside the colour palette.
    km::Object* fp = Rounded(root, "FinishPanel", At({0.f, 0.5f}, {190, 300}, {look::space::edge + 95, 60}), Hex(look::palette::panel, 0.92f),
                             look::Corner::Large);
    auto* finish = fp->AddComponent<CarPaintFinishOptionPanel>();
    static const char* finishNames[4] = {"Glossy", "Metallic", "Chrome", "Matte"};
    for (int i = 0; i < 4; ++i) {
        // The button order and finishNames must follow the numeric order of the finish type, since
        // the loop index is cast straight to it.
        const Finish f = static_cast<Finish>(i);
        km::Ref<CarPaintFinishOptionPanel> fpRef = finish;
        finish->options[i] = Button(fp, finishNames[i], At({0.5f, 1.f}, {170, 60}, {0, -40.f - float(i) * 70.f}),
                                    std::string("Customisation.Finish.") + finishNames[i], look::ButtonKind::Secondary,
                                    [fpRef, f] {
                                        if (fpRef) fpRef->Choose(f);
                                    },
                                    this);
    }
    finish->onFinishSelected.Add(this, [self](Finish f) {
        if (self) self->OnFinishSelected(f);
    });
    // This first call also records the panel's resting place, so the panel must already be laid
    // out here.
    finish->Hide();

    // The colour strip panel and the neon palette panel take the palette's place.

    km::Object* sp = Panel(buttons, "SpectrumPanel", Fill(), km::Color{0, 0, 0, 0});
    _SpectrumPenalGO = sp;
    km::Object* strip = Panel(sp, "Strip", At({0.5f, 0.5f}, {700, 60}, {0, -10}), km::Color::White());
    strip->GetComponent<km::Image>()->SetSprite(km::Sprite::Create(SpectrumStripTexture()));
    auto* xpick = strip->AddComponent<ColorPickerXOnly>();
    xpick->strip = SpectrumStripTexture();
    km::Object* xm = Panel(strip, "Marker", At({0.5f, 0.5f}, {14, 80}), km::Color::White());
    xm->GetComponent<km::Image>()->raycastTarget = false;
    xpick->pickerObj = xm;
    colorStrip = xpick;
    Button(sp, "CloseButton", At({1.f, 0.5f}, {150, 70}, {-look::space::edge - 75, 0}), "Customisation.Done", look::ButtonKind::Primary,
           on(&CarCustomisationUI::CloseColorSpectrumPanel), this);
    sp->SetActive(false);

    km::Object* np = Panel(buttons, "NeonSpectrumPanel", Fill(), km::Color{0, 0, 0, 0});
    _NeonSpectrumPanelGO = np;
    km::Object* pad = Panel(np, "Palette2D", At({0.5f, 0.5f}, {420, 150}, {0, -10}), km::Color::White());
    pad->GetComponent<km::Image>()->SetSprite(km::Sprite::Create(NeonPaletteTexture()));
    auto* npick = pad->AddComponent<ColorPicker>();
    npick->palette = NeonPaletteTexture();
    km::Object* nm = Panel(pad, "Marker", At({0.5f, 0.5f}, {18, 18}), km::Color::White());
    nm->GetComponent<km::Image>()->raycastTarget = false;
    npick->picker = nm;
    colorPicker = npick;
    // Dragging or reopening the palette comes in here too, since the picker reports each placement
    // of its marker.
    npick->onColorPicked.Add(this, [self](km::Color c) {
        if (self) self->NeonColorPicked(c);
    });
    Button(np, "CloseButton", At({1.f, 0.5f}, {150, 70}, {-look::space::edge - 75, 0}), "Customisation.Done", look::ButtonKind::Primary,
           on(&CarCustomisationUI::CloseNeonSpectrumPanel), this);
    np->SetActive(false);

    // Pop-ups hang on the bottom panel, anchored to its top edge and raised from there, so they
    // move with it when it slides.
    popupParentCanvas = panel;
    buttons->SetActive(false);
    // Wide screens: the controls keep 50 units from the sides; the bottom bar still runs to them.
    FitScreenShape(root, {"FreeLookArea", "CustomisePanel"});
    for (km::Object* o : {row, around, sp, np}) FitScreenShape(o, {});
}

KM_COMPONENT(CarCustomisationUI) {
    t.Method("ShowCustomiseOptions", &CarCustomisationUI::ShowCustomiseOptions);
    t.Method("ResetAll", &CarCustomisationUI::ResetAll);
    t.Method("ResetCurrent", &CarCustomisationUI::ResetCurrent);
    t.Method("ColorOptionClickedForColorSpectrum", &CarCustomisationUI::ColorOptionClickedForColorSpectrum);
    t.Method("CloseColorSpectrumPanel", &CarCustomisationUI::CloseColorSpectrumPanel);
    t.Method("NeonOptionClickedForNeonSpectrum", &CarCustomisationUI::NeonOptionClickedForNeonSpectrum);
    t.Method("CloseNeonSpectrumPanel", &CarCustomisationUI::CloseNeonSpectrumPanel);
    t.Method("ShowColorButtons", &CarCustomisationUI::ShowColorButtons);
    t.Method("ShowDecalButtons", &CarCustomisationUI::ShowDecalButtons);
    t.Method("ShowRimButtons", &CarCustomisationUI::ShowRimButtons);
    t.Method("ShowSpoilerButtons", &CarCustomisationUI::ShowSpoilerButtons);
    t.Method("ShowNeonButtons", &CarCustomisationUI::ShowNeonButtons);
    t.Method("ShowPoliceDecal", &CarCustomisationUI::ShowPoliceDecal);
    t.Method("EnableFreeCam", &CarCustomisationUI::EnableFreeCam);
    t.Method("RevertBackCam", &CarCustomisationUI::RevertBackCam);
}

// --- option tile ---------------------------------------------------------------------------------

void CarCustomOptionDisplay::Init(CO kind, int optionIndex, int finishType) {
    // Fills the tile for one option. The image is switched on and the finish overlay off before
    // anything else, because the tile may have shown another kind before.
    CarCustomisation* c = Car();
    if (!c || !customImage) return;
    customImage->gameObject()->SetActive(true);
    if (overlayImage) overlayImage->gameObject()->SetActive(false);
    switch (kind) {
    case CO::COLORS:
        // The palette has a fixed colour for 0 to 3 only; for another index the image keeps the
        // colour it had.
        if (optionIndex >= 0 && optionIndex < 4) customImage->color = c->PaletteColor(optionIndex);
        if (overlayImage) {
            // The finish sprites have to be set up before GetSprite is asked for one. The overlay
            // shows only if a sprite came back, as an empty image would cover the colour.
            CarPaintFinish::Initialise();
            overlayImage->SetSprite(km::Sprite::Create(CarPaintFinish::GetSprite(static_cast<Finish>(finishType))));
            overlayImage->gameObject()->SetActive(overlayImage->activeSprite() != nullptr);
        }
        break;
    case CO::DECALS: {
        auto icon = c->GetDecalIcon(optionIndex);
        // A missing picture clears the sprite, so the previous option's decal doesn't stay on the
        // tile.
        customImage->SetSprite(icon ? km::Sprite::Create(icon) : std::shared_ptr<km::Sprite>());
        customImage->color = km::Color::White();
        break;
    }
    case CO::NEONS: {
        km::Color n = c->GetNeonLight(optionIndex);
        n.a = 1.f;
        customImage->color = n;
        break;
    }
    case CO::RIMS:
    case CO::SPOILERS: {
        auto icon = OptionIcon(kind, optionIndex);
        customImage->SetSprite(icon ? km::Sprite::Create(icon) : std::shared_ptr<km::Sprite>());
        // The tint is white for a real picture and grey when there is none, so the tile doesn't
        // turn into a bare white square.
        customImage->color = icon ? km::Color::White() : Hex(0x475569);
        break;
    }
    default: customImage->color = Hex(0x475569); break;
    }
    // Options count from 0 in the code and from 1 for the player, so index 2 reads as number 3.
    if (label) label->SetText(Text(CategoryKey(kind)) + " " + std::to_string(optionIndex + 1));
    if (priceText) {
        const CustomOptionPricing p = c->PriceOf(kind, optionIndex, Finish::GLOSSY);
        const bool locked = kind == CO::COLORS ? !c->isColorOptionUnlocked(optionIndex, static_cast<Finish>(finishType))
                                               : !c->isOptionUnlocked(optionIndex, kind);
        // An owned option shows no price. A locked one shows its coins, or the videos still to
        // watch when it has no coin price.
        priceText->SetText(!locked ? "" : p.Coins > 0 ? std::to_string(p.Coins)
                                                      : Videos(c->GetVideoCountRequired(kind, optionIndex, p.VideoAds)));
    }
}

// Takes the tile back to a plain white image without sprite or overlay, ready for the next Init.
void CarCustomOptionDisplay::ResetTheButtonUIForTesting() {
    if (customImage) {
        customImage->gameObject()->SetActive(true);
        customImage->SetSprite(std::shared_ptr<km::Sprite>());
        customImage->color = km::Color::White();
    }
    if (overlayImage) overlayImage->gameObject()->SetActive(false);
}

KM_COMPONENT(CarCustomOptionDisplay) {}
