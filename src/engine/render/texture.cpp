/*
 * Keeps images as bytes in memory and copies them to OpenGL only when they are first bound, so
 * textures can be made and edited with no GL context. Bind is the centre: it uploads when there is
 * no live GL texture or the pixels are marked dirty, then applies wrap and filter if they changed.
 * Each GL name is paired with the context generation it was made in, and a name from a dead
 * generation is replaced rather than reused. Trilinear textures also carry a chain of halved
 * copies built on the CPU, which partial updates patch in place. Render textures share this state
 * but hold no pixels, and create their framebuffer on demand.
 */
#include "engine/render/texture.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.hpp"

namespace km {

namespace {
// Counts full image uploads only; the partial ones made by Update are not included.
int64_t g_uploads = 0;

// FromPixels admits only 1, 3 or 4 channels, so the last case means four.
GLenum Format(int channels) { return channels == 1 ? GL_RED : channels == 3 ? GL_RGB : GL_RGBA; }

// One texel of the next level: the rounded mean of the 2x2 block at columns a, b (byte offsets)
// of rows r0, r1.
void HalveTexel(const uint8_t* r0, const uint8_t* r1, int a, int b, int channels, uint8_t* out) {
    // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 sum to 7, and 9 / 4 gives 2. The
    // sum is done in int, so four 255s do not overflow and give 255 again.
    for (int c = 0; c < channels; ++c) out[c] = uint8_t((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
}
}  // namespace

int64_t Texture::uploads() { return g_uploads; }

// Sizes are halved rounding down but never below 1, as GL expects of mip levels. With an odd size
// above 1 the last column or row is not sampled: width 5 gives 2 texels, from columns 0-1 and 2-3.
// The clamps matter when a side is already 1, where the same row or column is read twice.
std::vector<uint8_t> Texture::HalveLevel(const std::vector<uint8_t>& src, int width, int height, int channels) {
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    std::vector<uint8_t> out(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        const uint8_t* r0 = &src[size_t(std::min(2 * y, height - 1)) * width * channels];
        const uint8_t* r1 = &src[size_t(std::min(2 * y + 1, height - 1)) * width * channels];
        for (int x = 0; x < w; ++x) {
            HalveTexel(r0, r1, std::min(2 * x, width - 1) * channels, std::min(2 * x + 1, width - 1) * channels, channels,
                       &out[(size_t(y) * w + x) * channels]);
        }
    }
    return out;
}

// Builds each level from the one before, down to 1x1: an 8x2 image gives 4x1, 2x1 and 1x1, and a
// 1x1 image gives none. The pointer is taken again after every push_back because growing the
// vector may move its elements.
void Texture::MakeLevels() {
    levels_.clear();
    const std::vector<uint8_t>* above = &pixels_;
    for (int w = width_, h = height_; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        levels_.push_back(HalveLevel(*above, w, h, channels_));
        above = &levels_.back();
    }
}

// Expects the texture to be bound already. Entry l of levels_ is GL level l + 1, since level 0 is
// the full image in pixels_.
void Texture::UploadLevels() {
    const GLenum fmt = Format(channels_);
    const GLenum internal = channels_ == 1 ? GL_R8 : channels_ == 3 ? GL_RGB8 : GL_RGBA8;
    int w = width_, h = height_;
    for (size_t l = 0; l < levels_.size(); ++l) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        glTexImage2D(GL_TEXTURE_2D, GLint(l + 1), internal, w, h, 0, fmt, GL_UNSIGNED_BYTE, levels_[l].data());
    }
    // Tells GL where the chain ends, which is 0 for a 1x1 image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels_.size()));
}

void Texture::UpdateLevels(int x0, int y0, int x1, int y1) {
    // The region [x0, x1) x [y0, y1) of the level above changed: so did the texels under it in
    // every smaller level.
    const GLenum fmt = Format(channels_);
    const std::vector<uint8_t>* above = &pixels_;
    int aw = width_, ah = height_;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t l = 0; l < levels_.size(); ++l) {
        const int w = std::max(1, aw / 2), h = std::max(1, ah / 2);
        // The start rounds down and the end rounds up, so texels partly covered are redone:
        // columns [3, 6) of 8 become [1, 3) of 4. The clamps keep at least one texel when the
        // change lies in an unsampled odd column: [4, 5) of 5 becomes [1, 2) of 2. The start must
        // be computed first because the end is clamped against it.
        x0 = std::min(x0 / 2, w - 1), y0 = std::min(y0 / 2, h - 1);
        x1 = std::clamp((x1 + 1) / 2, x0 + 1, w), y1 = std::clamp((y1 + 1) / 2, y0 + 1, h);
        std::vector<uint8_t>& level = levels_[l];
        for (int y = y0; y < y1; ++y) {
            const uint8_t* r0 = &(*above)[size_t(std::min(2 * y, ah - 1)) * aw * channels_];
            const uint8_t* r1 = &(*above)[size_t(std::min(2 * y + 1, ah - 1)) * aw * channels_];
            for (int x = x0; x < x1; ++x)
                HalveTexel(r0, r1, std::min(2 * x, aw - 1) * channels_, std::min(2 * x + 1, aw - 1) * channels_, channels_,
                           &level[(size_t(y) * w + x) * channels_]);
        }
        // Lets GL pick the changed rectangle straight out of the full level, stepping a whole
        // level row at a time.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glTexSubImage2D(GL_TEXTURE_2D, GLint(l + 1), x0, y0, x1 - x0, y1 - y0, fmt, GL_UNSIGNED_BYTE,
                        &level[(size_t(y0) * w + x0) * channels_]);
        above = &level;
        aw = w;
        ah = h;
    }
    // Unpack settings belong to the context, so a row length left behind would skew later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

Texture::~Texture() {
    // A name from an earlier context must not be deleted, as the current one may have given the
    // same number to another texture.
    if (id_ && gl::Alive(gen_)) glDeleteTextures(1, &id_);
}

// Copies width * height * channels tightly packed bytes, so the caller keeps ownership of data. No
// GL call is made here.
std::shared_ptr<Texture> Texture::FromPixels(int width, int height, int channels, const uint8_t* data,
                                             std::string name) {
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3 && channels != 4)) {
        Log::Error("texture " + name + ": bad size or channel count");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->name = std::move(name);
    t->width_ = width;
    t->height_ = height;
    t->channels_ = channels;
    size_t n = size_t(width) * height * channels;
    t->pixels_.assign(data, data + n);
    return t;
}

std::shared_ptr<Texture> Texture::FromEncoded(const uint8_t* bytes, size_t size, std::string name) {
    // stb_image takes the length as an int, hence the upper limit.
    if (!bytes || size == 0 || size > size_t(INT32_MAX)) {
        Log::Error("image " + name + ": empty or too large");
        return nullptr;
    }
    int w = 0, h = 0, comp = 0;
    // The header is read first because the channel count to ask for depends on the one in the
    // file.
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &comp)) {
        Log::Error("image " + name + " is not a readable PNG/JPEG: " + stbi_failure_reason());
        return nullptr;
    }
    // Keep grey images as RGBA so they sample as grey, not as an alpha mask.
    int want = (comp == 3) ? 3 : 4;
    stbi_uc* px = stbi_load_from_memory(bytes, int(size), &w, &h, &comp, want);
    if (!px) {
        Log::Error("image " + name + " cannot be decoded: " + stbi_failure_reason());
        return nullptr;
    }
    // FromPixels has copied the pixels, so the decoder's buffer can be freed straight after.
    auto t = FromPixels(w, h, want, px, std::move(name));
    stbi_image_free(px);
    return t;
}

std::shared_ptr<Texture> Texture::Load(const std::filesystem::path& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        Log::Error("image file missing: " + path.string());
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    // An empty file ends up here with size 0 and is rejected by FromEncoded. Only the file name,
    // without its directory, becomes the texture's name.
    return FromEncoded(bytes.data(), bytes.size(), path.filename().string());
}

// One shared instance, made on the first call; changing it changes it for every user.
std::shared_ptr<Texture> Texture::White() {
    static std::shared_ptr<Texture> white = [] {
        const uint8_t px[4] = {255, 255, 255, 255};
        auto t = FromPixels(1, 1, 4, px, "white");
        t->filter = TextureFilter::Point;
        return t;
    }();
    return white;
}

// Replaces a rectangle with tightly packed rows from data. A rectangle that does not fit entirely
// is ignored, not clipped. The copy in memory is always written, so a later full upload includes
// the change.
void Texture::Update(int x, int y, int w, int h, const uint8_t* data) {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_ || pixels_.empty()) return;
    for (int row = 0; row < h; ++row)
        std::memcpy(&pixels_[(size_t(y + row) * width_ + x) * channels_], data + size_t(row) * w * channels_,
                    size_t(w) * channels_);
    if (id_ && gl::Alive(gen_) && !dirty_) {
        glBindTexture(GL_TEXTURE_2D, id_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The rectangle is read from the full image in pixels_, whose rows are width_ texels
        // apart.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, width_);
        GLenum fmt = Format(channels_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, fmt, GL_UNSIGNED_BYTE,
                        &pixels_[(size_t(y) * width_ + x) * channels_]);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (!levels_.empty()) UpdateLevels(x, y, x + w, y + h);
    } else {
        dirty_ = true;
        // Upload builds levels only when there are none, so stale ones must go or they would be
        // sent with the new pixels.
        levels_.clear();
    }
}

void Texture::Upload() {
    if (!id_ || !gl::Alive(gen_)) {
        glGenTextures(1, &id_);
        gen_ = gl::generation();
        // A new GL texture starts with GL's default parameters, so Bind has to set wrap and filter
        // again.
        appliedWrapFilter_ = false;
    }
    glBindTexture(GL_TEXTURE_2D, id_);
    // Rows are tightly packed; with GL's default alignment of 4, a one-channel image 5 wide would
    // be read as if its rows were 8 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum fmt = Format(channels_);
    GLenum internal = channels_ == 1 ? GL_R8 : channels_ == 3 ? GL_RGB8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width_, height_, 0, fmt, GL_UNSIGNED_BYTE, pixels_.data());
    ++g_uploads;
    if (channels_ == 1) {
        // A one-channel image is a coverage mask (glyphs): white with that alpha.
        GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
    }
    if (filter == TextureFilter::Trilinear) {
        if (levels_.empty()) MakeLevels();
        UploadLevels();
    }
}

void Texture::EnsureUploaded() {
    // May leave unit 0 active with this texture bound to it.
    if (!uploaded()) Bind(0);
}

// Returns false without a context. Otherwise the given unit stays active, which matters to code
// that binds textures afterwards.
bool Texture::Bind(int unit) {
    if (!gl::generation()) return false;
    glActiveTexture(GL_TEXTURE0 + unit);
    if (dirty_ || !id_ || !gl::Alive(gen_)) {
        Upload();
        dirty_ = false;
    } else {
        glBindTexture(GL_TEXTURE_2D, id_);
    }
    // Wrap and filter are compared on each bind, so assigning them takes effect at the next one.
    if (!appliedWrapFilter_ || appliedWrap_ != wrap || appliedFilter_ != filter) {
        GLint w = wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
        GLint mag = filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
        GLint min = filter == TextureFilter::Point ? GL_NEAREST
                    : filter == TextureFilter::Bilinear ? GL_LINEAR
                                                        : GL_LINEAR_MIPMAP_LINEAR;
        // Covers a live texture switched to trilinear. One being set up for the first time has
        // appliedWrapFilter_ false and got its levels in Upload.
        if (filter == TextureFilter::Trilinear && appliedFilter_ != TextureFilter::Trilinear && appliedWrapFilter_) {
            MakeLevels();   // the ones kept may predate updates made while it was not trilinear
            UploadLevels();
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        appliedWrap_ = wrap;
        appliedFilter_ = filter;
        appliedWrapFilter_ = true;
    }
    return true;
}

// Returns 0 without a context, and uploads through unit 0 first if needed.
GLuint Texture::glId() {
    if (!gl::generation()) return 0;
    if (dirty_ || !id_ || !gl::Alive(gen_)) Bind(0);
    return id_;
}

// Render textures ------------------------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    channels_ = 4;
    flippedY_ = true;
    filter = TextureFilter::Bilinear;
    wrap = TextureWrap::Clamp;
    // There are no pixels in memory to send; storage is created by Ensure, so constructing needs
    // no context.
    dirty_ = false;
    name = "RenderTexture";
}

RenderTexture::~RenderTexture() { Release(); }

void RenderTexture::Upload() {
    if (Ensure()) glBindTexture(GL_TEXTURE_2D, id_);
}

// Objects of a dead context went with it, so their names are just forgotten. Zeroing them makes a
// second call harmless and makes Ensure build everything anew.
void RenderTexture::Release() {
    if (gl::Alive(gen_)) {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        if (id_) glDeleteTextures(1, &id_);
    }
    fbo_ = depth_ = id_ = 0;
    appliedWrapFilter_ = false;
}

void RenderTexture::Resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) return;
    // The old attachments have the old size, so they are dropped, contents included, and Ensure
    // recreates them at the new one. An unchanged size returns earlier and keeps the picture.
    Release();
    width_ = width;
    height_ = height;
}

// Creates the colour texture, depth-stencil buffer and framebuffer once per context generation;
// later calls return at once.
bool RenderTexture::Ensure() {
    if (!gl::generation()) return false;
    if (fbo_ && gl::Alive(gen_)) return true;
    fbo_ = depth_ = id_ = 0;
    gen_ = gl::generation();
    appliedWrapFilter_ = false;
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    // The caller may be drawing into another framebuffer, so its binding is saved and put back
    // after the check.
    GLint prev = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, prev);
    if (!ok) {
        Log::Error("render texture " + std::to_string(width_) + "x" + std::to_string(height_) + " is incomplete");
        // Clears fbo_ too, so the next call tries again instead of taking the incomplete one as
        // ready.
        Release();
        return false;
    }
    return true;
}

}  // namespace km
