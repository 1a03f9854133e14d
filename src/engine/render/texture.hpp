#pragma once
// Images on the GPU. A texture keeps its pixels on the CPU side and uploads them the first time it
// is drawn, so scenes can create textures before (or without) a GL context. A trilinear texture's
// smaller levels are made here too, by averaging, and uploaded with it: asking the driver for
// them would have a software rasteriser finish every draw queued so far first, a stall of the
// whole frame for each texture first drawn mid-frame.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/gl.hpp"

namespace km {

enum class TextureWrap { Repeat, Clamp };
enum class TextureFilter { Point, Bilinear, Trilinear };

class Texture {
public:
    Texture() = default;
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // RGBA8 pixels, top row first. channels 1 (alpha-only / single channel), 3 or 4.
    static std::shared_ptr<Texture> FromPixels(int width, int height, int channels, const uint8_t* data,
                                               std::string name = {});
    // PNG or JPEG through stb_image. nullptr (logged) when the file is missing or not an image.
    static std::shared_ptr<Texture> Load(const std::filesystem::path& path);
    static std::shared_ptr<Texture> FromEncoded(const uint8_t* bytes, size_t size, std::string name = {});
    // 1x1 white: the stand-in for a missing texture.
    static std::shared_ptr<Texture> White();

    std::string name;
    TextureWrap wrap = TextureWrap::Repeat;
    TextureFilter filter = TextureFilter::Trilinear;

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    // Render targets are stored bottom row first; samplers flip v for them.
    bool flippedY() const { return flippedY_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    // Replaces a region of the CPU copy (top row first, same channel count) and re-uploads it.
    void Update(int x, int y, int w, int h, const uint8_t* data);

    // Uploads if needed and binds to the given unit. Returns false (binding nothing useful) when
    // there is no GL context.
    bool Bind(int unit);
    GLuint glId();
    // Uploads now if it has not been (a level's warm-up, so its first frames upload nothing).
    void EnsureUploaded();
    bool uploaded() const { return id_ && !dirty_ && gl::Alive(gen_); }

    // Textures uploaded (whole) since the program started: tests and the frame profiler.
    static int64_t uploads();

    // The next level of a mip chain: each texel the mean of the 2x2 block above it (the last row
    // or column of an odd size is left out, as the level's size is rounded down).
    static std::vector<uint8_t> HalveLevel(const std::vector<uint8_t>& src, int width, int height, int channels);

protected:
    virtual void Upload();
    GLuint id_ = 0;
    uint32_t gen_ = 0;
    int width_ = 0, height_ = 0, channels_ = 4;
    bool flippedY_ = false;
    bool dirty_ = true;
    bool appliedWrapFilter_ = false;
    TextureWrap appliedWrap_ = TextureWrap::Repeat;
    TextureFilter appliedFilter_ = TextureFilter::Trilinear;
    std::vector<uint8_t> pixels_;

private:
    void MakeLevels();
    void UploadLevels();
    void UpdateLevels(int x, int y, int w, int h);
    std::vector<std::vector<uint8_t>> levels_;   // level 1 on, made for trilinear filtering
};

// A colour texture with a depth-stencil buffer that cameras can render into (mini-map, mirrors)
// and that materials and overlay images can then show.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height);
    ~RenderTexture() override;
    static std::shared_ptr<RenderTexture> Create(int width, int height) {
        return std::make_shared<RenderTexture>(width, height);
    }
    void Resize(int width, int height);
    // Creates the GPU objects if needed; false without a context or on an incomplete framebuffer.
    bool Ensure();
    GLuint framebuffer() { return Ensure() ? fbo_ : 0; }

protected:
    void Upload() override;

private:
    void Release();
    GLuint fbo_ = 0, depth_ = 0;
};

}  // namespace km
