// Playback of one voice through a renderer of its own: transport, pitch, loop, one-shots,
// distance falloff and side.
#include <gtest/gtest.h>

#include "audio_helpers.hpp"
#include "engine/audio/audio_voice.hpp"
#include "engine/core/log.hpp"

using namespace km;
using namespace audiotest;

struct VoiceTest : ::testing::Test {
    AudioRenderer renderer;
    AudioVoice voice;
    void SetUp() override {
        renderer.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
        renderer.Add(&voice);
    }
};

TEST_F(VoiceTest, TransportStopPauseResumeRestartAndEnd) {
    voice.clip = Dc(1.0f);
    voice.Play();
    Render(renderer, 24000);
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_NEAR(voice.time(), 0.5f, 1e-3);

    voice.Pause();
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(Peak(Render(renderer, 4800)), 0.f);   // paused: silent, and time stands
    EXPECT_NEAR(voice.time(), 0.5f, 1e-3);
    voice.UnPause();
    Render(renderer, 4800);
    EXPECT_NEAR(voice.time(), 0.6f, 1e-3);

    voice.Pause();
    voice.Play();   // Play on a paused voice resumes where it was
    EXPECT_NEAR(voice.time(), 0.6f, 1e-3);
    voice.Play();   // Play on a playing voice starts again
    EXPECT_NEAR(voice.time(), 0.f, 1e-6);

    Render(renderer, 48000 + 10);   // past the end
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(voice.time(), 0.f);

    voice.Play();
    Render(renderer, 100);
    voice.Stop();
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(voice.time(), 0.f);
    Render(renderer, AudioRenderer::kFadeFrames);   // its fade
    EXPECT_EQ(Peak(Render(renderer, 100)), 0.f);
}

TEST_F(VoiceTest, PitchAndLoopTable) {
    struct Case {
        float pitch;
        bool loop;
        int renderFrames;
        bool playingAfter;
        float timeAfter;   // s into the clip
    };
    // A one-second clip at 48 kHz.
    const Case cases[] = {
        {1.f, false, 36000, true, 0.75f},
        {2.f, false, 12000, true, 0.5f},
        {2.f, false, 24000 + 10, false, 0.f},   // twice as fast: done in half a second
        {0.5f, false, 48000, true, 0.5f},
        {1.f, true, 60000, true, 0.25f},        // wrapped round once
        {3.f, true, 48000, true, 0.f},          // three whole turns
    };
    for (const Case& c : cases) {
        voice.Stop();
        voice.clip = Dc(1.0f);
        voice.pitch = c.pitch;
        voice.loop = c.loop;
        voice.Play();
        Render(renderer, c.renderFrames);
        EXPECT_EQ(voice.isPlaying(), c.playingAfter) << "pitch " << c.pitch << " loop " << c.loop;
        EXPECT_NEAR(voice.time(), c.timeAfter, 2e-3) << "pitch " << c.pitch << " loop " << c.loop;
    }
}

TEST_F(VoiceTest, PitchRaisesTheToneAndResamplesOtherRates) {
    // A 441 Hz sine recorded at 44.1 kHz, at pitch 1 and 2, heard at 48 kHz for one second.
    for (float pitch : {1.f, 2.f}) {
        voice.Stop();
        Render(renderer, AudioRenderer::kFadeFrames);   // the last turn's fade
        voice.clip = Sine(441, 3.f, 0.5f, 44100);
        voice.pitch = pitch;
        voice.Play();
        auto left = Channel(Render(renderer, 48000), 0);
        EXPECT_NEAR(ZeroCrossings(left), 2 * 441 * pitch, 4) << "pitch " << pitch;
        EXPECT_NEAR(Peak(left), 0.5f, 0.01f);
    }
}

TEST_F(VoiceTest, OneShotsLayerOverTheClipAndStopWithIt) {
    voice.clip = Dc(1.0f, 0.25f);
    voice.loop = true;
    voice.Play();
    voice.PlayOneShot(Dc(0.1f, 0.25f), 2.f);   // scaled to 0.5
    auto out = Render(renderer, 2400);
    EXPECT_NEAR(out[200], 0.75f, 1e-4);
    Render(renderer, 4800);   // the shot is over
    EXPECT_NEAR(Render(renderer, 10)[0], 0.25f, 1e-4);

    voice.Stop();
    Render(renderer, AudioRenderer::kFadeFrames);   // its fade
    voice.PlayOneShot(Dc(0.5f, 0.25f));
    EXPECT_TRUE(voice.isPlaying());   // a one-shot alone counts as playing
    voice.Stop();
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(Peak(Render(renderer, 100)), 0.f);
}

TEST_F(VoiceTest, ChangingTheClipStopsPlayback) {
    voice.clip = Dc(1.0f);
    voice.Play();
    Render(renderer, 4800);
    voice.clip = Dc(1.0f);
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(Peak(Render(renderer, 100)), 0.f);
}

TEST_F(VoiceTest, DistanceFalloffTable) {
    struct Case {
        AudioRolloffMode mode;
        float blend, minD, maxD, distance;
        float gain;
    };
    using M = AudioRolloffMode;
    const Case cases[] = {
        {M::Logarithmic, 1, 1, 500, 0.5f, 1.f},     // inside minDistance
        {M::Logarithmic, 1, 1, 500, 2, 0.5f},
        {M::Logarithmic, 1, 2, 500, 10, 0.2f},
        {M::Logarithmic, 1, 1, 50, 400, 0.02f},     // no further falloff past maxDistance
        {M::Linear, 1, 1, 11, 6, 0.5f},
        {M::Linear, 1, 1, 11, 30, 0.f},             // silent past maxDistance
        {M::Logarithmic, 0, 1, 500, 100, 1.f},      // flat sound: distance does not matter
        {M::Logarithmic, 0.5f, 1, 500, 2, 0.75f},   // half-way blend
    };
    for (const Case& c : cases) {
        voice.rolloffMode = c.mode;
        voice.spatialBlend = c.blend;
        voice.minDistance = c.minD;
        voice.maxDistance = c.maxD;
        voice.position = {0, 0, c.distance};   // straight ahead: no side
        float l, r;
        renderer.GainsFor(voice, l, r);
        EXPECT_NEAR(l, c.gain, 1e-5) << "distance " << c.distance << " blend " << c.blend;
        EXPECT_NEAR(r, c.gain, 1e-5);
    }
}

TEST_F(VoiceTest, SidesFollowTheListenerAndNoListenerHearsNothing) {
    voice.spatialBlend = 1;
    voice.position = {3, 0, 0};   // to the right of a listener facing +Z
    float l, r;
    renderer.GainsFor(voice, l, r);
    EXPECT_GT(r, l);
    // Turned round, the same source is on the left.
    renderer.SetListener({0, 0, 0}, glm::angleAxis(glm::radians(180.f), glm::vec3(0, 1, 0)));
    renderer.GainsFor(voice, l, r);
    EXPECT_GT(l, r);

    renderer.ClearListener();
    voice.clip = Dc(1.0f);
    voice.Play();
    EXPECT_EQ(Peak(Render(renderer, 4800)), 0.f);
    EXPECT_NEAR(voice.time(), 0.1f, 1e-3);   // it plays on unheard
}

TEST_F(VoiceTest, VolumeAndBlendClampAsTheyAreWritten) {
    // Blending toward a target below 0 stops at 0, so the way back up starts from 0.
    voice.volume = 0.2f;
    voice.volume -= 0.5f;
    EXPECT_EQ(static_cast<float>(voice.volume), 0.f);
    voice.volume += 0.1f;
    EXPECT_FLOAT_EQ(voice.volume, 0.1f);
    voice.volume = 3.f;
    EXPECT_EQ(static_cast<float>(voice.volume), 1.f);
    voice.volume = std::nanf("");
    EXPECT_EQ(static_cast<float>(voice.volume), 0.f);
    voice.spatialBlend = -1.f;
    EXPECT_EQ(static_cast<float>(voice.spatialBlend), 0.f);
}

TEST_F(VoiceTest, VolumeStepsAreRampedNotJumped) {
    voice.clip = Dc(1.0f, 0.8f);
    voice.loop = true;
    voice.Play();
    EXPECT_NEAR(Render(renderer, 480)[0], 0.8f, 1e-5);   // a new voice starts at its volume
    voice.volume = 0;
    auto out = Channel(Render(renderer, 480), 0);
    EXPECT_GT(out[100], 0.4f);   // still on its way down
    EXPECT_NEAR(out.back(), 0.f, 1e-5);
}

// Where nobody hears the mix the renderer only advances: the transport must end, wrap and finish
// one-shots at the same moments as when it mixes, and no procedural stream may run.
TEST(VoiceAdvance, KeepsTimeWithMixingAndSynthesisesNothing) {
    int streamRenders = 0;
    auto endless = CountingClip(&streamRenders);
    struct Case {
        const char* what;
        float clipSeconds;
        int clipRate;
        float pitch;
        bool loop;
        float shotSeconds;   // 0: no one-shot
    };
    const Case cases[] = {
        {"clip ends", 0.5f, 48000, 1.f, false, 0.f},
        {"clip ends sooner at pitch 2", 0.5f, 48000, 2.f, false, 0.f},
        {"loop wraps", 0.3f, 48000, 1.f, true, 0.f},
        {"other rate, slower", 0.4f, 22050, 0.75f, false, 0.f},
        {"one-shot over a loop", 1.f, 48000, 1.f, true, 0.2f},
        {"one-shot alone", 0.f, 48000, 1.f, false, 0.25f},
    };
    const int blocks[] = {800, 801, 3000, 16000, 799, 24000, 1};
    for (const Case& c : cases) {
        AudioRenderer heard, unheard;
        heard.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
        AudioVoice a, b;
        heard.Add(&a);
        unheard.Add(&b);
        for (AudioVoice* v : {&a, &b}) {
            v->pitch = c.pitch;
            v->loop = c.loop;
            if (c.clipSeconds > 0) {
                v->clip = Dc(c.clipSeconds, 0.5f, c.clipRate);
                v->Play();
            }
            if (c.shotSeconds > 0) v->PlayOneShot(Dc(c.shotSeconds));
        }
        for (int frames : blocks) {
            Render(heard, frames);
            unheard.Advance(frames);
            EXPECT_EQ(a.isPlaying(), b.isPlaying()) << c.what << " after a block of " << frames;
            EXPECT_NEAR(a.time(), b.time(), 1e-4) << c.what << " after a block of " << frames;
        }
    }

    AudioRenderer unheard;
    AudioVoice engine;
    unheard.Add(&engine);
    engine.clip = endless;
    engine.loop = true;
    engine.Play();
    engine.PlayOneShot(endless);
    for (int i = 0; i < 100; ++i) unheard.Advance(800);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(streamRenders, 0);
}

// A voice cut off while it is heard fades out over a few milliseconds instead of stopping in
// mid-wave (a click at every scene change); where nobody hears the mix nothing is rendered for it.
TEST(VoiceCutOff, FadesOutWhereHeardAndCostsNothingUnheard) {
    const int fade = AudioRenderer::kFadeFrames;
    enum class Cut { Stop, Remove, Destroy, ShotStopped };
    const struct {
        const char* what;
        Cut cut;
    } cases[] = {
        {"stopped", Cut::Stop},
        {"taken off the renderer", Cut::Remove},
        {"destroyed", Cut::Destroy},
        {"a one-shot stopped", Cut::ShotStopped},
    };
    for (const auto& c : cases) {
        for (bool heard : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (heard ? ", heard" : ", unheard"));
            AudioRenderer renderer;
            renderer.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
            int renders = 0;
            auto voice = std::make_unique<AudioVoice>();
            renderer.Add(voice.get());
            if (c.cut == Cut::ShotStopped) {
                voice->PlayOneShot(Dc(1.f, 0.5f));
            } else {
                voice->clip = Dc(1.f, 0.5f);
                voice->loop = true;
                voice->Play();
            }
            auto counting = std::make_unique<AudioVoice>();   // a procedural voice beside it
            counting->clip = CountingClip(&renders);
            counting->Play();
            renderer.Add(counting.get());
            if (heard) Render(renderer, 480);
            else renderer.Advance(480);
            const int before = renders;
            switch (c.cut) {
                case Cut::Stop:
                case Cut::ShotStopped: voice->Stop(); break;
                case Cut::Remove: renderer.Remove(voice.get()); break;
                case Cut::Destroy: voice.reset(); break;
            }
            counting->Stop();
            if (!heard) {
                EXPECT_EQ(renders, before) << "nothing synthesised for a fade nobody hears";
                counting->Play();
                EXPECT_EQ(Peak(Render(renderer, 480)), 0.25f) << "no fade left over for the next block";
                continue;
            }
            auto left = Channel(Render(renderer, fade + 100), 0);
            EXPECT_NEAR(left[0], 0.5f + 0.25f, 0.01f) << "the fade starts where the voices were";
            float step = 0;
            for (int i = 1; i < fade; ++i) step = std::max(step, std::abs(left[i] - left[i - 1]));
            EXPECT_LT(step, 0.01f) << "no jump on the way down";
            EXPECT_EQ(Peak(left, fade), 0.f) << "silent once the fade is over";
        }
    }
}

// The mix is held under -1 dBFS: two loud voices together are turned down, not clipped flat, and
// the level comes back up gently once the loud moment has passed. A quiet mix passes untouched.
TEST(MixLimiter, TurnsLoudMomentsDownInsteadOfClippingThem) {
    AudioRenderer renderer;
    renderer.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
    AudioVoice quiet, loud;
    renderer.Add(&quiet);
    renderer.Add(&loud);
    quiet.clip = Sine(480, 3.f, 0.45f, 48000);
    quiet.Play();
    auto alone = Channel(Render(renderer, 4800), 0);
    EXPECT_NEAR(Peak(alone), 0.45f, 1e-3) << "a quiet mix is left as it is";

    loud.clip = Sine(480, 0.5f, 0.6f, 48000);   // in phase with the quiet one: 1.05 together
    loud.Play();
    auto together = Channel(Render(renderer, 24000), 0);
    EXPECT_LE(Peak(together), AudioRenderer::kLimiterCeiling + 1e-6f);
    int flat = 0;   // samples pinned at the ceiling, as a clipper would leave them
    for (size_t i = 4800; i < together.size(); ++i) flat += std::abs(together[i]) > AudioRenderer::kLimiterCeiling - 1e-4f;
    // A clipper would pin a third of the samples; turned down, each crest touches it once at most.
    EXPECT_LT(flat, static_cast<int>(together.size() - 4800) / 40) << "the wave keeps its shape";

    auto after = Channel(Render(renderer, 48000), 0);   // the loud voice has ended
    EXPECT_LT(Peak(after, 0, 480), 0.45f * 0.95f) << "the level comes back up gently, not at once";
    EXPECT_NEAR(Peak(after, 38400), 0.45f, 0.01f) << "and is whole again within a second";
}
