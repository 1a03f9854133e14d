#pragma once
// The audio source and listener components. A source is a voice placed on a scene object: it
// joins the shared renderer for its whole life, plays its clip when enabled if playOnAwake is
// set, and stops when disabled or deactivated (hiding an object silences its sources).
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_voice.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"

namespace km {

class AudioMixerGroup;

class AudioSource : public Component, public AudioVoice {
public:
    AudioSource();

    void OnEnable() override;
    void OnDisable() override;

    glm::vec3 worldPosition() const override;
    bool playable() const override { return isActiveAndEnabled(); }
    std::string describe() const override;
};

// Where the world is heard from: the first enabled listener in use. With none, nothing is heard.
class AudioListener : public Component {
public:
    ~AudioListener() override;
    void OnEnable() override;
    void OnDisable() override;
    // The listener in use, or null.
    static AudioListener* current();

private:
    static std::vector<AudioListener*>& Enabled();
};

// Scene files name clips ("synth:horn", "audio/music/menu.ogg") and mixer groups ("SFXInGame").
template <>
struct FieldCodec<std::shared_ptr<AudioClip>> {
    static bool Read(const Json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx);
    static void Write(const std::shared_ptr<AudioClip>& v, Json& out);
};
template <>
struct FieldCodec<Clamped01> {
    static bool Read(const Json& j, Clamped01& out, LoadContext& ctx);
    static void Write(const Clamped01& v, Json& out);
};
template <>
struct FieldCodec<AudioMixerGroup*> {
    static bool Read(const Json& j, AudioMixerGroup*& out, LoadContext& ctx);
    static void Write(AudioMixerGroup* const& v, Json& out);
};

}  // namespace km
