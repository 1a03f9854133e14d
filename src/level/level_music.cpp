/*
 * Prepares one audio source per holder with a clip chosen by a counter shared across levels, then
 * starts it separately so that a repeated start does not restart the music.
 */
#include "level/level_music.hpp"

#include "engine/audio/audio_source.hpp"
#include "engine/core/object.hpp"
#include "sound/audio_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace level_music {

using VGC = VrelGameConstants;

void SetUp(km::Object& holder) {
    auto* source = holder.GetComponent<km::AudioSource>();
    // The looping and play-on-awake settings apply only to a source added here; an existing one
    // keeps its own.
    if (!source) {
        source = holder.AddComponent<km::AudioSource>();
        source->playOnAwake = false;
        source->loop = true;
    }
    if (AudioManager::aud && AudioManager::aud->BGAudio.size() >= 2) {
        const auto& clips = AudioManager::aud->BGAudio;
        // The modulo keeps the index in range: counts 0, 1, 2 pick clips 0, 1, 2 of three, while
        // with two clips count 2 picks clip 0.
        source->clip = clips[static_cast<size_t>(VGC::BGMusicCount) % clips.size()];
        VGC::BGMusicCount += 1;
        if (VGC::BGMusicCount >= 3) VGC::BGMusicCount = 0;
    }
    source->spatialBlend = 0.f;
    if (!holder.GetComponent<ControlMusic>()) holder.AddComponent<ControlMusic>();
}

void Start(km::Object& holder) {
    auto* source = holder.GetComponent<km::AudioSource>();
    if (!source || !source->clip || source->isPlaying()) return;
    source->Play();
    if (auto* control = holder.GetComponent<ControlMusic>()) control->UpdateVolume();
}

void ResetEffectFades() {
    if (AudioManager::aud) AudioManager::aud->AudioDefaultValuesSetForFadeInSFX();
}

}  // namespace level_music
