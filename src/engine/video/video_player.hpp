#pragma once
// A short looping video drawn into a texture: the file is opened and its first video stream found
// when it is prepared (the prepared event follows at the next frame), then frames are decoded on
// the main thread as playback time passes and copied into one RGBA texture that an interface
// image can show. With frame decoding off (headless runs) only the preparation happens.
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"

namespace km {

class Texture;

class VideoPlayer : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    std::string url;           // the file to play (a path on this machine)
    bool isLooping = false;
    bool playOnAwake = false;
    // Off: frames are never decoded; preparing and the prepared event still happen.
    static inline bool decodeFrames = true;

    // Raised once per preparation that opened the file, with this player.
    Event<VideoPlayer*> prepareCompleted;
    // Raised when a preparation could not open or read the file (the reason is logged).
    Event<VideoPlayer*> errorReceived;

    void Prepare();
    void Play();
    void Pause();
    void Stop();

    bool isPrepared() const;
    bool isPlaying() const { return playing_; }
    int width() const;
    int height() const;
    double frameRate() const;
    double time() const { return time_; }
    int framesDecoded() const { return framesDecoded_; }
    // The picture of the last decoded frame; null before the first one.
    std::shared_ptr<Texture> texture() const;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Decoder;
    std::unique_ptr<Decoder> dec_;
    bool playing_ = false;
    bool pendingPrepared_ = false;
    bool failed_ = false;   // the last preparation could not open the file
    double time_ = 0;
    int framesDecoded_ = 0;
    bool DecodeUntil(double seconds);
};

}  // namespace km
