// Decoding WAV and Ogg Vorbis, finding clips by name, and the synthesised sounds.
#include <gtest/gtest.h>

#include <cstring>

#include "audio_helpers.hpp"
#include "engine/audio/audio_voice.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

using namespace km;
using namespace audiotest;

namespace {

// Checks the path from raw bytes or a name to a clip, and from a clip to sound. The decoding tests
// build WAV files byte by byte with the helpers here, or read an Ogg fixture, then damage them and
// look for both a null result and a logged reason. The lookup test points the global asset root at
// the fixtures, so it clears the clip cache and restores the root when done. The synthesis tests
// render sounds and measure peak, repetition period, brightness or loudness instead of comparing
// exact samples.
void Put16(std::string& s, uint16_t v) { s.append({static_cast<char>(v & 255), static_cast<char>(v >> 8)}); }
// The low half goes first, so 0x40000000 is written as the bytes 00 00 00 40, the little-endian
// order WAV uses.
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A WAV file with the given format code, bits and channels around raw sample bytes.
std::string Wav(uint16_t format, uint16_t bits, uint16_t channels, uint32_t rate, const std::string& data,
                bool extraChunk = false) {
    std::string fmt;
    Put16(fmt, format);
    Put16(fmt, channels);
    Put32(fmt, rate);
    // Bytes per second: 22050 Hz, 2 channels and 16 bits give 88200. The next field is bytes per
    // frame, 4 for the same format.
    Put32(fmt, rate * channels * bits / 8);
    Put16(fmt, channels * bits / 8);
    Put16(fmt, bits);
    std::string body = "WAVE";
    body += "fmt ";
    Put32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    if (extraChunk) {   // an odd-sized chunk a reader has to skip with its pad byte
        body += "LIST";
        // The declared size leaves out the pad byte. A reader that steps 3 bytes instead of 4
        // lands on the zero and misses the data chunk.
        Put32(body, 3);
        body += "abc";
        body += '\0';
    }
    body += "data";
    Put32(body, static_cast<uint32_t>(data.size()));
    body += data;
    std::string file = "RIFF";
    // The RIFF size counts from "WAVE" on, without the 8 bytes of tag and size. Without the extra
    // chunk, the samples start at byte 44.
    Put32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

// Being a guard object, it turns stderr logging back on even when an ASSERT leaves the test early.
// It sets the flag to false and does not restore an earlier value, so guards must not be nested.
struct Quiet {
    Quiet() { Log::quietStderr = true; }
    ~Quiet() { Log::quietStderr = false; }
};

}  // namespace

TEST(ClipDecode, WavSampleFormats) {
    struct Case {
        const char* what;
        uint16_t format, bits, channels;
        std::string data;
        std::vector<float> expect;
    };
    std::string s16;
    Put16(s16, 0x4000);   // 0.5
    Put16(s16, 0xC000);   // -0.5
    // The explicit length keeps the zero bytes, which would otherwise end the string at once. Read
    // low byte first, the samples are 0x400000 and 0xC00000, or plus and minus half of the 24-bit
    // full scale of 0x800000.
    std::string s24 = std::string("\x00\x00\x40", 3) + std::string("\x00\x00\xC0", 3);
    std::string s32;
    Put32(s32, 0x40000000u);
    Put32(s32, 0xC0000000u);
    std::string f32(8, '\0');
    float fv[2] = {0.25f, -1.f};
    std::memcpy(f32.data(), fv, 8);
    std::string fbad(8, '\0');
    // The good sample after the NaN must survive, so only the bad value may be replaced by zero.
    float nanv[2] = {std::nanf(""), 0.5f};
    std::memcpy(fbad.data(), nanv, 8);
    // 8-bit WAV samples are unsigned around 128: 0xC0 is 192, and (192 - 128) / 128 gives 0.5,
    // while 0x40 gives -0.5. The stereo case holds one frame, so its two values are left and
    // right.
    const Case cases[] = {
        {"8-bit", 1, 8, 1, std::string("\xC0\x40", 2), {0.5f, -0.5f}},
        {"16-bit stereo", 1, 16, 2, s16, {0.5f, -0.5f}},
        {"24-bit", 1, 24, 1, s24, {0.5f, -0.5f}},
        {"32-bit", 1, 32, 1, s32, {0.5f, -0.5f}},
        {"float", 3, 32, 1, f32, {0.25f, -1.f}},
        {"float NaN is silenced", 3, 32, 1, fbad, {0.f, 0.5f}},
    };
    for (const Case& c : cases) {
        // Each format is decoded with and without the extra chunk, and both must give the same
        // samples.
        for (bool extra : {false, true}) {
            auto clip = DecodeWav("t", Wav(c.format, c.bits, c.channels, 22050, c.data, extra));
            ASSERT_NE(clip, nullptr) << c.what;
            EXPECT_EQ(clip->channels(), c.channels) << c.what;
            EXPECT_EQ(clip->frequency(), 22050) << c.what;
            ASSERT_EQ(clip->data().size(), c.expect.size()) << c.what;
            for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_NEAR(clip->data()[i], c.expect[i], 1e-6) << c.what;
        }
    }
}

TEST(ClipDecode, CapturesWrittenAsWavReadBackAsTheyWere) {
    // What the driver's capture and the music tool write: 16-bit stereo, clipped at full scale.
    const std::vector<float> stereo = {0.f, 0.5f, -0.5f, 1.f, 1.7f, -3.f, 0.25f, -0.25f};
    auto clip = DecodeWav("capture", EncodeWav16(stereo, 2, 48000));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 48000);
    // samples() counts frames, so eight interleaved values in two channels make 4.
    ASSERT_EQ(clip->samples(), 4);
    const float want[] = {0.f, 0.5f, -0.5f, 1.f, 1.f, -1.f, 0.25f, -0.25f};
    // The tolerance is two 16-bit steps, room for rounding and for the choice of full-scale
    // factor.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(clip->data()[i], want[i], 1.f / 16384) << i;
}

TEST(ClipDecode, MalformedWavIsRefusedWithAReason) {
    Quiet q;
    std::string good = Wav(1, 16, 1, 8000, std::string(8, '\0'));
    // The first 36 bytes are the RIFF header (12) and the whole format chunk (8 + 16), so the cut
    // falls just before the data tag.
    std::string noData = good.substr(0, 36);
    std::string shortFmt = good;
    shortFmt[16] = 8;   // format chunk claims 8 bytes
    std::string hugeFmt = good;
    // Bytes 16 to 19 hold the format chunk's size, low byte first, so this sets the top byte and
    // the size becomes 0x7F000010.
    hugeFmt[19] = 0x7F;   // format chunk claims ~2 GB
    const std::pair<std::string, const char*> cases[] = {
        {"RIFF", "not a RIFF"},
        {noData, "no data"},
        {shortFmt, "format chunk"},
        {hugeFmt, "format chunk"},
        {Wav(1, 16, 6, 8000, std::string(12, '\0')), "mono and stereo"},
        {Wav(2, 4, 1, 8000, std::string(8, '\0')), "unsupported"},
        {Wav(1, 16, 1, 10, std::string(8, '\0')), "unsupported format"},   // 10 Hz
    };
    for (auto& [bytes, reason] : cases) {
        // A new capture for each case keeps a reason logged by an earlier case from satisfying
        // this one.
        LogCapture log;
        EXPECT_EQ(DecodeWav("bad", bytes), nullptr) << reason;
        EXPECT_TRUE(log.Contains(reason)) << reason;
    }
    // A data chunk longer than the file (a writer that never finished) keeps what is there.
    std::string cut = good.substr(0, good.size() - 4);
    auto clip = DecodeWav("cut", cut);
    ASSERT_NE(clip, nullptr);
    // The header still promises 8 bytes but 4 remain, which is two 16-bit mono samples.
    EXPECT_EQ(clip->samples(), 2);
}

TEST(ClipDecode, OggVorbisFixtureAndDamage) {
    auto clip = AudioClip::LoadFile(std::string(KM_TEST_DIR) + "/fixtures/audio/tone440.ogg");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_NEAR(clip->length(), 0.25f, 0.01f);
    // Skips the first 1000 frames to measure away from the start, then takes 4410 frames, a tenth
    // of a second at 44100 Hz. A sine crosses zero twice a cycle, hence 88 crossings below.
    std::vector<float> mid(clip->data().begin() + 1000, clip->data().begin() + 1000 + 4410);
    EXPECT_NEAR(Peak(mid), 0.5f, 0.05f);
    EXPECT_NEAR(ZeroCrossings(mid), 88, 3);   // 440 Hz over 0.1 s

    Quiet q;
    std::string bytes;
    ASSERT_TRUE(ReadFile(std::string(KM_TEST_DIR) + "/fixtures/audio/tone440.ogg", bytes));
    LogCapture log;
    EXPECT_EQ(AudioClip::Decode("junk", "OggS" + std::string(200, 'x')), nullptr);
    EXPECT_EQ(AudioClip::Decode("text", "hello, world"), nullptr);
    EXPECT_TRUE(log.Contains("not a WAV or Ogg"));
    // Cut short: either the part before the cut or a refusal, never a crash.
    for (size_t len : {bytes.size() / 2, bytes.size() - 10, size_t{60}}) {
        auto part = AudioClip::Decode("cut", bytes.substr(0, len));
        if (part) {
            EXPECT_LE(part->length(), 0.26f);
        }
    }
}

TEST(ClipFind, SynthNamesAssetPathsAndRefusals) {
    Quiet q;
    Paths::SetAssets(std::string(KM_TEST_DIR) + "/fixtures");
    // Clips cached under another asset root must not answer the lookups that follow.
    AudioClip::ClearCache();
    auto horn = AudioClip::Find("synth:horn");
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->name, "synth:horn");
    // Compares pointers: the second lookup has to return the same clip object, not an equal copy.
    EXPECT_EQ(AudioClip::Find("synth:horn"), horn);   // cached
    auto tone = AudioClip::Find("audio/tone440.ogg");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->name, "audio/tone440.ogg");
    LogCapture log;
    EXPECT_EQ(AudioClip::Find("synth:kazoo"), nullptr);
    EXPECT_TRUE(log.Contains("kazoo"));
    EXPECT_EQ(AudioClip::Find("../audio/fixtures/audio/tone440.ogg"), nullptr);
    EXPECT_EQ(AudioClip::Find("/etc/passwd"), nullptr);
    EXPECT_EQ(AudioClip::Find("audio/missing.ogg"), nullptr);
    EXPECT_EQ(AudioClip::Find(""), nullptr);
    AudioClip::ClearCache();
    // The asset root is global, so later tests need it put back. The cache is emptied first so
    // that no fixture clip outlives the change.
    Paths::SetAssets(KM_SOURCE_ASSETS);
}

TEST(Synth, EveryNamedSoundIsAudibleAndClean) {
    for (const std::string& name : Synth::names()) {
        auto clip = AudioClip::Find("synth:" + name);
        ASSERT_NE(clip, nullptr) << name;
        AudioRenderer r;
        r.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
        AudioVoice v;
        r.Add(&v);
        v.clip = clip;
        v.Play();
        auto out = Render(r, 48000);
        float peak = Peak(out);
        EXPECT_GT(peak, 0.05f) << name << " is silent";
        EXPECT_LT(peak, 0.99f) << name << " clips";
        // Only clips with stored samples are held to a length limit; procedural ones are rendered
        // on demand.
        if (!clip->procedural()) {
            EXPECT_LT(clip->length(), 30.f) << name;
        }
    }
}

// Period of the strongest repetition between 2.5 ms and 50 ms, in frames.
static int Period(const std::vector<float>& x) {
    // Scores each lag by multiplying the signal with a shifted copy of itself; a 100 Hz tone at 48
    // kHz peaks at lag 480. Longer lags sum fewer products, which favours one period over its
    // multiples. Silence scores 0 everywhere and returns 120, the first lag.
    int best = 0;
    double bestScore = -1;
    for (int lag = 120; lag < 2400; ++lag) {
        double s = 0;
        for (size_t i = 0; i + lag < x.size(); ++i) s += x[i] * x[i + lag];
        if (s > bestScore) bestScore = s, best = lag;
    }
    return best;
}

// High-frequency share: energy of the first difference against the energy of the signal.
static double Brightness(const std::vector<float>& x) {
    // Slow waves change little between samples and score near 0, while a signal flipping between 1
    // and -1 scores 4. Silence gives 0 / 0, a NaN that fails any greater-than check.
    double e = 0, d = 0;
    for (size_t i = 1; i < x.size(); ++i) e += x[i] * x[i], d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    return d / e;
}

static std::vector<float> Engine(float rpm, float load, float pitch = 1) {
    auto s = Synth::NewEngineStream(rpm, load);
    std::vector<float> out(24000);
    // Both calls use the same stream and buffer, so the second overwrites these 12000 frames and
    // only the settled sound is returned.
    s->Render(out.data(), 12000, 48000, pitch);   // let it settle
    s->Render(out.data(), 24000, 48000, pitch);
    return out;
}

TEST(Synth, EngineToneFollowsRpmLoadAndPitch) {
    int slow = Period(Engine(1200, 0.5f)), fast = Period(Engine(2400, 0.5f));
    // Twice the engine speed should halve the period. Doubling the pitch at the same speed must do
    // likewise.
    EXPECT_NEAR(static_cast<double>(slow) / fast, 2.0, 0.15);
    EXPECT_NEAR(static_cast<double>(slow) / Period(Engine(1200, 0.5f, 2.f)), 2.0, 0.15);
    EXPECT_GT(Brightness(Engine(1500, 1.f)), 1.5 * Brightness(Engine(1500, 0.f)));

    // Through a voice, parameters set before Play reach the new stream and later ones the live one.
    AudioRenderer r;
    r.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
    AudioVoice v;
    r.Add(&v);
    v.clip = Synth::Get("engine");
    v.SetParameter("rpm", 1200);
    v.Play();
    Render(r, 12000);
    // Takes one channel because the rendered output is interleaved; Period needs consecutive
    // samples of a single signal for its lags to be in frames.
    int before = Period(Channel(Render(r, 24000), 0));
    v.SetParameter("rpm", 2400);
    // Rendered and thrown away, so that the change of speed is over before the period is measured
    // again.
    Render(r, 12000);
    int after = Period(Channel(Render(r, 24000), 0));
    EXPECT_NEAR(static_cast<double>(before) / after, 2.0, 0.15);
}

TEST(Synth, TyreLoopsHaveNoSeam) {
    for (const char* name : {"skid", "roll", "gravel"}) {
        auto clip = Synth::Get(name);
        ASSERT_NE(clip, nullptr) << name;
        const auto& d = clip->data();
        // The step across the loop point is no bigger than the sound's own steps.
        float maxStep = 0;
        for (size_t i = 1; i < d.size(); ++i) maxStep = std::max(maxStep, std::abs(d[i] - d[i - 1]));
        // When the loop repeats, the last sample is followed by the first, so this difference is
        // the jump heard at the seam.
        EXPECT_LE(std::abs(d.front() - d.back()), maxStep) << name;
        EXPECT_GT(clip->length(), 1.5f) << name << " is too short not to be heard repeating";
    }
}

TEST(Synth, EngineStuttersAtTheRevLimiter) {
    // Loudness in 10 ms steps over a second at a steady 2400 rev/min: the fuel cut makes deep
    // regular dips that the free-running engine does not have.
    auto dips = [](bool limiter) {
        auto s = Synth::NewEngineStream(2400, 1.f);
        s->SetParameter("limiter", limiter ? 1.f : 0.f);
        std::vector<float> out(48000);
        s->Render(out.data(), 48000, 48000, 1.f);
        std::vector<double> rms;
        // Skips the first 0.1 s, which leaves 90 steps of 480 frames.
        for (size_t at = 4800; at + 480 <= out.size(); at += 480) {
            double sum = 0;
            for (size_t i = at; i < at + 480; ++i) sum += out[i] * out[i];
            rms.push_back(std::sqrt(sum / 480));
        }
        std::sort(rms.begin(), rms.end());
        // With 90 sorted steps this divides entry 9 by entry 81. Using these instead of the
        // extremes keeps one odd step from deciding the result. An even loudness gives a ratio
        // near 1, and regular dips pull it down.
        return rms[rms.size() / 10] / rms[rms.size() * 9 / 10];   // quiet against loud
    };
    const double free = dips(false), limited = dips(true);
    EXPECT_GT(free, 0.6);
    EXPECT_LT(limited, 0.45);
}
