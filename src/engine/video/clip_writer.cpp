/*
 * Generates a clip frame by frame and encodes it straight into an MP4 file. WriteGeneratedClip
 * sets up muxer, encoder and output in the order FFmpeg needs, draws each picture into one reused
 * YUV frame and passes it to Writer::Flush, which moves finished packets into the file. Writer
 * owns the FFmpeg objects, so each early return with a reason releases what was made so far.
 */
#include "engine/video/clip_writer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace km {

namespace {
struct Writer {
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    ~Writer() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&enc);
        if (out) {
            // Freeing the format context does not close the file, so that has to happen first.
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }
    // Sends one frame, then writes out the packets that are ready. The encoder may hold frames
    // back, so getting no packet is still success. A null frame tells it to give up the rest.
    bool Flush(AVFrame* f) {
        if (avcodec_send_frame(enc, f) < 0) return false;
        while (avcodec_receive_packet(enc, packet) == 0) {
            // The muxer may choose another time base for the stream when the header is written, so
            // timestamps are converted from the encoder's units.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    }
};

// Clamping comes first because casting an out-of-range float to uint8_t is undefined.
uint8_t Clamp(float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 255.f)); }
}  // namespace

std::string WriteGeneratedClip(const std::string& path, const ClipSpec& spec) {
    Writer w;
    if (avformat_alloc_output_context2(&w.out, nullptr, "mp4", path.c_str()) < 0 || !w.out) return "no mp4 muxer";
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return "no MPEG-4 encoder";
    w.stream = avformat_new_stream(w.out, nullptr);
    w.enc = avcodec_alloc_context3(codec);
    if (!w.stream || !w.enc) return "out of memory";
    // Rounded down to even, since the chroma planes have half the width and height: 181 becomes
    // 180.
    w.enc->width = spec.width & ~1;
    w.enc->height = spec.height & ~1;
    w.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    w.enc->time_base = AVRational{1, spec.fps};
    w.enc->framerate = AVRational{spec.fps, 1};
    w.enc->gop_size = 12;
    w.enc->bit_rate = 400000;
    // Must be set before the encoder opens, so that its headers land in the parameters copied to
    // the stream below.
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.enc, codec, nullptr) < 0) return "encoder would not open";
    avcodec_parameters_from_context(w.stream->codecpar, w.enc);
    w.stream->time_base = w.enc->time_base;
    if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
    if (avformat_write_header(w.out, nullptr) < 0) return "cannot write the file header";
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet) return "out of memory";
    w.frame->format = w.enc->pix_fmt;
    w.frame->width = w.enc->width;
    w.frame->height = w.enc->height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return "out of memory";

    // Background tint in YUV from a simple hue wheel.
    const float a = spec.hue * 6.2831853f;
    // The channels sit a third of a turn apart. Hue 0 gives r = 228 and g and b about 78, which
    // becomes Y 121, U 105, V 193.
    const float r = 128 + 100 * std::cos(a), g = 128 + 100 * std::cos(a - 2.094f), b = 128 + 100 * std::cos(a + 2.094f);
    const uint8_t Y = Clamp(0.257f * r + 0.504f * g + 0.098f * b + 16);
    const uint8_t U = Clamp(-0.148f * r - 0.291f * g + 0.439f * b + 128);
    const uint8_t V = Clamp(0.439f * r - 0.368f * g - 0.071f * b + 128);
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still refer to the previous picture's buffer; this makes a copy when it
        // does.
        if (av_frame_make_writable(w.frame) < 0) return "frame not writable";
        const int band = (i * 8) % std::max(1, w.enc->width);
        for (int y = 0; y < w.enc->height; ++y)
            for (int x = 0; x < w.enc->width; ++x) {
                // Lit blocks are 24 pixels square and move left by 8 pixels a frame, so by frame 3
                // they have moved one block.
                const bool lit = ((x + band) / 24) % 2 == 0 && (y / 24) % 2 == 0;
                w.frame->data[0][y * w.frame->linesize[0] + x] = lit ? 235 : Y;
            }
        for (int y = 0; y < w.enc->height / 2; ++y)
            for (int x = 0; x < w.enc->width / 2; ++x) {
                w.frame->data[1][y * w.frame->linesize[1] + x] = U;
                w.frame->data[2][y * w.frame->linesize[2] + x] = V;
            }
        w.frame->pts = i;
        if (!w.Flush(w.frame)) return "encoding failed";
    }
    if (!w.Flush(nullptr)) return "encoding failed";
    if (av_write_trailer(w.out) < 0) return "cannot finish the file";
    return {};
}

}  // namespace km
