#pragma once
// Procedural sounds for everything no recording exists for, so the game is never silent.
// Scene files name them "synth:<name>":
//   engine, engine_idle, engine_low, engine_high   endless engine tone; each playing voice is
//       its own engine, steered with SetParameter("rpm", rev/min) and SetParameter("load", 0..1);
//       the voice's pitch scales it further
//   horn, indicator, gear, crash, coin, reward     one-shots
//   menu_music                                     a seamless stereo loop
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace km {

class Synth {
public:
    static constexpr std::string_view kPrefix = "synth:";
    static constexpr int kSampleRate = 48000;

    // The named clip (without the prefix), made once and cached; null (logged) for an unknown name.
    static std::shared_ptr<AudioClip> Get(std::string_view name);
    static std::vector<std::string> names();

    // The engine tone's generator, for tools and benchmarks.
    static std::unique_ptr<AudioStream> NewEngineStream(float rpm, float load);
};

}  // namespace km
