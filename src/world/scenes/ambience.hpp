#pragma once
// The sound of a place: every base scene carries an "Ambience" object whose bed plays for as
// long as the scene is loaded (the town by day, the night, the city's traffic, the car park's
// hum and echo); the rain and the wind sound from the weather's own objects while they are on.
#include <string_view>

namespace km { class AudioSource; class Object; }

namespace world {

// An endless bed ("synth:city", ...) on a new object under parent (a root object when null),
// heard everywhere, through the in-game effects.
km::AudioSource* PlaceBed(km::Object* parent, std::string_view name, std::string_view clip, float volume);

}  // namespace world
