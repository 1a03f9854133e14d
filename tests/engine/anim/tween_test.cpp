// Tweens on the simulated clock.
#include <gtest/gtest.h>

#include "anim_test_support.hpp"
#include "engine/anim/easing.hpp"
#include "engine/anim/tween.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_tween.hpp"

namespace kmtest {

using namespace km;

struct Tweens : AnimTest {};

// The expected values come from the curves' formulas: at 0.5, OutQuad is 1 - 0.5^2 = 0.75 and
// InQuint is 0.5^5 = 0.03125; InOutQuad at 0.25 is 2 * 0.25^2 = 0.125.
TEST(Easing, KnownPoints) {
    struct Row {
        Ease e;
        float t, v;
    };
    const Row rows[] = {{Ease::Linear, 0.3f, 0.3f},    {Ease::OutQuad, 0.5f, 0.75f},  {Ease::InCubic, 0.5f, 0.125f},
                        {Ease::OutCubic, 0.5f, 0.875f}, {Ease::InQuint, 0.5f, 0.03125f}, {Ease::InOutQuad, 0.25f, 0.125f},
                        {Ease::OutBounce, 1.f, 1.f},    {Ease::InBack, 0.f, 0.f}};
    for (const Row& r : rows) EXPECT_NEAR(EaseValue(r.e, r.t), r.v, 1e-5f) << static_cast<int>(r.e);
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.f);   // it pulls back before going
    Ease e;
    EXPECT_TRUE(EaseFromName("OutQuint", e));
    EXPECT_EQ(e, Ease::OutQuint);
    EXPECT_FALSE(EaseFromName("Sideways", e));
}

TEST_F(Tweens, MoveAfterDelayWithEaseAndCompletion) {
    Object* o = CreateObject("Mover");
    int done = 0, started = 0;
    Tween::LocalMove(o->transform(), {10, 0, 0}, 1.f)
        .SetDelay(0.5f)
        .SetEase(Ease::Linear)
        .OnStart([&] { ++started; })
        .OnComplete([&] { ++done; });
    Engine::RunSeconds(0.5);
    // At 10 units a second, the 0.2 tolerance is 0.02 s of travel, a little more than one 1/60 s
    // frame.
    EXPECT_NEAR(o->transform().localPosition().x, 0, 0.2f);
    Engine::RunSeconds(0.5);
    EXPECT_NEAR(o->transform().localPosition().x, 5, 0.2f);
    Engine::RunSeconds(1);
    // Two seconds have passed, beyond the end at 0.5 + 1 s, so the target must be met without a
    // tolerance.
    EXPECT_FLOAT_EQ(o->transform().localPosition().x, 10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(Tweens, LoopsRestartYoyoAndIncremental) {
    struct Case {
        LoopType type;
        double at;
        // Restart and Yoyo both read 0.5 at 1.5 s; the Yoyo row at 1.25 s tells them apart, as a
        // quarter of the way back gives 0.75. Incremental starts its second loop where the first
        // ended, so 1.5 s gives 1.5.
        float value;
    };
    // A 1 s tween from 0 to 1, two loops, read half-way through the second loop and at the end.
    const Case cases[] = {{LoopType::Restart, 1.5, 0.5f}, {LoopType::Restart, 2.5, 1.f},  {LoopType::Yoyo, 1.5, 0.5f},
                          {LoopType::Yoyo, 1.25, 0.75f},  {LoopType::Yoyo, 2.5, 0.f},     {LoopType::Incremental, 1.5, 1.5f},
                          {LoopType::Incremental, 2.5, 2.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop type " << static_cast<int>(c.type) << " at " << c.at);
        // GoogleTest calls SetUp once for the whole test, so each row calls it again. Rows read at
        // 1.25 or 1.5 s leave a tween unfinished whose lambdas refer to that row's locals, so it
        // must not update once the next row begins.
        SetUp();
        float v = -1;
        int steps = 0, done = 0;
        Tween::Value(0, 1, 1.f, [&](float x) { v = x; })
            .SetEase(Ease::Linear)
            .SetLoops(2, c.type)
            .OnStepComplete([&] { ++steps; })
            .OnComplete([&] { ++done; });
        Engine::RunSeconds(c.at);
        EXPECT_NEAR(v, c.value, 0.02f);
        // Both loops are over after 2 s. The last loop counts as a step too, so two steps go with
        // one completion.
        if (c.at > 2) {
            EXPECT_EQ(steps, 2);
            EXPECT_EQ(done, 1);
        }
    }
}

TEST_F(Tweens, KillStopsWithoutCompletingAndDiesWithItsTarget) {
    float v = 0;
    int done = 0, killed = 0;
    Tween t = Tween::Value(0, 1, 1.f, [&](float x) { v = x; }).OnComplete([&] { ++done; }).OnKill([&] { ++killed; });
    Engine::RunSeconds(0.5);
    t.Kill();
    float at = v;
    Engine::RunSeconds(1);
    EXPECT_FLOAT_EQ(v, at);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(killed, 1);
    EXPECT_FALSE(t.IsActive());

    // Completing jumps to the end and completes once.
    Tween c = Tween::Value(0, 1, 1.f, [&](float x) { v = x; }).OnComplete([&] { ++done; });
    Engine::RunSeconds(0.2);
    c.Complete();
    // No frame runs after Complete, so the end value and the callback must both arrive inside the
    // call.
    EXPECT_FLOAT_EQ(v, 1);
    EXPECT_EQ(done, 1);

    // A destroyed target takes its tweens with it: no call into it afterwards.
    Object* o = CreateObject("Doomed");
    int calls = 0;
    Tween::Scale(o->transform(), 2.f, 1.f).OnUpdate([&] { ++calls; });
    Engine::RunSeconds(0.2);
    int before = calls;
    Destroy(o);
    Engine::RunSeconds(0.5);
    // One last update after Destroy is tolerated, but not the run of frames that half a second
    // holds.
    EXPECT_LE(calls, before + 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(Tweens, ScaledTimeStopsAtTimeScaleZeroUnscaledGoesOn) {
    float scaled = 0, unscaled = 0;
    Tween::Value(0, 1, 1.f, [&](float x) { scaled = x; }).SetEase(Ease::Linear);
    Tween::Value(0, 1, 1.f, [&](float x) { unscaled = x; }).SetEase(Ease::Linear).SetUnscaled();
    Time::timeScale = 0;
    Engine::RunSeconds(0.5);
    EXPECT_FLOAT_EQ(scaled, 0);
    EXPECT_NEAR(unscaled, 0.5f, 0.02f);
}

TEST_F(Tweens, SequenceRunsItsPartsInOrder) {
    Object* o = CreateObject("Panel");
    std::vector<std::string> order;
    Sequence s = Tween::NewSequence();
    s.Append(Tween::LocalMove(o->transform(), {10, 0, 0}, 0.5f).SetEase(Ease::Linear).OnComplete([&] { order.push_back("move"); }))
        .AppendInterval(0.25f)
        .Append(Tween::Scale(o->transform(), 2.f, 0.5f).SetEase(Ease::Linear).OnComplete([&] { order.push_back("scale"); }))
        .AppendCallback([&] { order.push_back("end"); });
    s.OnComplete([&] { order.push_back("done"); });
    // 0.5 + 0.25 + 0.5 = 1.25 s; the callback adds no time.
    EXPECT_FLOAT_EQ(s.Duration(), 1.25f);
    Engine::RunSeconds(0.6);
    EXPECT_FLOAT_EQ(o->transform().localPosition().x, 10);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1);   // still in the interval
    Engine::RunSeconds(0.4);
    // At 1.0 s the scale part has run 0.25 s of its 0.5 s, half-way from 1 to 2.
    EXPECT_NEAR(o->transform().localScale().x, 1.5f, 0.05f);
    Engine::RunSeconds(0.5);
    EXPECT_EQ(order, (std::vector<std::string>{"move", "scale", "end", "done"}));
}

TEST_F(Tweens, EndlessYoyoSequenceRepeatsItsPauseEachWay) {
    // The pulse of a watch-video button: wait 0.65 s, grow to 1.05 over 0.5625 s, and back.
    Object* o = CreateObject("Pulse");
    Sequence s = Tween::NewSequence();
    s.AppendInterval(0.65f).Append(Tween::Scale(o->transform(), 1.05f, 0.5625f).SetEase(Ease::InCubic));
    // One pass lasts 0.65 + 0.5625 = 1.2125 s. Yoyo plays the next pass backwards: it shrinks
    // until 1.775 s, then waits until 2.425 s, where a forward pass begins with its own wait. The
    // second peak is therefore at 3 * 1.2125 = 3.6375 s.
    s.SetLoops(-1, LoopType::Yoyo);
    Engine::RunSeconds(0.6);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1);
    Engine::RunSeconds(0.6125);   // 1.2125 s: grown
    EXPECT_NEAR(o->transform().localScale().x, 1.05f, 0.002f);
    Engine::RunSeconds(0.7);      // 1.9125 s: back down, waiting before the next pulse
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1);
    Engine::RunSeconds(1.725);    // 3.6375 s: at the top of the second pulse
    EXPECT_NEAR(o->transform().localScale().x, 1.05f, 0.01f);
    EXPECT_TRUE(s.IsPlaying());
}

TEST_F(Tweens, ZeroLengthTweenLandsOnTheNextUpdate) {
    float v = 0;
    Tween::Value(0, 7, 0.f, [&](float x) { v = x; }).SetEase(Ease::OutQuint);
    // Creating the tween must not call the setter, even with no time to wait.
    EXPECT_FLOAT_EQ(v, 0);
    Engine::Tick(1.0 / 60);
    EXPECT_FLOAT_EQ(v, 7);
}

TEST_F(Tweens, RotationsTakeTheShortWayOrAddTurns) {
    Object* a = CreateObject("Star");
    a->transform().SetLocalEulerAngles({0, 0, -179});
    Tween::LocalRotate(a->transform(), {0, 0, 0}, 1.f).SetEase(Ease::Linear);
    Engine::RunSeconds(0.5);
    // Whether the angle reads back as 270.5 or -89.5, adding 540 and taking the remainder by 360
    // gives 90.5, and subtracting 180 gives -89.5.
    float z = std::fmod(a->transform().localEulerAngles().z + 540.f, 360.f) - 180.f;   // in -180..180
    EXPECT_NEAR(z, -89.5f, 1.f);   // half-way through -90, not through +90

    Object* coin = CreateObject("Coin");
    int turns = 0;
    // LocalAxisAdd turns by the given angle. Taken as a target pose, 720 degrees would equal the
    // start and the coin would not move.
    Tween::LocalRotate(coin->transform(), {0, 720, 0}, 1.f, RotateMode::LocalAxisAdd)
        .SetEase(Ease::Linear)
        .OnComplete([&] { ++turns; });
    Engine::RunSeconds(0.125);   // 90 degrees in
    // A quarter turn about Y carries +Z onto +X, so the dot product is close to 1.
    EXPECT_NEAR(glm::dot(coin->transform().localRotation() * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 1.f, 0.05f);
    Engine::RunSeconds(1);
    EXPECT_EQ(turns, 1);
    // Two full turns end at the starting pose. A quaternion and its negative are the same
    // rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(coin->transform().localRotation(), glm::quat(1, 0, 0, 0))), 1.f, 1e-3f);
}

TEST_F(Tweens, InterfaceTweensFadeAndTypeText) {
    Object* o = CreateObject("Label");
    auto* text = o->AddComponent<UiText>();
    UiTween::TypeText(*text, "1250", 1.f, UiTween::Scramble::Numerals);
    Engine::RunSeconds(0.5);
    ASSERT_EQ(text->text.size(), 4u);
    // Half the time reveals half of the four characters; the places not yet revealed hold
    // scrambled digits, so the length is already full.
    EXPECT_EQ(text->text.substr(0, 2), "12");
    for (char c : text->text) EXPECT_TRUE(c >= '0' && c <= '9');
    Engine::RunSeconds(0.6);
    EXPECT_EQ(text->text, "1250");

    auto* img = CreateObject("Face")->AddComponent<Image>();
    int done = 0;
    UiTween::Fade(*img, 0.f, 1.f).SetDelay(2.f).SetEase(Ease::InQuint).OnComplete([&] { ++done; });
    Engine::RunSeconds(2.5);
    // Half a second after the delay, InQuint has covered 0.5^5 = 0.03125 of the fade. The
    // tolerance is just under that, so an alpha still at 1 fails.
    EXPECT_NEAR(img->color.a, 1 - 0.03125f, 0.03f);
    Engine::RunSeconds(0.6);
    EXPECT_FLOAT_EQ(img->color.a, 0);
    EXPECT_EQ(done, 1);
}

}  // namespace kmtest
