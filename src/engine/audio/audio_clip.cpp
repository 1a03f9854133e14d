/*
 * Turns files, samples made in code and generator factories into shared clips, and finds them by
 * name. Find tries the cache, then the registered clips, then the synthesiser or LoadFile, which
 * reads the bytes and lets Decode pick a decoder. The cache owns its clips until ClearCache, while
 * the Live map only watches, so a clip known only there ends with its last outside owner. Neither
 * map is locked, so calls that use them must not overlap between threads.
 */
#include "engine/audio/audio_clip.hpp"

#include <map>

#include "engine/audio/music.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

namespace km {
namespace {

// Larger files are refused before decoding: no clip the game ships comes near it.
constexpr size_t kMaxFileBytes = 64u << 20;

// std::less<> lets find take a string_view without building a string first.
std::map<std::string, std::shared_ptr<AudioClip>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> cache;
    return cache;
}

// Clips made in code (decoded from a pack, built by a tool) by the names handed out for them.
std::map<std::string, std::weak_ptr<AudioClip>, std::less<>>& Live() {
    static std::map<std::string, std::weak_ptr<AudioClip>, std::less<>> live;
    return live;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency,
                                             std::vector<float> samples) {
    // Refusing fewer than one channel here also protects the divisions by the channel count, below
    // and in samples().
    if (channels < 1 || channels > kMaxChannels || frequency < 1000 || frequency > 384000) {
        Log::Error("audio clip '" + name + "': unsupported format (" + std::to_string(channels) +
                   " channels, " + std::to_string(frequency) + " Hz)");
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // Drops an incomplete last frame: 7 stereo values become 6.
    samples.resize(samples.size() / channels * channels);
    clip->data_ = std::move(samples);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateProcedural(
    std::string name, int channels, std::function<std::unique_ptr<AudioStream>()> factory) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    // Clamped where Create would refuse: 0 becomes 1 and 6 becomes 2.
    clip->channels_ = channels < 1 ? 1 : channels > kMaxChannels ? kMaxChannels : channels;
    clip->factory_ = std::move(factory);
    return clip;
}

// The content decides, not the name: Ogg data in a file ending in .wav is decoded as Ogg. The name
// is moved only in the branch that returns, so it is still intact for the error message.
std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, const std::string& bytes) {
    if (bytes.size() >= 4 && bytes.compare(0, 4, "RIFF") == 0) return DecodeWav(std::move(name), bytes);
    if (bytes.size() >= 4 && bytes.compare(0, 4, "OggS") == 0) return DecodeOgg(std::move(name), bytes);
    // A music score is a JSON document: the first thing in it is an opening brace.
    if (size_t at = bytes.find_first_not_of(" \t\r\n"); at != std::string::npos && bytes[at] == '{')
        return music::DecodeScore(std::move(name), bytes);
    Log::Error("audio clip '" + name + "': not a WAV or Ogg Vorbis file or a music score");
    return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The size is checked before reading, so an oversized file is not loaded into memory.
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        Log::Error("audio clip '" + file.string() + "': cannot be read");
        return nullptr;
    }
    if (size > kMaxFileBytes) {
        Log::Error("audio clip '" + file.string() + "': too large (" + std::to_string(size) + " bytes)");
        return nullptr;
    }
    std::string bytes;
    if (!ReadFile(file, bytes)) {
        Log::Error("audio clip '" + file.string() + "': cannot be read");
        return nullptr;
    }
    return Decode(file.stem().string(), bytes);
}

std::shared_ptr<AudioClip> AudioClip::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    if (auto it = Live().find(name); it != Live().end()) {
        // lock() yields null once the clip has died; the dead entry is then dropped and the search
        // goes on as if the name were new.
        if (auto clip = it->second.lock()) return clip;
        Live().erase(it);
    }
    std::shared_ptr<AudioClip> clip;
    if (name.starts_with(Synth::kPrefix)) {
        clip = Synth::Get(name.substr(Synth::kPrefix.size()));
    } else {
        auto path = Paths::Asset(name);
        if (path.empty()) {
            Log::Error("audio clip '" + std::string(name) + "': refused path");
            return nullptr;
        }
        clip = LoadFile(path);
        // LoadFile names the clip by its stem, such as "menu". Restoring the full requested name
        // lets Reference find it in the cache by clip->name.
        if (clip) clip->name = std::string(name);
    }
    // Failures are not cached, so a clip fixed on disk loads on the next request.
    if (clip) cache.emplace(std::string(name), clip);
    return clip;
}

std::string AudioClip::Reference(const std::shared_ptr<AudioClip>& clip) {
    if (!clip) return {};
    // The pointer is compared as well, since a clip made in code can bear the name of a cached
    // one.
    if (auto it = Cache().find(clip->name); it != Cache().end() && it->second == clip) return clip->name;
    auto& live = Live();
    // Asking again for the same clip gives the same key instead of registering another.
    for (auto& [key, weak] : live)
        if (weak.lock() == clip) return key;
    std::string key = clip->name.empty() ? "clip" : clip->name;
    // While "horn" is alive the next clip of that name becomes "horn#2", then "horn#3"; the key of
    // a dead clip is used again.
    for (int n = 2; live.count(key) && !live[key].expired(); ++n)
        key = (clip->name.empty() ? "clip" : clip->name) + "#" + std::to_string(n);
    live[key] = clip;
    return key;
}

// Clips still held elsewhere live on, but the next Find builds a new object, and names given out
// by Reference for clips made in code no longer lead to them.
void AudioClip::ClearCache() {
    Cache().clear();
    Live().clear();
}

}  // namespace km
