/*
 * Decides each frame how much audio is due and where it goes. With a device, OnFrameUpdate
 * measures the queue and sets due_, OnRender posts that mix to the thread, and the collector's
 * later OnRender waits for it and queues the block. Capturing or without a device, OnFrameUpdate
 * does it all itself, from the clock. The renderer and block_ belong to the mix thread between
 * Post and Collect, so code that touches them on the game thread must call Collect first.
 */
#include "engine/audio/audio_system.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/time.hpp"

namespace km {

AudioMixer& AudioSystem::mixer() {
    // Built on first use and kept until exit, so groups can be looked up before an AudioSystem
    // exists and volumes outlast any one system.
    static std::unique_ptr<AudioMixer> main = AudioMixer::Load("audio/mixer.json");
    return *main;
}

AudioSystem::AudioSystem() : AudioSystem(Options{}) {}

AudioSystem::AudioSystem(Options options) : options_(options) {
    instance_ = this;
    // Called only to load the mixer now instead of in the middle of a frame.
    mixer();
    clockStart_ = Time::realtimeSinceStartup();
    if (!options_.openDevice) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("audio: no audio subsystem (") + SDL_GetError() + "); playing silently");
        return;
    }
    // With no format changes allowed in the open call, SDL converts for the hardware itself, so
    // the queue takes this format and have needs no check.
    SDL_AudioSpec want{}, have{};
    want.freq = AudioRenderer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioRenderer::kChannels;
    want.samples = 1024;
    // No callback: the frame loop queues what the mix thread rendered, so the device's thread
    // never touches a voice.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Log::Warning(std::string("audio: no output device (") + SDL_GetError() + "); playing silently");
        // Balances the init here, because the destructor does so only when a device was opened.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
    mixThread_ = std::make_unique<AudioMixThread>();
    // Must be set before registering, as the collector's OnRender uses owner unchecked.
    collector_.owner = this;
    Engine::AddSystem(&collector_);
    Log::Info(std::string("audio: output on ") + SDL_GetCurrentAudioDriver());
}

AudioSystem::~AudioSystem() {
    Engine::RemoveSystem(&collector_);
    // The job writes to block_ through this, so the thread has to end before the members are
    // destroyed.
    mixThread_.reset();   // waits for a mix still running
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (instance_ == this) instance_ = nullptr;
}

void AudioSystem::PlaceListener() {
    AudioRenderer& r = AudioRenderer::Shared();
    if (AudioListener* l = AudioListener::current()) {
        r.SetListener(l->transform().position(), l->transform().rotation());
        warnedNoListener_ = false;
        return;
    }
    r.ClearListener();
    if (!warnedNoListener_ && !r.voices().empty()) {
        Log::Warning("audio: no audio listener is enabled; nothing can be heard");
        warnedNoListener_ = true;
    }
}

void AudioSystem::Render(int frames, std::vector<float>& into) {
    size_t at = into.size();
    into.resize(at + static_cast<size_t>(frames) * AudioRenderer::kChannels);
    AudioRenderer::Shared().Render(into.data() + at, frames);
}

void AudioSystem::OnFrameUpdate() {
    Collect();   // (a mix the drawing phase did not take back)
    PlaceListener();
    if (capturing_ || !device_) {
        // Follow the simulated clock exactly; a long stall renders at most a few seconds at once.
        const double now = Time::realtimeSinceStartup();
        if (now < clockStart_) {   // the engine was reset: start counting again
            clockStart_ = now;
            renderedFrames_ = 0;
        }
        const double elapsed = now - clockStart_;
        // Counted from the total elapsed time, so rounding never adds up: steps of 1/144 s give
        // 333, 334 and 333 frames, exactly 1000 after three.
        int64_t due = static_cast<int64_t>(std::llround(elapsed * AudioRenderer::kSampleRate)) - renderedFrames_;
        // Frames cut off by the limit stay owed, since only rendered ones are counted: a 10 s
        // stall is made up as 4, 4 and 2 s.
        due = std::clamp<int64_t>(due, 0, 4 * AudioRenderer::kSampleRate);
        if (due == 0) return;
        renderedFrames_ += due;
        // With nothing to hear it, nothing is synthesised: the voices only move on in time.
        if (capturing_) Render(static_cast<int>(due), capture_);
        else AudioRenderer::Shared().Advance(static_cast<int>(due));
        return;
    }
    const int frameBytes = static_cast<int>(sizeof(float)) * AudioRenderer::kChannels;
    int queued = static_cast<int>(SDL_GetQueuedAudioSize(device_)) / frameBytes;
    int need = options_.aheadFrames - queued;
    // Rounds up to whole blocks of 256: with 2500 of 3072 frames queued, 572 are needed and 768
    // are mixed.
    due_ = need <= 0 ? 0 : (need + 255) / 256 * 256;
}

void AudioSystem::OnRender() {
    if (due_ <= 0 || !mixThread_ || capturing_) return;
    const int frames = due_;
    // Cleared so that another OnRender before the next update posts nothing; the job keeps its own
    // copy of the count.
    due_ = 0;
    mixThread_->Post([this, frames] {
        block_.clear();
        Render(frames, block_);
    });
}

void AudioSystem::Collect() {
    if (!mixThread_ || !mixThread_->posted()) return;
    mixThread_->Wait();
    // SDL copies the data into its queue, so block_ is free for the next job as soon as this
    // returns.
    if (SDL_QueueAudio(device_, block_.data(), static_cast<Uint32>(block_.size() * sizeof(float))) != 0)
        Log::Warning(std::string("audio: queue failed: ") + SDL_GetError());
}

void AudioSystem::StartCapture() {
    // Capture renders on the game thread, so a mix still running must be finished first.
    Collect();
    due_ = 0;
    capturing_ = true;
    capture_.clear();
    clockStart_ = Time::realtimeSinceStartup();
    renderedFrames_ = 0;
}

std::vector<float> AudioSystem::StopCapture() {
    capturing_ = false;
    clockStart_ = Time::realtimeSinceStartup();
    renderedFrames_ = 0;
    // Hands the buffer over without copying; StartCapture clears the member before it is used
    // again.
    return std::move(capture_);
}

}  // namespace km
