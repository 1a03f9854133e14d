/*
 * Turns a JSON document into a tree of volume groups and lets callers change those volumes by
 * parameter name. Load reads the file and hands it to FromJson, where Build checks the entries and
 * creates the groups in one pass; a failure in either leads to the built-in document, which takes
 * the same path. Afterwards the Float methods find a group through FindExposed and work on its
 * stored decibels. Gains are not cached: gain walks up to the root at each call, so a change needs
 * no passing down.
 */
#include "engine/audio/audio_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace km {
namespace {

// The mixer the game runs with when its file is missing or broken; assets/audio/mixer.json
// carries the same groups.
constexpr const char* kBuiltInMixer = R"({
  "groups": [
    { "name": "Master", "exposed": "MasterVolume" },
    { "name": "Music", "parent": "Master", "exposed": "MusicVolume" },
    { "name": "MenuMusic", "parent": "Music", "exposed": "MenuMusicVolume" },
    { "name": "GameplayMusic", "parent": "Music", "exposed": "GameplayMusicVolume" },
    { "name": "SFX", "parent": "Master", "exposed": "SFXMasterVolume" },
    { "name": "SFXInGame", "parent": "SFX", "exposed": "SFXVolume" }
  ]
})";

float Clamp(float db) { return std::clamp(db, AudioMixer::kMinDecibels, AudioMixer::kMaxDecibels); }

}  // namespace

// Stops at the first problem and leaves the groups added so far in place, so a mixer whose Build
// failed must be dropped, as FromJson does.
std::string AudioMixer::Build(const nlohmann::json& doc) {
    auto& groups = groups_;
    if (!doc.is_object() || !doc.contains("groups") || !doc["groups"].is_array() || doc["groups"].empty())
        return "expected an object with a non-empty \"groups\" array";
    std::vector<std::string> exposedNames;
    for (auto& g : doc["groups"]) {
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty())
            return "every group needs a \"name\"";
        std::string name = g["name"];
        for (auto& other : groups)
            if (other->name() == name) return "group \"" + name + "\" appears twice";
        AudioMixerGroup* parent = nullptr;
        if (g.contains("parent")) {
            if (!g["parent"].is_string()) return "group \"" + name + "\": \"parent\" must be a name";
            std::string p = g["parent"];
            // Only groups already built are searched, so a cycle cannot be written, and the first
            // group cannot name a parent at all.
            for (auto& other : groups)
                if (other->name() == p) parent = other.get();
            if (!parent) return "group \"" + name + "\": parent \"" + p + "\" must be listed before it";
        } else if (!groups.empty()) {
            return "group \"" + name + "\" has no parent; only the first group is the root";
        }
        float volume = 0;
        if (g.contains("volume")) {
            if (!g["volume"].is_number()) return "group \"" + name + "\": \"volume\" must be a number (dB)";
            volume = Clamp(g["volume"].get<float>());
        }
        std::string exposed;
        if (g.contains("exposed")) {
            if (!g["exposed"].is_string()) return "group \"" + name + "\": \"exposed\" must be a name";
            exposed = g["exposed"];
            if (std::find(exposedNames.begin(), exposedNames.end(), exposed) != exposedNames.end())
                return "parameter \"" + exposed + "\" is exposed twice";
            // An empty name counts as not exposed, so several groups may carry one without
            // clashing.
            if (!exposed.empty()) exposedNames.push_back(exposed);
        }
        // Each group has its own allocation, so parent_ and the pointers handed out by FindGroup
        // stay valid while the vector grows.
        auto group = std::make_unique<AudioMixerGroup>();
        group->name_ = std::move(name);
        group->exposed_ = std::move(exposed);
        group->parent_ = parent;
        group->mixer_ = this;
        group->volume_ = group->defaultVolume_ = volume;
        groups.push_back(std::move(group));
    }
    return {};
}

// Multiplying linear gains equals adding decibels: a group at -6 dB under a parent at -6 dB gives
// about 0.5 * 0.5 = 0.25. One silent ancestor makes the whole product 0.
float AudioMixerGroup::gain() const {
    float g = 1;
    for (const AudioMixerGroup* at = this; at; at = at->parent_) g *= AudioMixer::DecibelsToGain(at->volume_);
    return g;
}

float AudioMixer::DecibelsToGain(float decibels) {
    // At -80 dB the formula below would still give 0.0001; the bottom of the range is made exactly
    // 0 instead.
    if (!(decibels > kMinDecibels)) return 0;   // also NaN
    // 20 dB is a factor of ten in amplitude: 20 gives 10, 0 gives 1, -20 gives 0.1.
    return std::pow(10.f, std::min(decibels, kMaxDecibels) / 20.f);
}

// The fallback comes back here through BuiltIn. That ends after one round because the built-in
// text passes Build; an edit that broke its rules would recurse without end.
std::unique_ptr<AudioMixer> AudioMixer::FromJson(const nlohmann::json& doc, std::string_view source) {
    auto mixer = std::make_unique<AudioMixer>();
    std::string error = mixer->Build(doc);
    if (error.empty()) return mixer;
    Log::Error("audio mixer " + std::string(source) + ": " + error + "; using the built-in mixer");
    return BuiltIn();
}

std::unique_ptr<AudioMixer> AudioMixer::Load(std::string_view assetPath) {
    nlohmann::json doc;
    if (!Resources::LoadJson(assetPath, doc)) {
        Log::Warning("audio mixer " + std::string(assetPath) + " not loaded; using the built-in mixer");
        return BuiltIn();
    }
    return FromJson(doc, assetPath);
}

std::unique_ptr<AudioMixer> AudioMixer::BuiltIn() {
    return FromJson(nlohmann::json::parse(kBuiltInMixer), "(built-in)");
}

AudioMixerGroup* AudioMixer::FindExposed(std::string_view name) const {
    // Unexposed groups hold an empty exposed_, so an empty name would otherwise match the first of
    // them.
    if (name.empty()) return nullptr;
    for (auto& g : groups_)
        if (g->exposed_ == name) return g.get();
    return nullptr;
}

bool AudioMixer::SetFloat(std::string_view name, float decibels) {
    AudioMixerGroup* g = FindExposed(name);
    if (!g) {
        Log::Warning("audio mixer: no exposed parameter \"" + std::string(name) + "\"");
        return false;
    }
    // Tested before Clamp, because std::clamp lets NaN through and it would then be stored.
    if (std::isnan(decibels)) {
        Log::Warning("audio mixer: \"" + std::string(name) + "\" set to NaN; ignored");
        return false;
    }
    g->volume_ = Clamp(decibels);
    return true;
}

// Reads back the clamped value: after setting -100 this gives -80. For an unknown name decibels is
// left untouched and nothing is logged.
bool AudioMixer::GetFloat(std::string_view name, float& decibels) const {
    AudioMixerGroup* g = FindExposed(name);
    if (!g) return false;
    decibels = g->volume_;
    return true;
}

bool AudioMixer::ClearFloat(std::string_view name) {
    AudioMixerGroup* g = FindExposed(name);
    if (!g) return false;
    g->volume_ = g->defaultVolume_;
    return true;
}

std::vector<std::string> AudioMixer::parameterNames() const {
    std::vector<std::string> out;
    for (auto& g : groups_)
        if (!g->exposed_.empty()) out.push_back(g->exposed_);
    return out;
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) const {
    for (auto& g : groups_)
        if (g->name_ == name) return g.get();
    return nullptr;
}

}  // namespace km
