// Ogg Vorbis through libvorbisfile, read from memory.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio_clip.hpp"
#include "engine/core/log.hpp"

namespace km {
namespace {

// Ten minutes of stereo at 48 kHz; a longer (or lying) stream is cut there rather than filling memory.
constexpr int64_t kMaxFrames = 48000LL * 60 * 10;

// A read cursor over a string it doesn't own, so the string must outlive the decoding. ReadFn's
// subtraction relies on at never passing the string's size, which SeekFn's range check upholds.
struct MemoryReader {
    const std::string* bytes;
    size_t at = 0;
};

size_t ReadFn(void* ptr, size_t size, size_t n, void* src) {
    auto* r = static_cast<MemoryReader*>(src);
    size_t want = size * n;
    size_t left = r->bytes->size() - r->at;
    size_t take = std::min(want, left);
    std::memcpy(ptr, r->bytes->data() + r->at, take);
    r->at += take;
    // Like fread, this reports whole items rather than bytes, and 0 at the end of the data: with
    // size 1, n 4096 and 100 bytes left it gives 100, then 0.
    return size ? take / size : 0;
}

int SeekFn(void* src, ogg_int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(src);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(r->at)
                                                               : static_cast<int64_t>(r->bytes->size());
    int64_t to = base + offset;
    // Landing exactly on the size is allowed, because the library seeks to the end to measure the
    // stream. A refused seek leaves the position untouched.
    if (to < 0 || to > static_cast<int64_t>(r->bytes->size())) return -1;
    r->at = static_cast<size_t>(to);
    return 0;
}

long TellFn(void* src) { return static_cast<long>(static_cast<MemoryReader*>(src)->at); }

}  // namespace

std::shared_ptr<AudioClip> DecodeOgg(std::string name, const std::string& bytes) {
    MemoryReader reader{&bytes};
    // No close callback: the caller owns the bytes, so ov_clear has nothing to release there.
    ov_callbacks cb{ReadFn, SeekFn, nullptr, TellFn};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, cb) != 0) {
        Log::Error("audio clip '" + name + "': not a readable Ogg Vorbis stream");
        return nullptr;
    }
    vorbis_info* info = ov_info(&vf, -1);
    // Copied out now, since ov_clear frees what info points to.
    int channels = info ? info->channels : 0;
    long rate = info ? info->rate : 0;
    if (channels < 1 || channels > AudioClip::kMaxChannels) {
        ov_clear(&vf);
        Log::Error("audio clip '" + name + "': only mono and stereo are supported");
        return nullptr;
    }
    std::vector<float> out;
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    // Only a capacity hint: a negative total is an error code and skips it. One second at 48 kHz
    // stereo reserves 96000 floats.
    if (total > 0) out.reserve(static_cast<size_t>(std::min<int64_t>(total, kMaxFrames)) * channels);
    int section = 0;
    bool broken = false;
    // Checked before each read, so the last block may overrun the limit by up to 4095 frames.
    while (static_cast<int64_t>(out.size()) / channels < kMaxFrames) {
        float** pcm = nullptr;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0) break;
        if (n < 0) {
            // A damaged page: keep what decoded so far, as players do.
            if (n == OV_HOLE) continue;
            broken = true;
            break;
        }
        // Chained streams may change layout; the first section's layout is what the clip has.
        vorbis_info* now = ov_info(&vf, section);
        if (!now || now->channels != channels) {
            broken = true;
            break;
        }
        // The decoder gives one array per channel, valid only until the next read; the clip takes
        // them interleaved as L0 R0 L1 R1.
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) out.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    if (broken) Log::Warning("audio clip '" + name + "': stream damaged, kept the part before the damage");
    if (out.empty()) {
        Log::Error("audio clip '" + name + "': no audio in stream");
        return nullptr;
    }
    return AudioClip::Create(std::move(name), channels, static_cast<int>(rate), std::move(out));
}

}  // namespace km
