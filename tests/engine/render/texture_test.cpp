#include <epoxy/gl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/render/texture.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

std::vector<uint8_t> ReadLevel(Texture& t, int level, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, t.glId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::vector<uint8_t> Pattern(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 37 + i / 4 * 11) % 256);
    return px;
}

// The levels made on the CPU are the ones the driver itself would have made (so pictures do not
// change), for square and uneven sizes down to one texel.
TEST(Texture, TrilinearLevelsAreTheOnesTheDriverMakes) {
    KM_REQUIRE_GL(dev);
    for (const auto& [w0, h0] : {std::pair{8, 8}, std::pair{16, 4}, std::pair{2, 32}}) {
        const std::vector<uint8_t> px = Pattern(w0, h0);
        auto t = Texture::FromPixels(w0, h0, 4, px.data());
        ASSERT_TRUE(t->Bind(0));
        GLuint ref = 0;
        glGenTextures(1, &ref);
        glBindTexture(GL_TEXTURE_2D, ref);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w0, h0, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        int w = w0, h = h0;
        for (int level = 1; w > 1 || h > 1; ++level) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            std::vector<uint8_t> want(size_t(w) * h * 4);
            glBindTexture(GL_TEXTURE_2D, ref);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, want.data());
            EXPECT_EQ(ReadLevel(*t, level, w, h), want) << w0 << "x" << h0 << " level " << level;
        }
        glDeleteTextures(1, &ref);
    }
}

// Every level stays the mean of the one above after part of the image is replaced, odd sizes too.
TEST(Texture, TrilinearLevelsFollowUpdates) {
    KM_REQUIRE_GL(dev);
    for (const auto& [w0, h0] : {std::pair{8, 8}, std::pair{5, 3}, std::pair{1, 6}, std::pair{12, 2}}) {
        const std::vector<uint8_t> px = Pattern(w0, h0);
        auto t = Texture::FromPixels(w0, h0, 4, px.data());
        ASSERT_TRUE(t->Bind(0));
        const std::vector<uint8_t> patch(2 * 1 * 4, 250);
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<uint8_t> above = t->pixels();
            int w = w0, h = h0;
            for (int level = 1; w > 1 || h > 1; ++level) {
                std::vector<uint8_t> want = Texture::HalveLevel(above, w, h, 4);
                w = std::max(1, w / 2);
                h = std::max(1, h / 2);
                EXPECT_EQ(ReadLevel(*t, level, w, h), want) << w0 << "x" << h0 << " level " << level << " pass " << pass;
                above = want;
            }
            // A bright patch in a corner, then in the middle: every level under it brightens.
            const int pw = std::min(w0, 2), x = pass == 0 ? w0 - pw : (w0 - pw) / 2, y = pass == 0 ? 0 : h0 / 2;
            t->Update(x, y, pw, 1, patch.data());
        }
    }
}

}  // namespace
}  // namespace km
