#include <stb_image.h>

#include <filesystem>

#include "engine/render/demo_scene.hpp"
#include "engine/render/screenshot.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

TEST(Screenshot, DemoSceneWritesAPictureWithContent) {
    KM_REQUIRE_GL(dev);
    auto path = std::filesystem::path(KM_BINARY_DIR) / "render_demo.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(RenderDemoScene(path, 640, 360));
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    // Sky at the top, ground lower down: the picture is not one flat colour.
    int distinct = 0;
    uint32_t first = reinterpret_cast<uint32_t*>(px)[0];
    for (int i = 0; i < w * h; i += 97)
        if (reinterpret_cast<uint32_t*>(px)[i] != first) ++distinct;
    EXPECT_GT(distinct, 100);
    stbi_image_free(px);
}

}  // namespace
}  // namespace km
