// What the fixture screen draws: order, clipping, group alpha; and real pictures of it in
// English and Arabic (written beside the build as ui_fixture_en.png / ui_fixture_ar.png).
#include <gtest/gtest.h>

#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_system.hpp"
#include "ui_test_support.hpp"

namespace kmtest {

using namespace km;

struct Drawing : UiFixtureTest {
    int IndexOf(const UiDrawList& l, const char* path, UiDrawCommand::Kind kind) {
        Object* o = Find(path);
        for (size_t i = 0; i < l.commands.size(); ++i)
            if (l.commands[i].source == o && l.commands[i].kind == kind) return static_cast<int>(i);
        return -1;
    }
    // The first command of a kind after index i (-1: none).
    int After(const UiDrawList& l, int i, UiDrawCommand::Kind kind) {
        for (size_t k = i + 1; k < l.commands.size(); ++k)
            if (l.commands[k].kind == kind) return static_cast<int>(k);
        return -1;
    }
    UiDrawList Build() {
        UiDrawList l;
        UiSystem::BuildDrawList(l, 1280, 720);
        return l;
    }
};

TEST_F(Drawing, LaterSiblingsDrawOnTopAndMasksClipTheirContent) {
    UiDrawList l = Build();
    int button = IndexOf(l, "Canvas/CoveredButton", UiDrawCommand::Kind::Image);
    int cover = IndexOf(l, "Canvas/Cover", UiDrawCommand::Kind::Image);
    ASSERT_GE(button, 0);
    EXPECT_GT(cover, button);
    int clip = IndexOf(l, "Canvas/Levels/Viewport", UiDrawCommand::Kind::PushClip);
    int tile = IndexOf(l, "Canvas/Levels/Viewport/Content/Tile12", UiDrawCommand::Kind::Image);
    ASSERT_GE(clip, 0);
    ASSERT_GT(tile, clip);
    EXPECT_GT(After(l, tile, UiDrawCommand::Kind::PopClip), tile);
    // The clip is the viewport's rectangle in overlay pixels (10 units inside the scroll view).
    const Rect& r = l.commands[clip].rect;
    EXPECT_NEAR(r.x, 510, 0.01);
    EXPECT_NEAR(r.y, 120, 0.01);
    EXPECT_NEAR(r.width, 720, 0.01);
    EXPECT_NEAR(r.height, 190, 0.01);
    // The closed drop-down template draws nothing.
    EXPECT_EQ(IndexOf(l, "Canvas/Controls/Language/Template", UiDrawCommand::Kind::Image), -1);
}

TEST_F(Drawing, CanvasGroupAlphaMultipliesEveryGraphicBelowIt) {
    Find("Canvas/Controls")->AddComponent<CanvasGroup>()->alpha = 0.5f;
    UiDrawList l = Build();
    int i = IndexOf(l, "Canvas/Controls/PlayButton", UiDrawCommand::Kind::Image);
    ASSERT_GE(i, 0);
    EXPECT_FLOAT_EQ(l.commands[i].image.color.a, 0.5f);
    int t = IndexOf(l, "Canvas/Controls/PlayButton/Label", UiDrawCommand::Kind::Text);
    ASSERT_GE(t, 0);
    EXPECT_FLOAT_EQ(l.commands[t].style.color.a, 0.5f);
    EXPECT_EQ(l.commands[t].text, "Play");
}

TEST_F(Drawing, MaskClipsDrawingAndPointerHitsOfItsChildren) {
    Object* m = CreateObject("Masked", Find("Canvas"));
    auto* mrt = m->AddComponent<RectTransform>();
    mrt->sizeDelta = {100, 100};   // centred on the screen: 590..690 x 310..410
    m->AddComponent<Image>();
    m->AddComponent<Mask>()->showMaskGraphic = false;
    Object* big = CreateObject("Big", m);
    big->AddComponent<RectTransform>()->sizeDelta = {400, 400};
    big->AddComponent<Image>()->color = {1, 0, 0, 1};
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(Ui::HitAt({640, 360}), big);
    EXPECT_NE(Ui::HitAt({640 + 150, 360}), big);   // inside Big, outside the mask
    UiDrawList l = Build();
    int push = IndexOf(l, "Canvas/Masked", UiDrawCommand::Kind::PushMask);
    int child = IndexOf(l, "Canvas/Masked/Big", UiDrawCommand::Kind::Image);
    ASSERT_GE(push, 0);
    EXPECT_GT(child, push);
    EXPECT_EQ(IndexOf(l, "Canvas/Masked", UiDrawCommand::Kind::Image), -1);   // the shape only masks
    EXPECT_FALSE(l.commands[push].showMaskGraphic);
    EXPECT_GT(After(l, child, UiDrawCommand::Kind::PopMask), child);
}

// Counts pixels in a top-left based box that differ clearly from a colour.
int Differing(const std::vector<uint8_t>& px, int w, int x0, int y0, int bw, int bh, Color c) {
    int n = 0;
    for (int y = y0; y < y0 + bh; ++y)
        for (int x = x0; x < x0 + bw; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            int d = std::abs(p[0] - int(c.r * 255)) + std::abs(p[1] - int(c.g * 255)) + std::abs(p[2] - int(c.b * 255));
            if (d > 60) ++n;
        }
    return n;
}

TEST_F(Drawing, ScreenshotsInEnglishAndArabic) {
    // The renderer's frame (no camera: a black screen) with the interface in its overlay pass.
    if (!RenderScreenshot(KM_BINARY_DIR "/ui_fixture_en.png")) GTEST_SKIP() << "no offscreen GL context here";
    RenderDevice* device = RenderDevice::current();
    ASSERT_NE(device, nullptr);
    const Color header{0x26 / 255.f, 0x34 / 255.f, 0x45 / 255.f, 1};
    auto en = device->ReadPixels();
    Color play = device->ReadPixel(60, 130);   // inside the play button, left of its label
    EXPECT_NEAR(play.r, 0x3D / 255.f, 0.02);
    EXPECT_NEAR(play.b, 0xFD / 255.f, 0.02);
    // The title draws letters on the header.
    EXPECT_GT(Differing(en, 1280, 400, 10, 480, 60, header), 200);

    ASSERT_TRUE(Localization::SetLanguage("Arabic"));
    Engine::Tick(1.0 / 60);
    ASSERT_TRUE(RenderScreenshot(KM_BINARY_DIR "/ui_fixture_ar.png"));
    auto ar = device->ReadPixels();
    EXPECT_GT(Differing(ar, 1280, 400, 10, 480, 60, header), 200);
    int changed = 0;
    for (int y = 10; y < 70; ++y)
        for (int x = 400; x < 880; ++x)
            if (en[(y * 1280 + x) * 4] != ar[(y * 1280 + x) * 4]) ++changed;
    EXPECT_GT(changed, 200);   // other letters
}

// A hidden panel's picture is read and sent to the GPU with its scene, before the panel shows.
TEST_F(Drawing, AHiddenPanelsPictureIsUploadedWithItsScene) {
    if (!RenderScreenshot(KM_BINARY_DIR "/ui_fixture_warm.png")) GTEST_SKIP() << "no offscreen GL context here";
    Object* panel = CreateObject("HiddenPanel", Find("Canvas"));
    auto* image = panel->AddComponent<Image>();
    image->sprite = "ui/shapes/round_large.png";
    panel->SetActive(false);
    RenderSystem::Get().WarmLoadedScenes();
    std::shared_ptr<Sprite> picture = image->activeSprite();
    ASSERT_TRUE(picture && picture->texture);
    EXPECT_TRUE(picture->texture->uploaded());
}

}  // namespace kmtest
