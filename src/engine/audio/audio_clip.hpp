#pragma once
// A sound: decoded PCM (interleaved float, mono or stereo) or a procedural stream that each
// playing voice instantiates for itself (the synthesised engine tone).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace km {

// One voice's private generator of a procedural clip. Renders at the output rate.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Adds nothing: writes frames × channels samples to out. pitch scales the stream's own pitch.
    virtual void Render(float* out, int frames, int sampleRate, float pitch) = 0;
    // Live controls such as "rpm" and "load"; unknown names are ignored.
    virtual void SetParameter(std::string_view name, float value) {}
};

class AudioClip {
public:
    static constexpr int kMaxChannels = 2;

    std::string name;

    // Decoded PCM clip. samples holds frames × channels values.
    static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency,
                                             std::vector<float> samples);
    // Procedural clip: endless unless a voice stops it; each voice gets its own stream.
    static std::shared_ptr<AudioClip> CreateProcedural(std::string name, int channels,
                                                       std::function<std::unique_ptr<AudioStream>()> factory);

    // Decoding. Failures are logged and return null.
    static std::shared_ptr<AudioClip> Decode(std::string name, const std::string& bytes);
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& file);
    // By name as scene files write it: "synth:horn" for a synthesised clip, otherwise a path
    // relative to the assets folder ("audio/music/menu.ogg"). Cached; null when not found.
    static std::shared_ptr<AudioClip> Find(std::string_view name);
    // A name that Find resolves to this very clip while it lives: its own name for clips Find
    // made, otherwise one registered for it (cloned objects keep clips made in code).
    static std::string Reference(const std::shared_ptr<AudioClip>& clip);
    static void ClearCache();

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Frames per channel; 0 for a procedural clip.
    int64_t samples() const { return static_cast<int64_t>(data_.size()) / channels_; }
    float length() const { return frequency_ > 0 ? static_cast<float>(samples()) / frequency_ : 0.f; }
    bool procedural() const { return static_cast<bool>(factory_); }
    const std::vector<float>& data() const { return data_; }
    std::unique_ptr<AudioStream> NewStream() const { return factory_ ? factory_() : nullptr; }

private:
    int channels_ = 1;
    int frequency_ = 48000;
    std::vector<float> data_;
    std::function<std::unique_ptr<AudioStream>()> factory_;
};

// Decoders, exposed for tests. Each returns null and logs on a malformed or unsupported file.
std::shared_ptr<AudioClip> DecodeWav(std::string name, const std::string& bytes);
// Interleaved float samples as a 16-bit PCM WAV file (values past ±1 are clipped).
std::string EncodeWav16(const std::vector<float>& samples, int channels, int frequency);
std::shared_ptr<AudioClip> DecodeOgg(std::string name, const std::string& bytes);

}  // namespace km
