#include "engine/render/overlay.hpp"
#include "engine/render/screenshot.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

// Counts pixels of the rect whose red channel is lit, per quadrant (TL, TR, BL, BR).
struct Coverage {
    int total = 0;
    int quadrant[4] = {0, 0, 0, 0};
};
Coverage Measure(RenderDevice& dev, const Rect& r) {
    Coverage c;
    auto px = dev.ReadPixels();
    for (int y = int(r.y); y < int((r.y + r.height)); ++y)
        for (int x = int(r.x); x < int((r.x + r.width)); ++x) {
            if (px[(size_t(y) * dev.width() + x) * 4] < 128) continue;
            ++c.total;
            int q = (x >= r.x + r.width / 2 ? 1 : 0) + (y >= r.y + r.height / 2 ? 2 : 0);
            ++c.quadrant[q];
        }
    return c;
}

void Clear(RenderDevice& dev) {
    glBindFramebuffer(GL_FRAMEBUFFER, dev.target().framebuffer);
    glViewport(0, 0, dev.width(), dev.height());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

TEST(OverlayFill, RadialQuarterCoversAQuarterOfItsRect) {
    KM_REQUIRE_GL(dev);
    const Rect r{14, 14, 100, 100};
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        int quadrant;   // the one quadrant that is (almost) fully covered; -1: spread
    } cases[] = {
        {FillMethod::Radial360, 0, true, 0.25f, 2},    // from the bottom, clockwise: bottom-left
        {FillMethod::Radial360, 0, false, 0.25f, 3},   // counter-clockwise: bottom-right
        {FillMethod::Radial360, 2, true, 0.25f, 1},    // from the top, clockwise: top-right
        {FillMethod::Radial360, 3, true, 0.25f, 0},    // from the left, clockwise: top-left
        {FillMethod::Radial180, 0, true, 0.5f, 0},     // bottom pivot, clockwise from the left: left half... top-left quarter
        {FillMethod::Horizontal, 0, true, 0.25f, -1},
        {FillMethod::Vertical, 1, true, 0.25f, -1},
    };
    for (auto& c : cases) {
        Clear(*dev);
        auto& ov = dev->overlay();
        ov.Begin(dev->target());
        ImageDraw im;
        im.color = {1, 0, 0, 1};
        im.type = ImageType::Filled;
        im.fillMethod = c.method;
        im.fillOrigin = c.origin;
        im.fillClockwise = c.clockwise;
        im.fillAmount = c.amount;
        ov.DrawImage(r, im);
        ov.End();
        Coverage cov = Measure(*dev, r);
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " origin " << c.origin << " cw " << c.clockwise);
        if (c.method == FillMethod::Radial180) {
            EXPECT_NEAR(cov.total, 5000, 150);   // half of the rect: the left half
            EXPECT_NEAR(cov.quadrant[0] + cov.quadrant[2], 5000, 150);
            continue;
        }
        EXPECT_NEAR(cov.total, 2500, 120);
        if (c.quadrant >= 0) { EXPECT_NEAR(cov.quadrant[c.quadrant], 2500, 120); }
    }
}

TEST(OverlayFill, RadialShapesHaveTheAreaOfTheirAmount) {
    auto area = [](const std::vector<glm::vec2>& t) {
        float a = 0;
        for (size_t i = 0; i + 2 < t.size(); i += 3)
            a += std::abs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) - (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y)) / 2;
        return a;
    };
    // Whole turns and half turns of a square from its centre or its edges are exact fractions.
    for (auto m : {FillMethod::Radial360, FillMethod::Radial180, FillMethod::Radial90})
        for (int origin = 0; origin < 4; ++origin)
            for (bool cw : {true, false}) {
                EXPECT_NEAR(area(OverlayRenderer::FillPolygon(m, origin, 1.f, cw)), 1.f, 1e-4f);
                EXPECT_NEAR(area(OverlayRenderer::FillPolygon(m, origin, 0.5f, cw)), 0.5f, 1e-4f);
                EXPECT_TRUE(OverlayRenderer::FillPolygon(m, origin, 0.f, cw).empty());
            }
}

TEST(OverlayClip, ClipRectsAndMasksLimitWhatLaterDrawsCover) {
    KM_REQUIRE_GL(dev);
    auto& ov = dev->overlay();
    auto redAt = [&](int x, int y) { return dev->ReadPixel(x, y).r > 0.5f; };
    // Clip rects intersect when nested and end with their pop.
    Clear(*dev);
    ov.Begin(dev->target());
    ov.PushClipRect({10, 10, 60, 60});
    ov.PushClipRect({40, 40, 60, 60});
    ov.DrawRect({0, 0, 128, 128}, {1, 0, 0, 1});
    ov.PopClipRect();
    ov.PopClipRect();
    ov.DrawRect({120, 120, 8, 8}, {1, 0, 0, 1});   // after both pops: unclipped
    ov.End();
    EXPECT_TRUE(redAt(50, 50));
    EXPECT_FALSE(redAt(20, 20));    // inside the outer clip only
    EXPECT_FALSE(redAt(90, 90));    // inside the inner clip only
    EXPECT_TRUE(redAt(124, 124));

    // A mask shaped by a radial fill: later draws show only where it covers; nested masks
    // intersect; after the pops drawing is free again.
    Clear(*dev);
    ov.Begin(dev->target());
    ImageDraw quarter;
    quarter.type = ImageType::Filled;
    quarter.fillAmount = 0.25f;   // from the bottom, clockwise: the lower-left quadrant
    ov.PushMask({0, 0, 128, 128}, quarter);
    ov.DrawRect({0, 0, 128, 128}, {1, 0, 0, 1});
    ImageDraw band;
    ov.PushMask({0, 96, 128, 32}, band);   // the bottom quarter band
    ov.DrawRect({0, 0, 128, 128}, {0, 1, 0, 1});
    ov.PopMask();
    ov.PopMask();
    ov.DrawRect({120, 0, 8, 8}, {0, 0, 1, 1});
    ov.End();
    EXPECT_TRUE(redAt(20, 70));     // lower-left quadrant, above the band: red
    EXPECT_FALSE(redAt(100, 70));   // lower-right: masked out
    EXPECT_FALSE(redAt(20, 20));    // upper-left: masked out
    EXPECT_GT(dev->ReadPixel(20, 110).g, 0.5f);    // in both masks: green
    // Band only: nothing, not even the (white) mask graphic, which is not shown unless asked.
    EXPECT_TRUE(test::Near(dev->ReadPixel(100, 110), {0, 0, 0, 1}));
    EXPECT_GT(dev->ReadPixel(124, 4).b, 0.5f);     // after the pops
}

TEST(OverlayImage, NineSliceBordersKeepTheirSizeWhileTheMiddleStretches) {
    KM_REQUIRE_GL(dev);
    // 16x16 sprite: a 4-pixel red border around a green middle.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool edge = x < 4 || y < 4 || x >= 12 || y >= 12;
            uint8_t* p = &px[(y * 16 + x) * 4];
            p[0] = edge ? 255 : 0;
            p[1] = edge ? 0 : 255;
            p[3] = 255;
        }
    auto tex = Texture::FromPixels(16, 16, 4, px.data());
    tex->filter = TextureFilter::Point;
    auto sprite = Sprite::Create(tex, {}, {4, 4, 4, 4});
    for (float w : {40.f, 110.f}) {
        Clear(*dev);
        auto& ov = dev->overlay();
        ov.Begin(dev->target());
        ImageDraw im;
        im.sprite = sprite.get();
        im.type = ImageType::Sliced;
        im.borderScale = 2;   // borders 8 px on screen
        ov.DrawImage({10, 10, w, 60}, im);
        ov.End();
        SCOPED_TRACE(testing::Message() << "width " << w);
        EXPECT_GT(dev->ReadPixel(10 + 7, 40).r, 0.5f);             // left border
        EXPECT_GT(dev->ReadPixel(10 + 9, 40).g, 0.5f);             // middle starts after 8 px
        EXPECT_GT(dev->ReadPixel(int(10 + w - 8), 40).r, 0.5f);     // right border, 8 px wide
        EXPECT_GT(dev->ReadPixel(int(10 + w - 10), 40).g, 0.5f);
        EXPECT_GT(dev->ReadPixel(30, 10 + 7).r, 0.5f);              // top border
        EXPECT_GT(dev->ReadPixel(30, 10 + 9).g, 0.5f);
    }
}

}  // namespace
}  // namespace km
