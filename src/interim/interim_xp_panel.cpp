/*
 * Plays the XP gain of a win and pays out the level-up bonus. Start compares the level stored at
 * the last showing with the one the star total gives now, and that comparison decides whether
 * there is a bonus to collect. The bar runs through xp::AnimateBar, which also moves the stored
 * previous values forward. Collecting credits the wallet, counts the shown balance up and closes
 * the panel, handing control back to the interim screen. Start has to run before the bar and the
 * bonus, since both read the levels it sets.
 */
#include "interim/interim_xp_panel.hpp"

#include <algorithm>

#include "interim/interim_screen.hpp"
#include "interim/xp.hpp"
#include "hud/hud_common.hpp"
#include "levelend/particle_spawner.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(InterimScreenXPManager) {
    t.Field("XPPanel", &InterimScreenXPManager::XPPanel);
    t.Field("duration", &InterimScreenXPManager::duration);
    t.Field("XPFillSlider", &InterimScreenXPManager::XPFillSlider);
    t.Field("XPLevelText", &InterimScreenXPManager::XPLevelText);
    t.Field("okButton", &InterimScreenXPManager::okButton);
    t.Field("XPBarGlow", &InterimScreenXPManager::XPBarGlow);
    t.Field("interimCar", &InterimScreenXPManager::interimCar);
    t.Field("bonusText", &InterimScreenXPManager::bonusText);
    t.Field("coinBalance", &InterimScreenXPManager::coinBalance);
    t.Field("collectBtn", &InterimScreenXPManager::collectBtn);
    t.Field("storeBtn", &InterimScreenXPManager::storeBtn);
    t.Method("StartXPAnim", &InterimScreenXPManager::StartXPAnim);
    t.Method("XPProgress", &InterimScreenXPManager::XPProgress);
    t.Method("OK", &InterimScreenXPManager::OK);
    t.Method("CalculateBonus", &InterimScreenXPManager::CalculateBonus);
    t.Method("CollectCoins", &InterimScreenXPManager::CollectCoins);
    t.Method("CloseInterimXPScreen", &InterimScreenXPManager::CloseInterimXPScreen);
    t.Method("ShowInterimScreenRandomCar", &InterimScreenXPManager::ShowInterimScreenRandomCar);
}

KM_COMPONENT(StartXPAnim) { t.Method("StartXPAnimation", &StartXPAnim::StartXPAnimation); }

// Forwards to the panel registered in _inst, and does nothing while there is none.
void StartXPAnim::StartXPAnimation() {
    if (auto* m = InterimScreenXPManager::_inst.get()) m->StartXPAnim();
}

namespace {
void SetText(const km::Ref<km::UiText>& t, const std::string& s) {
    if (auto* p = t.get()) p->SetText(s);
}
void SetBar(const km::Ref<km::Slider>& s, float v) {
    if (auto* p = s.get()) p->SetValueWithoutNotify(v);
}
}  // namespace

// The first panel keeps _inst; a later one leaves it alone while the first is registered.
void InterimScreenXPManager::Awake() {
    if (!_inst) _inst = this;
}

// Clears _inst only if it is this panel, so destroying a second one does not unregister the first.
void InterimScreenXPManager::OnDestroy() {
    if (_inst.get() == this) _inst = nullptr;
}

void InterimScreenXPManager::Start() {
    SetText(coinBalance, std::to_string(ScoreManager::GetCoinBalance()));
    // The label starts at the level held before this win (the stored level of the last showing)
    // and turns to the new one only when the bar passes full.
    levelBefore_ = std::max(1, VGC::previousXPInterimInt.get());
    SetText(XPLevelText, std::to_string(levelBefore_));
    xpLevelInc = VGC::previousXPFloat.get();
    SetBar(XPFillSlider, xpLevelInc);
    XPSplit s = xp::SplitStored();
    xpLevel = s.value;
    xpLevelUP = s.wholePart + 1;
    // Without a new level there is no level-up bonus: the panel shows the bar and its OK.
    if (!LevelGained())
        if (auto* c = collectBtn.get()) c->gameObject()->SetActive(false);
    if (auto* screen = InterimScreen::instance.get()) screen->StartCoinAnim();
    VGC::CurrentXPValue = xpLevelUP;
    // Overwrites the level that levelBefore_ was read from, so it must come after that read. The
    // next showing compares against this value: 29 stars store level 3, and a win that brings 31
    // gives level 4, a gain.
    VGC::previousXPInterimInt = xpLevelUP;
}

// The target is the XP won since the last animation. AnimateBar sets previousXP to xpLevel, so a
// second call would get a target of 0. The flag makes CalculateXP::Start show the final fill at
// once instead of playing the same gain again.
void InterimScreenXPManager::StartXPAnim() {
    VGC::isIntroXPAnimPlayed = true;
    XPProgress(xpLevel - VGC::previousXP.get());
}

void InterimScreenXPManager::XPProgress(float target) {
    // The run holds a pointer to xpLevelInc and callbacks that capture this, so it relies on the
    // panel staying alive. The timer starts at 0, so the bar takes the whole duration whatever its
    // starting fill.
    xp::BarRun run{XPFillSlider, XPBarGlow, &xpLevelInc, target, xpLevel, duration, false, {}, {}};
    run.onFull = [this] { SetText(XPLevelText, std::to_string(xpLevelUP)); };
    run.onEnd = [this] {
        if (auto* o = okButton.get()) {
            o->SetActive(true);
            // With no bonus to collect the OK is the panel's one control.
            auto* screen = InterimScreen::instance.get();
            // An open pop-up keeps the focus. After a level gain the OK is shown too, but is not
            // selected, as Collect is there as well.
            if (!LevelGained() && !(screen && screen->PopupOpen())) hud::Select(o);
        }
    };
    StartRoutine(xp::AnimateBar(std::move(run)));
}

void InterimScreenXPManager::OK() {
    if (auto* c = interimCar.get()) c->SetActive(true);
}

void InterimScreenXPManager::CalculateBonus() {
    if (!LevelGained()) {
        CurrentXPBonus = 0;
        SetText(bonusText, "");
        return;
    }
    // The cast drops the fraction: a multiplier of 0.5 on 25 coins would pay 12.
    const int bonus = static_cast<int>(VGC::XPBonusMultiplier.get() * static_cast<float>(VGC::TotalCoinsEarned()));
    CurrentXPBonus = bonus;
    SetText(bonusText, km::Localization::Format(StateLinks::Localise("LevelUp.Bonus.Text"), {bonus}));
}

// An empty line means no bonus was announced, and it stays empty. Otherwise the stored bonus is
// formatted again, not recalculated.
void InterimScreenXPManager::UpdateLocalisedTexts() {
    if (bonusText && !bonusText->text.empty())
        SetText(bonusText, km::Localization::Format(StateLinks::Localise("LevelUp.Bonus.Text"), {CurrentXPBonus.get()}));
}

// Below 30 the division gives 0, and the floor of 1 keeps the count-up loop from running forever.
// A bonus of 100 gives steps of 3, so 34 steps that end on 102 above the start.
int InterimScreenXPManager::CountStep(int bonus) { return std::max(1, bonus / 30); }

void InterimScreenXPManager::CollectCoins() {
    if (collected_) return;   // the bonus is paid once, however often the button is pressed
    collected_ = true;
    if (auto* b = storeBtn.get()) b->interactable = false;
    auto& spawner = ParticleSpawner::Instance();
    if (auto* c = spawner.spawnedConfettiParticle.get()) c->SetActive(false);
    spawner.SpawnCoinFallingBGEffect();
    if (auto* b = collectBtn.get()) b->interactable = false;
    StartRoutine(CountIn());
}

km::Routine InterimScreenXPManager::CountIn() {
    const int bonus = std::max(0, CurrentXPBonus.get());
    // Read before the wallet is credited; read afterwards, the count would start with the bonus
    // already in it.
    int shown = ScoreManager::GetCoinBalance();
    // The coins are the wallet's at once; a change made elsewhere during the count stands.
    ScoreManager::UpdateCoinBalance(bonus);
    const int target = shown + bonus;
    const int step = CountStep(bonus);
    while (shown < target) {
        shown += step;   // the last step may show a little past the target; the final line shows the balance
        SetText(coinBalance, std::to_string(shown));
        co_await km::WaitRealSeconds{0.1f};
    }
    SetText(coinBalance, std::to_string(ScoreManager::GetCoinBalance()));
    co_await km::WaitRealSeconds{1.0f};
    // Undoes the lock CollectCoins put on the store button; the collect button stays disabled.
    if (auto* b = storeBtn.get()) b->interactable = true;
    CloseInterimXPScreen();
}

void InterimScreenXPManager::ShowInterimScreenRandomCar() {
    if (auto* c = interimCar.get()) c->SetActive(true);
    if (auto* screen = InterimScreen::instance.get())
        if (auto* canvas = screen->interimCanvas.get()) canvas->renderMode = km::RenderMode::ScreenSpaceCamera;
}

void InterimScreenXPManager::CloseInterimXPScreen() {
    if (auto* c = ParticleSpawner::Instance().spawnedCoinParticle.get()) c->SetActive(false);
    ShowInterimScreenRandomCar();
    // Hidden before the screen is told, because FocusNextButton expects the panel to be gone.
    gameObject()->SetActive(false);
    if (auto* screen = InterimScreen::instance.get()) {
        screen->StartCoinAnim();
        screen->FocusNextButton();
    }
}
