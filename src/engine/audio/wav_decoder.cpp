// RIFF WAVE: integer PCM of 8, 16, 24 or 32 bits and 32-bit float, plain or extensible headers.
// Every chunk length is checked against the bytes actually present.
#include <cmath>
#include <cstring>

#include "engine/audio/audio_clip.hpp"
#include "engine/core/log.hpp"

namespace km {
namespace {

// Builds the value from little-endian bytes, whatever the host's byte order. The inner uint8_t
// casts matter because a plain char may be signed, and a byte such as 0xFF would then spread ones
// over the higher bits. There is no bounds check, so the caller must know that four bytes exist at
// this offset.
uint32_t U32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

std::shared_ptr<AudioClip> Fail(const std::string& name, const char* why) {
    Log::Error("audio clip '" + name + "': " + why);
    return nullptr;
}

}  // namespace

std::shared_ptr<AudioClip> DecodeWav(std::string name, const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return Fail(name, "not a RIFF WAVE file");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t dataAt = 0, dataLen = 0;
    bool haveFmt = false, haveData = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t len = U32(b, at + 4);
        size_t body = at + 8;
        size_t avail = b.size() - body;
        if (b.compare(at, 4, "fmt ") == 0) {
            // Sixteen bytes reach just past the bit depth at body + 14, so every plain-header read
            // below stays inside the chunk.
            if (len < 16 || len > avail) return Fail(name, "truncated format chunk");
            format = U16(b, body);
            channels = U16(b, body + 2);
            rate = U32(b, body + 4);
            bits = U16(b, body + 14);
            if (format == kFormatExtensible) {
                if (len < 26) return Fail(name, "truncated extensible format chunk");
                format = U16(b, body + 24);   // first two bytes of the sub-format GUID
            }
            haveFmt = true;
        } else if (b.compare(at, 4, "data") == 0) {
            // A writer that streamed the file may leave the length too large; take what is there.
            dataAt = body;
            dataLen = len > avail ? avail : len;
            haveData = true;
            // The scan stops at the first data chunk, so a format chunk has to come before it.
            break;
        }
        if (len > avail) break;
        // Chunks start on even offsets: a length of 5 is followed by one pad byte, moving the scan
        // on by 6.
        at = body + len + (len & 1);
    }
    if (!haveFmt) return Fail(name, "no format chunk");
    if (!haveData) return Fail(name, "no data chunk");
    if (channels < 1 || channels > AudioClip::kMaxChannels) return Fail(name, "only mono and stereo are supported");
    bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == kFormatFloat && bits == 32;
    if (!pcm && !flt) return Fail(name, "unsupported sample format");

    size_t bytesPerSample = bits / 8;
    // The two integer divisions drop a partial sample, then a partial frame: 11 bytes of 16-bit
    // stereo give 5 samples, then 4, which is two whole frames. The checks above keep both
    // divisors from being zero.
    size_t count = dataLen / bytesPerSample / channels * channels;
    std::vector<float> out(count);
    const char* p = b.data() + dataAt;
    for (size_t i = 0; i < count; ++i, p += bytesPerSample) {
        float v;
        if (flt) {
            std::memcpy(&v, p, 4);
            if (!std::isfinite(v)) v = 0;   // a broken file must not poison the whole mix
        } else if (bits == 8) {
            // Eight-bit samples are unsigned around 128, so 0 becomes -1 and 128 becomes 0.
            v = (static_cast<uint8_t>(p[0]) - 128) / 128.f;
        } else if (bits == 16) {
            v = static_cast<int16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8) / 32768.f;
        } else if (bits == 24) {
            // Only the top byte carries the sign; FF FF FF gives 65535 - 65536 = -1.
            int32_t s = static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 |
                        static_cast<int8_t>(p[2]) * 65536;
            v = s / 8388608.f;
        } else {
            int32_t s;
            std::memcpy(&s, p, 4);
            // The division runs in double, which holds any int32_t exactly, so rounding happens
            // only in the cast to float.
            v = static_cast<float>(s / 2147483648.0);
        }
        out[i] = v;
    }
    return AudioClip::Create(std::move(name), channels, static_cast<int>(rate), std::move(out));
}

std::string EncodeWav16(const std::vector<float>& samples, int channels, int frequency) {
    std::string out;
    auto u16 = [&](uint16_t v) { out.append({static_cast<char>(v & 255), static_cast<char>(v >> 8)}); };
    auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v & 0xFFFF)), u16(static_cast<uint16_t>(v >> 16)); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out += "RIFF";
    // The RIFF length excludes its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + bytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(frequency));
    u32(static_cast<uint32_t>(frequency * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out += "data";
    u32(bytes);
    out.reserve(out.size() + bytes);
    for (float s : samples) {
        // Clamping keeps the scaled value within int16_t. Full scale becomes 32767 or -32767, so
        // -32768 is not written, and DecodeWav reads 1.0 back as 32767/32768.
        const float c = s < -1.f ? -1.f : s > 1.f ? 1.f : s;
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.f))));
    }
    return out;
}

}  // namespace km
