// The window's scene scale: when it steps down, when it comes back, and that it settles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/render_scale.hpp"

namespace km {
namespace {

struct Change {
    int frame;   // the frame after which the scale changed
    int step;    // the step it changed to
    bool operator==(const Change&) const = default;
};

// Feeds `frames` frames whose time depends on the scale they were drawn at; returns each change.
std::vector<Change> Feed(RenderScale& rs, int frames, const std::function<double(int frame, float scale)>& ms) {
    std::vector<Change> out;
    for (int i = 0; i < frames; ++i)
        if (rs.Push(ms(i, rs.scale()))) out.push_back({i, rs.step()});
    return out;
}

// A frame whose shading grows with the scene's pixels: `fixed` ms that do not, `perPixel` ms at 1.0.
auto Cost(double fixed, double perPixel) {
    return [=](int, float s) { return fixed + perPixel * double(s) * double(s); };
}

struct Case {
    const char* name;
    int frames;
    std::function<double(int, float)> ms;
    std::vector<Change> changes;
    float settled;
};

TEST(RenderScale, StepsByTheFramesItIsGiven) {
    const std::vector<Case> cases = {
        // A quiet machine keeps the window's own resolution.
        {"quiet", 600, [](int, float) { return 9.0; }, {}, 1.f},
        // Just on the budget (59 fps) is not slow enough to lose pixels.
        {"on the budget", 600, [](int, float) { return 17.5; }, {}, 1.f},
        // Half a second of hitches among quick frames is not a sustained stretch.
        {"short spike", 600, [](int i, float) { return i >= 100 && i < 114 ? 45.0 : 9.0; }, {}, 1.f},
        // Frames that do not get cheaper step down every 30 frames and stop at the floor.
        {"no relief", 600, [](int, float) { return 30.0; }, {{29, 1}, {59, 2}, {89, 3}}, 0.7f},
        // One step takes this frame under the line; it stays there, and does not step back up
        // into the frame it left (the prediction counts the whole frame as growing with pixels).
        {"settles one down", 3000, Cost(5.0, 16.0), {{29, 1}}, 0.9f},
        {"settles two down", 3000, Cost(5.0, 20.0), {{29, 1}, {59, 2}}, 0.8f},
        // On budget one step down and over it at full size: each trial up steps straight back
        // down, and the next waits twice as long (90, 180, 360, ... frames).
        {"trials back off", 3000, Cost(4.0, 16.0),
         {{29, 1}, {119, 0}, {149, 1}, {329, 0}, {359, 1}, {719, 0}, {749, 1}, {1469, 0}, {1499, 1}, {2939, 0},
          {2969, 1}},
         0.9f},
        // Load that goes away: down to the floor, then back up a step each time most of 90
        // frames have been quick.
        {"load then quiet", 800, [](int i, float) { return i < 120 ? 30.0 : 8.0; },
         {{29, 1}, {59, 2}, {89, 3}, {179, 2}, {269, 1}, {359, 0}}, 1.f},
        // A display's refresh holds every frame at 16.7 ms whatever it costs: after a busy
        // stretch the trials find the room and it comes back to full size.
        {"held at the refresh", 800, [](int i, float) { return i < 120 ? 30.0 : 1000.0 / 60.0; },
         {{29, 1}, {59, 2}, {89, 3}, {179, 2}, {269, 1}, {359, 0}}, 1.f},
    };
    for (const Case& c : cases) {
        RenderScale rs;
        EXPECT_EQ(Feed(rs, c.frames, c.ms), c.changes) << c.name;
        EXPECT_FLOAT_EQ(rs.scale(), c.settled) << c.name;
    }
}

TEST(RenderScale, ASteadyLoadChangesTheScaleRarely) {
    // For every mix of fixed and per-pixel cost a steady load settles: the steps down, then at
    // most a trial up and back for each doubling of the wait (90 frames up to 64 times that).
    for (double fixed = 0.0; fixed <= 16.0; fixed += 1.0)
        for (double perPixel = 1.0; perPixel <= 40.0; perPixel += 2.0) {
            RenderScale rs;
            const auto changes = Feed(rs, 6000, Cost(fixed, perPixel));
            ASSERT_LE(changes.size(), 3u + 2u * 7u) << "fixed " << fixed << " per pixel " << perPixel;
        }
}

TEST(RenderScale, APinnedScaleHolds) {
    RenderScale rs;
    rs.Pin(1.f);
    EXPECT_TRUE(Feed(rs, 300, [](int, float) { return 40.0; }).empty());
    EXPECT_FLOAT_EQ(rs.scale(), 1.f);
    rs.Pin(0.7f);
    EXPECT_TRUE(Feed(rs, 300, [](int, float) { return 5.0; }).empty());
    EXPECT_FLOAT_EQ(rs.scale(), 0.7f);
    // Unpinned, the rule starts again from the window's size.
    rs.Pin(std::nullopt);
    EXPECT_FLOAT_EQ(rs.scale(), 1.f);
    EXPECT_EQ(Feed(rs, 30, [](int, float) { return 40.0; }), (std::vector<Change>{{29, 1}}));
}

TEST(RenderScale, ParsesTheBenchSetting) {
    struct P {
        std::string text;
        bool ok;
        std::optional<float> pin;
    };
    const std::vector<P> table = {
        {"", true, std::nullopt},  {"auto", true, std::nullopt}, {"1", true, 1.f},
        {"0.7", true, 0.7f},       {"0.5", true, 0.5f},          {"0.4", false, std::nullopt},
        {"1.5", false, std::nullopt}, {"0.8x", false, std::nullopt}, {"fast", false, std::nullopt},
        {"nan", false, std::nullopt},
    };
    for (const P& p : table) {
        std::string error;
        std::optional<float> pin = 0.9f;
        ASSERT_EQ(RenderScale::Parse(p.text, pin, &error), p.ok) << p.text;
        if (p.ok) {
            EXPECT_EQ(pin, p.pin) << p.text;
        } else {
            EXPECT_EQ(pin, 0.9f) << p.text;   // a refused value changes nothing
            EXPECT_NE(error.find(p.text), std::string::npos) << p.text;
        }
    }
}

}  // namespace
}  // namespace km
