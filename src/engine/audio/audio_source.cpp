/*
 * Connects voices to scene objects and to scene files. A source registers with the shared renderer
 * when constructed, and enabling or disabling it only starts or stops playback. Listeners keep a
 * shared list in the order they were enabled, and current takes its front. The codecs translate
 * clips and mixer groups to and from names, and the registrations at the end bind field and method
 * names to members.
 */
#include "engine/audio/audio_source.hpp"

#include <algorithm>

#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_renderer.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/object.hpp"

namespace km {

AudioSource::AudioSource() { AudioRenderer::Shared().Add(this); }

// Runs at each enable, not just the first, so a playOnAwake source that was hidden starts again
// when shown.
void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

glm::vec3 AudioSource::worldPosition() const {
    return gameObject() ? transform().position() : position;
}

std::string AudioSource::describe() const {
    return gameObject() ? "audio source on '" + gameObject()->path() + "'" : "audio source";
}

// Takes the listener off the list even if it was never disabled, since current would otherwise
// return a dangling pointer. Removing it twice does no harm.
AudioListener::~AudioListener() { AudioListener::OnDisable(); }

void AudioListener::OnEnable() {
    auto& list = Enabled();
    // The check keeps one entry per listener. Enabling a second listener does not take over; it is
    // used once those before it are gone.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void AudioListener::OnDisable() {
    auto& list = Enabled();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

AudioListener* AudioListener::current() {
    auto& list = Enabled();
    return list.empty() ? nullptr : list.front();
}

// A function-local static is built on first use, so the list exists however early a listener is
// enabled.
std::vector<AudioListener*>& AudioListener::Enabled() {
    static std::vector<AudioListener*> enabled;
    return enabled;
}

bool FieldCodec<std::shared_ptr<AudioClip>>::Read(const Json& j, std::shared_ptr<AudioClip>& out,
                                                  LoadContext& ctx) {
    if (json_access::IsNull(j)) {
        out.reset();
        return true;
    }
    std::string name;
    if (!json_access::GetString(j, name)) return false;
    out = AudioClip::Find(name);
    // An unknown name is reported and leaves the field empty, but still returns true; false is for
    // a value that is neither null nor a string.
    if (!out) ctx.Error("no audio clip '" + name + "'");
    return true;
}

void FieldCodec<std::shared_ptr<AudioClip>>::Write(const std::shared_ptr<AudioClip>& v, Json& out) {
    if (v) json_access::SetString(out, AudioClip::Reference(v));
    else json_access::SetNull(out);
}

bool FieldCodec<Clamped01>::Read(const Json& j, Clamped01& out, LoadContext& ctx) {
    float v;
    // Reads into a plain float first, so a failed read leaves out unchanged.
    if (!FieldCodec<float>::Read(j, v, ctx)) return false;
    out = v;
    return true;
}

void FieldCodec<Clamped01>::Write(const Clamped01& v, Json& out) { FieldCodec<float>::Write(v, out); }

bool FieldCodec<AudioMixerGroup*>::Read(const Json& j, AudioMixerGroup*& out, LoadContext& ctx) {
    if (json_access::IsNull(j)) {
        out = nullptr;
        return true;
    }
    std::string name;
    if (!json_access::GetString(j, name)) return false;
    // Looks up the group name, not its exposed parameter, and loads the mixer if nothing has used
    // it yet. The mixer keeps ownership; the field only points into it.
    out = AudioSystem::mixer().FindGroup(name);
    if (!out) ctx.Error("no audio mixer group '" + name + "'");
    return true;
}

void FieldCodec<AudioMixerGroup*>::Write(AudioMixerGroup* const& v, Json& out) {
    if (v) json_access::SetString(out, v->name());
    else json_access::SetNull(out);
}

// The quoted names are what scene data refers to, so renaming one cuts off existing scenes even if
// the member stays the same. The members themselves are inherited from AudioVoice.
KM_COMPONENT(AudioSource) {
    t.Field<std::shared_ptr<AudioClip>>("clip", &AudioSource::clip);
    t.Field<Clamped01>("volume", &AudioSource::volume);
    t.Field<float>("pitch", &AudioSource::pitch);
    t.Field<bool>("loop", &AudioSource::loop);
    t.Field<bool>("mute", &AudioSource::mute);
    t.Field<bool>("playOnAwake", &AudioSource::playOnAwake);
    t.Field<Clamped01>("spatialBlend", &AudioSource::spatialBlend);
    t.Field<float>("minDistance", &AudioSource::minDistance);
    t.Field<float>("maxDistance", &AudioSource::maxDistance);
    t.Enum<AudioRolloffMode>("rolloffMode", &AudioSource::rolloffMode,
                             {{"Logarithmic", AudioRolloffMode::Logarithmic}, {"Linear", AudioRolloffMode::Linear}});
    t.Field<AudioMixerGroup*>("outputAudioMixerGroup", &AudioSource::outputAudioMixerGroup);
    t.Method("Play", &AudioSource::Play);
    t.Method("Pause", &AudioSource::Pause);
    t.Method("UnPause", &AudioSource::UnPause);
    t.Method("Stop", &AudioSource::Stop);
}

// No fields to register: the listener's place and facing come from its object's transform.
KM_COMPONENT(AudioListener) {}

}  // namespace km
