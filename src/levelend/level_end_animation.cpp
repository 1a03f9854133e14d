#include "levelend/level_end_animation.hpp"
#include "levelend/particle_spawner.hpp"

#include <algorithm>

#include "levelend/game_over.hpp"
#include "levelend/upsell_manager.hpp"
#include "engine/anim/tween.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_tween.hpp"
#include "sound/interface_sounds.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(LevelEndAnimationManager) {
    t.Field("_leftPanel", &LevelEndAnimationManager::_leftPanel);
    t.Field("_rightPanel", &LevelEndAnimationManager::_rightPanel);
    t.Field("_header2X3X", &LevelEndAnimationManager::_header2X3X);
    t.Field("_labelMessageRect", &LevelEndAnimationManager::_labelMessageRect);
    t.Field("_videoButtonRect", &LevelEndAnimationManager::_videoButtonRect);
    t.Field("_glowLine", &LevelEndAnimationManager::_glowLine);
    t.Field("_bottomButtons", &LevelEndAnimationManager::_bottomButtons);
    t.Field("_stars", &LevelEndAnimationManager::_stars);
    t.Field("_masks", &LevelEndAnimationManager::_masks);
    t.Field("_labelWellDone", &LevelEndAnimationManager::_labelWellDone);
    t.Field("_labelCoinsValue", &LevelEndAnimationManager::_labelCoinsValue);
    t.Field("_labelMultipliedCoins", &LevelEndAnimationManager::_labelMultipliedCoins);
    t.Field("_coinImage", &LevelEndAnimationManager::_coinImage);
    t.Field("_coinImageRightPanel", &LevelEndAnimationManager::_coinImageRightPanel);
    t.Field("_videoButtonCanvasGroup", &LevelEndAnimationManager::_videoButtonCanvasGroup);
    t.Field("_glowLineEndPos", &LevelEndAnimationManager::_glowLineEndPos);
    t.Field("ended", &LevelEndAnimationManager::ended);
    t.Method("StartAnimation", &LevelEndAnimationManager::StartAnimation);
}

namespace {
// Every tween of the chain runs on real time and dies with the screen.
km::Tween Own(km::Tween t, const km::Component* owner) { return std::move(t.SetUnscaled().SetLink(owner)); }
// Null when the object is unset or carries no graphic; callers test the result once for both.
km::Graphic* GraphicOf(const km::Ref<km::Object>& o) { return o ? o->GetComponent<km::Graphic>() : nullptr; }
}  // namespace

std::string LevelEndAnimationManager::GetInterimCaptionText(int starCount) {
    if (starCount == 3) return StateLinks::Localise("InterimScreen.Superb.Text");
    if (starCount == 2) return StateLinks::Localise("InterimScreen.Great.Text");
    // Takes 1 star, 0 and any number outside 2 and 3.
    return StateLinks::Localise("InterimScreen.YouCanDoBetter.Text");
}

std::string LevelEndAnimationManager::GetInterimCaptionText() const { return GetInterimCaptionText(VGC::currentStarCount); }

float LevelEndAnimationManager::MultipliedCoins(int multiplier) { return float(multiplier) * float(VGC::TotalCoinsEarned()); }

void LevelEndAnimationManager::Awake() {
    // The places must be read before the offsets below overwrite them, as they are the targets the
    // later steps slide to.
    if (auto* r = _leftPanel.get()) _finalPositionLeftPanel = r->anchoredPosition;
    if (auto* r = _rightPanel.get()) _finalPositionRightPanel = r->anchoredPosition;
    if (auto* r = _labelMessageRect.get()) _finalPositionMessageLabel = r->anchoredPosition;
    // A lost level keeps the scene's own layout, since no animation will bring the panels back.
    if (!VGC::IsLevelWon) return;
    if (auto* g = _videoButtonCanvasGroup.get()) {
        g->alpha = 0;
        // An invisible button could still take taps, so it is disabled until Step2 starts to fade
        // it in.
        g->interactable = false;
    }
    if (auto* r = _leftPanel.get()) r->anchoredPosition.x = 0;
    if (auto* r = _rightPanel.get()) r->anchoredPosition.x = 1280;
    // Parks the header one right-panel width to the side; Step3 slides it back to 0.
    if (auto* r = _header2X3X.get()) r->anchoredPosition.x = _rightPanel ? _rightPanel->sizeDelta.x : 0.f;
    if (auto* r = _labelMessageRect.get()) r->anchoredPosition.x = 750;
    for (auto& s : _stars)
        if (auto* r = s.get()) {
            r->transform().SetLocalScale(glm::vec3(0.f));
            r->transform().SetLocalEulerAngles({0, 0, -179});
            r->gameObject()->SetActive(false);
        }
    for (auto* t : {&_labelCoinsValue, &_labelMultipliedCoins, &_labelWellDone})
        if (auto* p = t->get()) p->SetText("");
    // Below its resting height of 0, to which Step6 raises it.
    if (auto* r = _bottomButtons.get()) r->anchoredPosition.y = -100;
    if (auto* g = GraphicOf(_coinImageRightPanel)) g->color.a = 0;
}

void LevelEndAnimationManager::CloseUpPanels(km::RectTransform* middle) {
    auto* right = _rightPanel.get();
    auto* left = _leftPanel.get();
    if (!right || !middle || !left) return;
    const bool leftShown = left->gameObject()->activeSelf(), rightShown = right->gameObject()->activeSelf();
    // One hidden panel is the only case with a gap to close.
    if (leftShown == rightShown) return;   // both (the full row) or neither (the middle alone, centred)
    auto* parent = middle->parentRect();
    // Positions can be compared only within one parent, so anything else leaves the layout as it
    // is.
    if (!parent || parent != right->parentRect() || parent != left->parentRect()) return;
    // Centres in the parent's own (unmirrored) units, from each one's anchor and final place.
    km::Canvas::ForceUpdateCanvases();
    // The canvas update just above makes this width current. A width of 0 or less means there is
    // no usable layout, and nothing is moved.
    const float w = parent->rect().width;
    if (w <= 0) return;
    const float middleX = middle->anchorMin.x * w + middle->anchoredPosition.x;
    // Uses the recorded place, not the current one, because in a won level Awake has already moved
    // the side panels away.
    const float goneX = leftShown ? right->anchorMin.x * w + _finalPositionRightPanel.x
                                  : left->anchorMin.x * w + _finalPositionLeftPanel.x;
    // Half the gap centres the pair. With the left at 220, the middle at 640 and the hidden right
    // at 1060, the shift is 210: the middle goes to 850 and the left to 430, whose midpoint is 640
    // again. The shift adds to the present position, so a second call would move the pair further.
    const float shift = (goneX - middleX) / 2;
    middle->anchoredPosition.x += shift;
    glm::vec2& finalOther = leftShown ? _finalPositionLeftPanel : _finalPositionRightPanel;
    // In a won level only the target changes, and the panel slides to it in Step2 or Step3.
    finalOther.x += shift;
    // Without the win animation the panels already stand at their final places.
    if (!VGC::IsLevelWon) (leftShown ? left : right)->anchoredPosition.x += shift;
}

// Leaves ended false, so RefreshCaption does nothing on this path.
void LevelEndAnimationManager::ShowWithoutAnimation() {
    // The masks stand open at once, as the win animation leaves them.
    for (auto& m : _masks)
        if (auto* r = m.get()) r->sizeDelta.y = kMaskOpenHeight;
    if (auto* t = _labelCoinsValue.get()) t->SetText(std::to_string(VGC::TotalCoinsEarned()));
    if (auto* t = _labelMultipliedCoins.get())
        t->SetText(std::to_string(static_cast<int>(MultipliedCoins(UpsellManager::Multiplier()))));
}

void LevelEndAnimationManager::RefreshCaption() {
    // Before the end the caption may still be typing, and that tween would write over a new text.
    if (auto* t = _labelWellDone.get(); t && ended) t->SetText(GetInterimCaptionText());
}

void LevelEndAnimationManager::StartAnimation() {
    ended = false;
    _animStartTime = static_cast<float>(km::Time::realtimeSinceStartup());
    // Keeps the loop inside the star list: a count of 5 with 3 star widgets gives 3, and a
    // negative one gives 0.
    const int n = std::clamp(VGC::currentStarCount, 0, static_cast<int>(_stars.size()));
    if (auto* t = _labelWellDone.get()) {
        // The callback gets its own reference and tests it again, as the coin may be gone by the
        // time the caption is typed.
        km::Ref<km::Object> coin = _coinImage;
        Own(km::UiTween::TypeText(*t, GetInterimCaptionText(), d, km::UiTween::Scramble::None, true), this)
            .SetDelay(d)
            .OnComplete([coin, this] {
                if (coin) Own(km::Tween::LocalRotate(coin->transform(), {0, 720, 0}, 1.f, km::RotateMode::LocalAxisAdd), this);
            });
    }
    // Star i starts at i * d, and its chime comes at 0.6 of its step. The third, i = 2, starts at
    // 0.75 s and chimes at 0.975 s with pitch 1.24. A missing widget is skipped but its time slot
    // remains.
    for (int i = 0; i < n; ++i) {
        auto* r = _stars[i].get();
        if (!r) continue;
        // Each star chimes as it lands, a step higher than the one before.
        Own(km::Tween::DelayedCall(i * d + 0.6f * d, [i] { InterfaceSounds::Play(InterfaceSounds::kStar, 0.9f, 1.f + 0.12f * i); }, true), this);
        // Active at once but still at scale 0, so it stays unseen until its own delay is over.
        r->gameObject()->SetActive(true);
        Own(km::Tween::Scale(r->transform(), 1.f, d), this).SetDelay(i * d).SetEase(km::Ease::OutCubic);
        Own(km::Tween::LocalRotate(r->transform(), {0, 0, 0}, d, km::RotateMode::Fast), this).SetDelay(i * d).SetEase(km::Ease::OutCubic);
    }
    // Once the stars are in, the win's confetti: the next of its kinds each time.
    if (n > 0) Own(km::Tween::DelayedCall(n * d, [] { ParticleSpawner::Instance().SpawnBGEffect(); }, true), this);
    const std::string coins = std::to_string(VGC::TotalCoinsEarned());
    // Ten ticks, 0.2 of a step apart, fit inside the two-step count. With three stars they run
    // from 1.125 s to 1.8 s and the count ends at 1.875 s.
    if (VGC::TotalCoinsEarned() > 0)   // the coins count up with a tick for every few
        for (int k = 0; k < 10; ++k)
            Own(km::Tween::DelayedCall(n * d + k * 0.2f * d, [] { InterfaceSounds::Play(InterfaceSounds::kCoinTick, 0.6f); }, true), this);
    // The label's completion leads on to Step2. Without a label a plain delay of the same length
    // does, so the timing is unchanged.
    if (auto* t = _labelCoinsValue.get())
        Own(km::UiTween::TypeText(*t, coins, 2 * d, km::UiTween::Scramble::Numerals, false), this).SetDelay(n * d).OnComplete([this] { Step2(); });
    else
        Own(km::Tween::DelayedCall(n * d + 2 * d, [this] { Step2(); }, true), this);
}

void LevelEndAnimationManager::Step2() {
    if (auto* r = _leftPanel.get()) Own(km::UiTween::AnchorPos(*r, _finalPositionLeftPanel, d), this);
    // Only the height opens; each mask keeps its present width.
    for (auto& m : _masks)
        if (auto* r = m.get()) Own(km::UiTween::SizeDelta(*r, {r->sizeDelta.x, kMaskOpenHeight}, d), this);
    if (auto* g = _videoButtonCanvasGroup.get()) {
        // Set before the fade, so the button can be pressed while it is still appearing.
        g->interactable = true;
        Own(km::UiTween::Fade(*g, 1.f, d), this).OnComplete([this] { Step3(); });
    } else {
        Own(km::Tween::DelayedCall(d, [this] { Step3(); }, true), this);
    }
}

void LevelEndAnimationManager::Step3() {
    // This pulse loops without end, so no later step may wait for it.
    if (auto* r = _videoButtonRect.get())
        Own(km::Tween::Scale(r->transform(), 1.05f, 1.5f * d), this).SetDelay(0.65f).SetEase(km::Ease::InCubic).SetLoops(-1, km::LoopType::Yoyo);
    // The multiplier is read here, when the label is typed, so the left panel's option should be
    // chosen by now. A multiplier of 3 on 40 coins types 120.
    if (auto* t = _labelMultipliedCoins.get())
        Own(km::UiTween::TypeText(*t, std::to_string(static_cast<int>(MultipliedCoins(UpsellManager::Multiplier()))), 2 * d,
                                  km::UiTween::Scramble::Numerals, false),
            this);
    // Takes 2.5 steps while Step4 starts after 2, so the panel is still sliding for its last
    // 0.1875 s as the message comes in.
    if (auto* r = _rightPanel.get()) Own(km::UiTween::AnchorPos(*r, _finalPositionRightPanel, 2.5f * d), this);
    if (auto* r = _header2X3X.get())
        Own(km::UiTween::AnchorPos(*r, {0, 0}, d), this).SetDelay(d).OnComplete([this] { Step4(); });
    else
        Own(km::Tween::DelayedCall(2 * d, [this] { Step4(); }, true), this);
}

void LevelEndAnimationManager::Step4() {
    if (auto* r = _labelMessageRect.get()) Own(km::UiTween::AnchorPos(*r, _finalPositionMessageLabel, d), this).OnComplete([this] { Step5(); });
    else Own(km::Tween::DelayedCall(d, [this] { Step5(); }, true), this);
}

void LevelEndAnimationManager::Step5() {
    if (auto* g = GraphicOf(_coinImageRightPanel)) Own(km::UiTween::Fade(*g, 1.f, d), this);
    // The one-second spin sets the pace; the fade beside it is over after 0.375 s.
    if (auto* c = _coinImageRightPanel.get())
        Own(km::Tween::LocalRotate(c->transform(), {0, 720, 0}, 1.f, km::RotateMode::LocalAxisAdd), this).OnComplete([this] { Step6(); });
    else
        Own(km::Tween::DelayedCall(1.f, [this] { Step6(); }, true), this);
}

void LevelEndAnimationManager::Step6() {
    // Also endless, so the bottom buttons, not the glow, carry the chain to its end.
    if (auto* r = _glowLine.get()) Own(km::UiTween::AnchorPos(*r, _glowLineEndPos, 4.f), this).SetLoops(-1, km::LoopType::Restart);
    // Measured before the buttons rise, so the figure leaves out the last 0.75 s.
    km::Log::Info("BOTTOM_ANIM:" + std::to_string(km::Time::realtimeSinceStartup() - _animStartTime));
    auto done = [this] {
        // Set before the screen is told, so a caption refresh made during AnimationEnded already
        // takes effect.
        ended = true;
        if (auto* g = GameOver::_inst.get()) g->AnimationEnded();
    };
    if (auto* r = _bottomButtons.get()) Own(km::UiTween::AnchorPosY(*r, 0.f, 0.75f), this).OnComplete(done);
    else Own(km::Tween::DelayedCall(0.75f, done, true), this);
}
