#pragma once
// The interface's sounds, one persistent player for every screen: a click for every button and
// toggle that acts, a chime as a pop-up window opens and a softer one as it closes, and the
// named one-shots the screens ask for (a page turning, a coin counted, a star, an unlock, a
// reward, not enough coins, a countdown's ticks). They sound through the in-game effects, so the
// effects slider and switch govern them as they govern the car.
//
// Pop-up windows are the panels named "Window" (every pop-up of the game has one): each scene
// that loads has a PopupSound put on its windows; windows built later by code get one from their
// builder.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/selectable.hpp"

namespace km { class AudioSource; class Object; }

class PopupSound;

class InterfaceSounds : public km::Component, public km::PressListener {
public:
    static inline km::Ref<InterfaceSounds> instance;

    float volume = 0.8f;   // 0..1 of every interface sound
    std::string lastPlayed;   // the clip the latest interface sound played ("synth:coin"), for scripts

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

    // Plays a clip by name ("synth:star"); silently nothing without the player.
    static void Play(std::string_view clip, float volumeScale = 1.f, float pitch = 1.f);
    // Gives every pop-up window under root (and root itself) its open and close sounds.
    static void MarkWindows(km::Object* root);

    static constexpr std::string_view kPress = "synth:ui_press", kPage = "synth:ui_page", kOpen = "synth:ui_open",
                                      kClose = "synth:ui_close", kCoinTick = "synth:coin_tick", kStar = "synth:star",
                                      kUnlock = "synth:unlock", kReward = "synth:reward", kDenied = "synth:denied",
                                      kTick = "synth:tick", kTickLast = "synth:tick_last";

    // Named one-shots, for bindings and scripts.
    void Press() { Play(kPress, 0.7f); }
    // Every button and toggle that acts clicks.
    void Pressed(km::Selectable&) override { Press(); }
    void PageTurn() { Play(kPage); }
    void CoinTick() { Play(kCoinTick, 0.6f); }
    void Star() { Play(kStar); }
    void Unlock() { Play(kUnlock); }
    void Reward() { Play(kReward); }
    void Denied() { Play(kDenied); }
    void Tick() { Play(kTick); }
    void TickLast() { Play(kTickLast); }

private:
    friend class PopupSound;
    km::AudioSource* source_ = nullptr;
    km::Event<km::Scene*, km::LoadMode>::Token sceneToken_ = 0;
    km::Event<>::Token coinToken_ = 0;
    int balance_ = 0;   // coins at the last balance event or frame
    std::vector<km::Ref<PopupSound>> closing_;   // windows hidden this frame: closed, unless destroyed
};

// On a pop-up window: the open chime when it appears, the close chime when it is hidden (not when
// its scene goes away with it).
class PopupSound : public km::Component {
public:
    // A window already showing when it is marked makes no sound.
    static inline bool marking = false;

    void OnEnable() override;
    void OnDisable() override;
};
