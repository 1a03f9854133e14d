#pragma once
// Plays the shared renderer. Once a frame, after LateUpdate, it places the listener and renders
// ahead of the device: queued to SDL in play, or, in capture mode (tests, the headless driver),
// exactly as many frames as the simulated clock advanced, appended to a buffer. In play the mix
// runs on a thread of its own while the frame is drawn (no game code runs then), and is queued
// once the drawing is handed over; captured and headless, it runs on the game thread as before.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_mix_thread.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_renderer.hpp"
#include "engine/core/engine.hpp"

namespace km {

class AudioSystem : public EngineSystem {
public:
    struct Options {
        bool openDevice = true;   // false: nothing reaches a device (headless)
        // How far the device queue is kept filled ahead of playback.
        int aheadFrames = 3072;   // frames at 48 kHz (64 ms)
    };

    AudioSystem();
    explicit AudioSystem(Options options);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The game's mixer, read from assets/audio/mixer.json on first use (built-in on failure).
    static AudioMixer& mixer();
    static AudioSystem* instance() { return instance_; }

    void OnFrameUpdate() override;
    void OnRender() override;   // hands the mix to its thread
    int order() const override { return 100; }

    bool deviceOpen() const { return device_ != 0; }

    // Capture: from now on the mix is appended to a buffer, one frame of audio per simulated
    // second times 48000, and nothing goes to the device.
    void StartCapture();
    std::vector<float> StopCapture();
    bool capturing() const { return capturing_; }
    const std::vector<float>& captured() const { return capture_; }

private:
    void PlaceListener();
    void Render(int frames, std::vector<float>& into);
    // Takes the renderer back from the mix thread and queues what it mixed.
    void Collect();

    // Its OnRender comes after every system's drawing, before end-of-frame routines run.
    struct Collector : EngineSystem {
        AudioSystem* owner = nullptr;
        int order() const override { return 40000; }
        void OnRender() override { owner->Collect(); }
    };

    static inline AudioSystem* instance_ = nullptr;
    Options options_;
    uint32_t device_ = 0;
    bool capturing_ = false;
    std::vector<float> capture_, block_;
    double clockStart_ = 0;      // s of real time at which capture began
    int64_t renderedFrames_ = 0; // since clockStart_
    bool warnedNoListener_ = false;
    int due_ = 0;                // frames to mix for the device this frame
    std::unique_ptr<AudioMixThread> mixThread_;   // with a device
    Collector collector_;
};

}  // namespace km
