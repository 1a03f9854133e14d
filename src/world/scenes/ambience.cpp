#include "world/scenes/ambience.hpp"

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/object.hpp"

namespace world {

km::AudioSource* PlaceBed(km::Object* parent, std::string_view name, std::string_view clip, float volume) {
    km::Object* o = km::CreateObject(std::string(name), parent);
    auto* s = o->AddComponent<km::AudioSource>();
    s->clip = km::AudioClip::Find(clip);
    s->loop = true;
    s->playOnAwake = true;
    s->volume = volume;
    s->spatialBlend = 0.f;
    // The effects slider and switch act on this group.
    s->outputAudioMixerGroup = km::AudioSystem::mixer().FindGroup("SFXInGame");
    // Placed in a running scene, the source was enabled before it had its clip.
    if (s->isActiveAndEnabled() && !s->isPlaying()) s->Play();
    return s;
}

}  // namespace world
