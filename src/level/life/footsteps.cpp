/*
 * Turns the ground an object covers into footstep sounds. Each Update adds the horizontal distance
 * since the last one to a running total, and a total of one stride plays a one-shot and starts
 * again from zero. Start must come first: it supplies the audio source and the position the first
 * Update measures from.
 */
#include "level/life/footsteps.hpp"

#include <cmath>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"

KM_COMPONENT(Footsteps) {
    t.Field("stride", &Footsteps::stride);
    t.Field("volume", &Footsteps::volume);
}

void Footsteps::Start() {
    source_ = GetComponent<km::AudioSource>();
    if (!source_) {
        source_ = gameObject()->AddComponent<km::AudioSource>();
        source_->playOnAwake = false;
        source_->spatialBlend = 1.f;
        source_->rolloffMode = km::AudioRolloffMode::Linear;
        source_->minDistance = 1.5f;
        source_->maxDistance = 22.f;
        source_->outputAudioMixerGroup = km::AudioSystem::mixer().FindGroup("SFXInGame");
    }
    if (!source_->clip) source_->clip = km::AudioClip::Find("synth:footstep");
    last_ = transform().position();
}

void Footsteps::Update() {
    const glm::vec3 p = transform().position();
    const float dx = p.x - last_.x, dz = p.z - last_.z;
    // Stored before the jump test, so the frame after a jump measures from the new place.
    last_ = p;
    const float d = std::sqrt(dx * dx + dz * dz);
    // A jump (placed somewhere new) is no walk.
    if (d > 2.f) return;
    walked_ += d;
    if (walked_ < stride || !source_ || !source_->isActiveAndEnabled()) return;
    walked_ = 0.f;
    // Left and right feet differ a little in weight and pitch, and no two steps are the same.
    ++step_;
    // Spreads the counter over 0..1: step 1 gives 158 / 255 = 0.62 and pitch 1.02, step 2 gives 60
    // / 255 = 0.24 and pitch 0.95.
    const float wobble = static_cast<float>((step_ * 2654435761u) >> 24) / 255.f;
    source_->pitch = 0.9f + 0.2f * wobble;
    source_->PlayOneShot(source_->clip, volume * (step_ % 2 ? 1.f : 0.8f));
}
