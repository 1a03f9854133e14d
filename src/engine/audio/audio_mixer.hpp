#pragma once
// The mixer: a tree of groups, each with a volume in decibels. A group's volume can be exposed
// under a parameter name ("SFXVolume") that game code sets and reads. Sources route to a group;
// a source with no group bypasses the mixer.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class AudioMixer;

class AudioMixerGroup {
public:
    const std::string& name() const { return name_; }
    AudioMixerGroup* parent() const { return parent_; }
    AudioMixer* audioMixer() const { return mixer_; }
    float volume() const { return volume_; }   // dB
    // Linear gain through this group and all its ancestors.
    float gain() const;

private:
    friend class AudioMixer;
    std::string name_;
    std::string exposed_;        // parameter name, empty when not exposed
    AudioMixerGroup* parent_ = nullptr;
    AudioMixer* mixer_ = nullptr;
    float volume_ = 0;           // dB, as now set
    float defaultVolume_ = 0;    // dB, as the mixer file says
};

class AudioMixer {
public:
    static constexpr float kMinDecibels = -80.f;   // and below: silence
    static constexpr float kMaxDecibels = 20.f;

    // Builds from a mixer document. On a bad document: logs why and returns the built-in mixer.
    static std::unique_ptr<AudioMixer> FromJson(const nlohmann::json& doc, std::string_view source);
    // Reads an assets-relative mixer file ("audio/mixer.json"); the built-in mixer on failure.
    static std::unique_ptr<AudioMixer> Load(std::string_view assetPath);
    // Master, Music (MenuMusic, GameplayMusic), SFX (SFXInGame) with their parameters.
    static std::unique_ptr<AudioMixer> BuiltIn();

    AudioMixer() = default;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Exposed parameters. Values are clamped to -80..20 dB. False for an unknown name or NaN.
    bool SetFloat(std::string_view name, float decibels);
    bool GetFloat(std::string_view name, float& decibels) const;
    // Back to the value of the mixer file.
    bool ClearFloat(std::string_view name);
    std::vector<std::string> parameterNames() const;

    AudioMixerGroup* FindGroup(std::string_view name) const;
    AudioMixerGroup* master() const { return groups_.empty() ? nullptr : groups_.front().get(); }
    const std::vector<std::unique_ptr<AudioMixerGroup>>& groups() const { return groups_; }

    static float DecibelsToGain(float decibels);

private:
    AudioMixerGroup* FindExposed(std::string_view name) const;
    // Fills the groups from doc: empty on success, otherwise what is wrong.
    std::string Build(const nlohmann::json& doc);
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;   // parents before children
};

}  // namespace km
