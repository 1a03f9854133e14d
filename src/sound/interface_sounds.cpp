#include "sound/interface_sounds.hpp"

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/ui/selectable.hpp"
#include "state/score_manager.hpp"

KM_COMPONENT(InterfaceSounds) {
    t.Field("volume", &InterfaceSounds::volume);
    t.Field("lastPlayed", &InterfaceSounds::lastPlayed);
    t.Method("Press", &InterfaceSounds::Press);
    t.Method("PageTurn", &InterfaceSounds::PageTurn);
    t.Method("CoinTick", &InterfaceSounds::CoinTick);
    t.Method("Star", &InterfaceSounds::Star);
    t.Method("Unlock", &InterfaceSounds::Unlock);
    t.Method("Reward", &InterfaceSounds::Reward);
    t.Method("Denied", &InterfaceSounds::Denied);
    t.Method("Tick", &InterfaceSounds::Tick);
    t.Method("TickLast", &InterfaceSounds::TickLast);
}
KM_COMPONENT(PopupSound) {}

void InterfaceSounds::Awake() {
    if (!km::ClaimSingleton(this, instance)) return;
    source_ = GetComponent<km::AudioSource>();
    if (!source_) {
        source_ = gameObject()->AddComponent<km::AudioSource>();
        source_->playOnAwake = false;
        source_->clip = km::AudioClip::Find(kPress);
    }
    if (!source_->outputAudioMixerGroup) source_->outputAudioMixerGroup = km::AudioSystem::mixer().FindGroup("SFXInGame");
    km::Button::anyPressed.Bind(*this);
}

void InterfaceSounds::OnEnable() {
    sceneToken_ = km::SceneManager::sceneLoaded.Add(this, [](km::Scene* s, km::LoadMode) {
        if (s)
            for (km::Object* root : s->GetRootObjects()) MarkWindows(root);
    });
    // Coins coming into the wallet: a coin for a few, the reward's arpeggio for a real prize.
    balance_ = ScoreManager::GetCoinBalance();
    coinToken_ = ScoreManager::OnCoinBalanceUpdate.Add(this, [this] {
        const int now = ScoreManager::GetCoinBalance();
        const int gained = now - balance_;
        balance_ = now;
        if (gained >= 100) Play(kReward, 0.8f);
        else if (gained > 0) Play("synth:coin", 0.7f);
    });
}

void InterfaceSounds::OnDisable() {
    if (sceneToken_) km::SceneManager::sceneLoaded.Remove(sceneToken_);
    if (coinToken_) ScoreManager::OnCoinBalanceUpdate.Remove(coinToken_);
    sceneToken_ = coinToken_ = 0;
}

void InterfaceSounds::OnDestroy() {
    if (instance.get() != this) return;
    instance.reset();
    km::Button::anyPressed.Unbind(*this);
}

void InterfaceSounds::LateUpdate() {
    // Quiet grants (the first run's coins, a restored purchase) move the wallet without an event:
    // the next credit must be measured from what the wallet holds now, not from the last event.
    balance_ = ScoreManager::GetCoinBalance();
    for (auto& w : closing_)
        if (w && !w->gameObject()->activeInHierarchy()) Play(kClose, 0.8f);
    closing_.clear();
}

void InterfaceSounds::Play(std::string_view clip, float volumeScale, float pitch) {
    InterfaceSounds* self = instance.get();
    if (!self || !self->source_ || !self->source_->isActiveAndEnabled()) return;
    if (auto c = km::AudioClip::Find(clip)) {
        self->source_->pitch = pitch;
        self->source_->PlayOneShot(c, self->volume * volumeScale);
        self->lastPlayed = clip;
    }
}

void InterfaceSounds::MarkWindows(km::Object* root) {
    if (!root) return;
    if (root->name == "Window" && !root->GetComponent<PopupSound>()) {
        PopupSound::marking = true;
        root->AddComponent<PopupSound>();
        PopupSound::marking = false;
    }
    for (km::Transform* c : root->transform().children()) MarkWindows(c->gameObject());
}

void PopupSound::OnEnable() {
    if (marking) return;
    // The pop-up's name says what it is: not enough coins, something unlocked, a reward.
    const km::Transform* up = transform().parent();
    const std::string& kind = up ? up->gameObject()->name : gameObject()->name;
    auto has = [&](const char* word) { return kind.find(word) != std::string::npos; };
    if (has("NotEnough")) InterfaceSounds::Play(InterfaceSounds::kDenied);
    else if (has("Unlocked")) InterfaceSounds::Play(InterfaceSounds::kUnlock);
    else if (has("Reward") || has("Gift")) InterfaceSounds::Play(InterfaceSounds::kReward, 0.8f);
    else InterfaceSounds::Play(InterfaceSounds::kOpen, 0.8f);
}

void PopupSound::OnDisable() {
    // A window going with its scene is destroyed before the frame ends: only one still there
    // at the end of the frame was closed.
    if (InterfaceSounds::instance) InterfaceSounds::instance->closing_.push_back(this);
}
