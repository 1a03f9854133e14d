/*
 * Plays a video file into a texture with FFmpeg. Prepare opens the file into a fresh Decoder, and
 * Update then advances time_ and has DecodeUntil pull frames until the next one lies in the
 * future. Decoder holds the FFmpeg state and the texture, so dropping dec_ closes the file and
 * gives up the player's hold on the picture. A null dec_ means that nothing is prepared, and the
 * getters then return zero or null.
 */
#include "engine/video/video_player.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/render/texture.hpp"

namespace km {

KM_COMPONENT(VideoPlayer) {
    t.Field("url", &VideoPlayer::url);
    t.Field("isLooping", &VideoPlayer::isLooping);
    t.Field("playOnAwake", &VideoPlayer::playOnAwake);
    t.Method("Prepare", &VideoPlayer::Prepare);
    t.Method("Play", &VideoPlayer::Play);
    t.Method("Pause", &VideoPlayer::Pause);
    t.Method("Stop", &VideoPlayer::Stop);
}

// The open file and its decoder; everything is released with it.
struct VideoPlayer::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double timeBase = 0;
    double fps = 0;
    double nextFrameTime = 0;   // presentation time of the frame still to show
    bool ended = false;
    std::vector<uint8_t> rgba;
    std::shared_ptr<Texture> texture;

    // Also runs after an Open that failed halfway; these calls accept pointers that are still
    // null.
    ~Decoder() {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    static std::string Error(int code) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, buf, sizeof buf);
        return buf;
    }

    // Opens the file and its video decoder; the reason when it cannot.
    std::string Open(const std::string& path) {
        int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (rc < 0) return Error(rc);
        if ((rc = avformat_find_stream_info(format, nullptr)) < 0) return Error(rc);
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) return "no video stream";
        AVStream* s = format->streams[stream];
        const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id);
        if (!c) return "no decoder for the video stream";
        codec = avcodec_alloc_context3(c);
        if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0) return "decoder set-up failed";
        if ((rc = avcodec_open2(codec, c, nullptr)) < 0) return Error(rc);
        if (codec->width <= 0 || codec->height <= 0) return "the video has no picture size";
        timeBase = av_q2d(s->time_base);
        AVRational rate = av_guess_frame_rate(format, s, nullptr);
        // DecodeUntil divides by fps, so a file that states no usable rate gets 25.
        fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) return "out of memory";
        return {};
    }

    void Rewind() {
        av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
        // Drops frames buffered from the old position and ends the draining state, without which
        // the decoder would take no more packets after the end of the file.
        avcodec_flush_buffers(codec);
        nextFrameTime = 0;
        ended = false;
    }

    // The next decoded frame into `frame`; false at the end of the file or on a read error.
    bool ReadFrame() {
        // Asks the decoder for a frame first and feeds it a packet only when it wants more input,
        // since one packet need not yield exactly one frame.
        for (;;) {
            int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) return true;
            if (rc != AVERROR(EAGAIN)) return false;
            rc = av_read_frame(format, packet);
            if (rc < 0) {
                // Later calls collect the remaining held frames through the receive at the top of
                // the loop, until the decoder reports its end.
                avcodec_send_packet(codec, nullptr);   // drain what the decoder still holds
                if (avcodec_receive_frame(codec, frame) == 0) return true;
                return false;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            // Each read hands over a new packet reference, which must be released even when the
            // packet belongs to another stream.
            av_packet_unref(packet);
        }
    }

    // Turns the current frame into RGBA at the codec's size. The texture is created once and then
    // updated in place, so whoever holds it sees new pictures without fetching it again.
    void Convert() {
        const int w = codec->width, h = codec->height;
        scale = sws_getCachedContext(scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale) return;
        // Four bytes a pixel with no row padding: 320 by 180 takes 230400 bytes.
        rgba.resize(static_cast<size_t>(w) * h * 4);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {w * 4, 0, 0, 0};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        if (!texture) {
            texture = Texture::FromPixels(w, h, 4, rgba.data(), "video");
            texture->wrap = TextureWrap::Clamp;
            texture->filter = TextureFilter::Bilinear;
        } else {
            texture->Update(0, 0, w, h, rgba.data());
        }
    }
};

// Defined here because the header only declares Decoder, and unique_ptr needs the full type to
// destroy it.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Awake() {
    if (playOnAwake && !url.empty()) {
        Prepare();
        Play();
    }
}

void VideoPlayer::OnDestroy() { dec_.reset(); }

void VideoPlayer::Prepare() {
    dec_.reset();
    time_ = 0;
    framesDecoded_ = 0;
    pendingPrepared_ = false;
    failed_ = false;
    auto d = std::make_unique<Decoder>();
    if (std::string why = d->Open(url); !why.empty()) {
        Log::Warning("video: cannot open " + url + ": " + why);
        failed_ = true;
        // Raised inside this call, while prepareCompleted waits for Update, so listeners must be
        // attached before Prepare runs.
        errorReceived.Raise(this);
        return;
    }
    dec_ = std::move(d);
    pendingPrepared_ = true;   // told at the next frame, as a player that prepares in the background would
}

void VideoPlayer::Play() {
    // failed_ keeps repeated Play calls from opening a bad file again and again; calling Prepare
    // directly clears it and retries.
    if (!dec_ && !url.empty() && !failed_) Prepare();
    playing_ = dec_ != nullptr;
}

void VideoPlayer::Pause() { playing_ = false; }

void VideoPlayer::Stop() {
    playing_ = false;
    time_ = 0;
    if (dec_) dec_->Rewind();
}

bool VideoPlayer::isPrepared() const { return dec_ != nullptr; }
int VideoPlayer::width() const { return dec_ ? dec_->codec->width : 0; }
int VideoPlayer::height() const { return dec_ ? dec_->codec->height : 0; }
double VideoPlayer::frameRate() const { return dec_ ? dec_->fps : 0; }
// Still null after preparing, until the first frame has been converted.
std::shared_ptr<Texture> VideoPlayer::texture() const { return dec_ ? dec_->texture : nullptr; }

// Needs a non-null dec_. At 12 frames a second, a call with 0.2 on a fresh file decodes the frames
// at 0, 0.083 and 0.167, and converts just the third, because the next is due at 0.25. Returns
// whether a frame was decoded.
bool VideoPlayer::DecodeUntil(double seconds) {
    Decoder& d = *dec_;
    bool shown = false;
    while (!d.ended && d.nextFrameTime <= seconds) {
        // The end is noticed only when another frame is due, so the last picture stays up for its
        // full time.
        if (!d.ReadFrame()) {
            d.ended = true;
            break;
        }
        const int64_t pts = d.frame->best_effort_timestamp;
        // A frame without a timestamp is taken to start where the previous one ended.
        const double at = pts == AV_NOPTS_VALUE ? d.nextFrameTime : pts * d.timeBase;
        d.nextFrameTime = at + 1.0 / d.fps;
        ++framesDecoded_;
        shown = true;
        if (d.nextFrameTime > seconds) d.Convert();   // only the frame that is due is converted
    }
    return shown;
}

void VideoPlayer::Update() {
    if (pendingPrepared_) {
        // Cleared before raising, so a handler that calls Prepare again gets its own event at the
        // next update. This stands ahead of the playing check because a player that is not playing
        // must report too.
        pendingPrepared_ = false;
        prepareCompleted.Raise(this);
    }
    if (!playing_ || !dec_ || !decodeFrames) return;
    time_ += Time::unscaledDeltaTime();
    DecodeUntil(time_);
    if (dec_->ended) {
        if (!isLooping) {
            playing_ = false;
            return;
        }
        dec_->Rewind();
        time_ = 0;
        // Shows the first frame in the same update instead of holding the last one longer.
        // framesDecoded_ keeps counting across loops.
        DecodeUntil(0);
    }
}

}  // namespace km
