#include "platform/render/overlay.hpp"
#include "platform/render/screenshot.hpp"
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
        if (c.quadrant >= 0) EXPECT_NEAR(cov.quadrant[c.quadrant], 2500, 120);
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

}  // namespace
}  // namespace km
