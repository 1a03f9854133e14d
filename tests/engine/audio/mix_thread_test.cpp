// The mix on a thread of its own: the game thread changes the voices between blocks and the
// thread renders them, handed over by Post and taken back by Wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio_helpers.hpp"
#include "engine/audio/audio_mix_thread.hpp"
#include "engine/audio/audio_renderer.hpp"
#include "engine/audio/audio_voice.hpp"

namespace km {
namespace {

// One scene of voices on a renderer of its own.
struct Band {
    AudioRenderer renderer;
    AudioVoice tone, hum, shot;
    Band() {
        tone.clip = audiotest::Sine(440.f, 0.5f);
        tone.loop = true;
        tone.spatialBlend = 1.f;
        hum.clip = audiotest::Sine(110.f, 2.f, 0.3f);
        shot.clip = audiotest::Sine(880.f, 0.05f, 0.8f);
        for (AudioVoice* v : {&tone, &hum, &shot}) renderer.Add(v);
        renderer.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
        tone.Play();
        hum.Play();
    }
    // What the game does in frame i: moves and turns voices up and down, starts and stops
    // them, cuts one off (its fade plays in the next block) and brings it back.
    void Frame(int i) {
        tone.position = {std::sin(i * 0.3f) * 10.f, 0, 5};
        tone.pitch = 1.f + 0.02f * float(i % 7);
        hum.volume = 0.5f + 0.5f * std::cos(i * 0.2f);
        if (i % 5 == 0) shot.PlayOneShot(shot.clip, 0.7f);
        if (i % 11 == 3) hum.Stop();
        if (i % 11 == 6) hum.Play();
        if (i == 20) renderer.Remove(&tone);
        if (i == 24) {
            renderer.Add(&tone);
            tone.Play();
        }
    }
};

TEST(AudioMixThread, TheMixOnItsThreadIsTheMixOnTheGameThread) {
    Band here, there;
    AudioMixThread mixer;
    std::vector<float> block;
    std::atomic<std::thread::id> mixedOn{};
    for (int i = 0; i < 40; ++i) {
        const int frames = 256 * (1 + i % 4);
        here.Frame(i);
        there.Frame(i);
        mixer.Post([&, frames] {
            mixedOn = std::this_thread::get_id();
            block = audiotest::Render(there.renderer, frames);
        });
        const std::vector<float> expected = audiotest::Render(here.renderer, frames);
        mixer.Wait();
        ASSERT_EQ(block, expected) << "block " << i;
        EXPECT_NE(mixedOn.load(), std::this_thread::get_id());
    }
    EXPECT_GT(audiotest::Peak(block), 0.f);
}

TEST(AudioMixThread, AJobRunsOnceAndIsWaitedForByTheNextPostAndTheEnd) {
    int runs = 0;
    {
        AudioMixThread mixer;
        mixer.Wait();   // nothing posted: returns at once
        EXPECT_FALSE(mixer.posted());
        for (int i = 0; i < 100; ++i) mixer.Post([&] { ++runs; });   // each Post waits for the last
        EXPECT_TRUE(mixer.posted());
        mixer.Wait();
        EXPECT_EQ(runs, 100);
        mixer.Post([&] { ++runs; });
    }   // the end waits for the job posted last
    EXPECT_EQ(runs, 101);
}

}  // namespace
}  // namespace km
