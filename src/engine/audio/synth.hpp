#pragma once
// Procedural sounds for everything no recording exists for, so the game is never silent.
// Scene files name them "synth:<name>":
//   engine, engine_idle, engine_low, engine_high   endless engine tone; each playing voice is
//       its own engine, steered with SetParameter("rpm", rev/min) and SetParameter("load", 0..1);
//       the voice's pitch scales it further
//       and SetParameter("limiter", 1) at the rev limiter (the fuel cut's stutter)
//   horn, indicator, gear, crash, coin, reward     one-shots of the car and the rewards
//   ui_press, ui_page, ui_open, ui_close, coin_tick, star, unlock, denied, tick, tick_last
//                                                  the interface's one-shots
//   skid, roll, gravel                             seamless tyre loops (sliding, rolling, loose ground)
//   wiper, footstep, door_open, door_close         one-shots of the world
//   rain, wind, city, town, night, carpark         endless stereo beds of the places
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.hpp"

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
