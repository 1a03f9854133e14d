// The animator on the simulated clock: events, transitions, time scale, bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "anim_test_support.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/animation_clip.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace kmtest {

using namespace km;
using nlohmann::json;

// Idle (1 s, x from 0 to 10, an event at 0.5 s) goes to Run on the trigger "Go" once Idle has
// played to its end.
json Controller(bool idleLoops) {
    return json::parse(R"({
      "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Fast", "type": "bool"}],
      "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
        {"name": "Idle",
         "clip": {"length": 1, "loop": )" + std::string(idleLoops ? "true" : "false") + R"(,
                  "curves": [{"type": "Transform", "property": "localPosition.x", "keys": [[0, 0], [1, 10]]}],
                  "events": [{"time": 0.5, "function": "OnHalf", "int": 7}]},
         "transitions": [{"to": "Run", "hasExitTime": true, "exitTime": 1, "conditions": [{"parameter": "Go"}]},
                         {"to": "Dash", "conditions": [{"parameter": "Fast", "mode": "If"}]}]},
        {"name": "Run", "clip": {"length": 1, "loop": true,
                  "curves": [{"type": "Transform", "property": "localPosition.y", "keys": [[0, 0], [1, 5]]}]}},
        {"name": "Dash"}]}]})");
}

Animator* MakeAnimator(const char* name, bool idleLoops, AnimatorUpdateMode mode = AnimatorUpdateMode::Normal) {
    Object* o = CreateObject(name);
    o->AddComponent<AnimProbe>();
    auto* a = o->AddComponent<Animator>();
    a->updateMode = mode;
    a->SetController(AnimatorController::FromJson(Controller(idleLoops), name));
    return a;
}

struct Animators : AnimTest {};

TEST_F(Animators, EventAtHalfASecondFiresAtThatTime) {
    struct Case {
        bool loops;
        std::vector<double> at;   // when it fires within 3 s
    };
    const Case cases[] = {{false, {0.5}}, {true, {0.5, 1.5, 2.5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops ? "looping" : "once");
        SetUp();
        Animator* a = MakeAnimator("Subject", c.loops);
        auto* probe = a->gameObject()->GetComponent<AnimProbe>();
        Engine::RunSeconds(3);
        ASSERT_EQ(probe->halfTimes.size(), c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_GE(probe->halfTimes[i], c.at[i] - 1e-4);
            EXPECT_LE(probe->halfTimes[i], c.at[i] + 1.0 / 60 + 1e-4);
            EXPECT_EQ(probe->args[i], 7);
        }
    }
}

TEST_F(Animators, TriggerMovesToTheNextStateAfterTheExitTime) {
    Animator* a = MakeAnimator("Subject", false);
    Engine::RunSeconds(0.2);
    a->SetTrigger("Go");
    Engine::RunSeconds(0.75);   // 0.95 s: Idle has not played to its end
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("Idle"));
    EXPECT_NEAR(a->transform().localPosition().x, 9.5f, 0.2f);
    Engine::RunSeconds(0.1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("Run"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("Base Layer.Run"));

    // Without the trigger the exit time alone does nothing.
    Animator* b = MakeAnimator("Other", false);
    Engine::RunSeconds(2);
    EXPECT_TRUE(b->GetCurrentAnimatorStateInfo().IsName("Idle"));
    // A condition without exit time moves at once.
    b->SetBool("Fast", true);
    Engine::Tick(1.0 / 60);
    EXPECT_TRUE(b->GetCurrentAnimatorStateInfo().IsName("Dash"));
}

TEST_F(Animators, TimeScaleZeroStopsScaledAnimatorsOnly) {
    Animator* scaled = MakeAnimator("Scaled", false, AnimatorUpdateMode::Normal);
    Animator* unscaled = MakeAnimator("Unscaled", false, AnimatorUpdateMode::UnscaledTime);
    Time::timeScale = 0;
    Engine::RunSeconds(0.5);
    EXPECT_FLOAT_EQ(scaled->transform().localPosition().x, 0);
    EXPECT_FLOAT_EQ(scaled->GetCurrentAnimatorStateInfo().normalizedTime, 0);
    EXPECT_NEAR(unscaled->transform().localPosition().x, 5, 0.2f);
    EXPECT_EQ(unscaled->gameObject()->GetComponent<AnimProbe>()->halfTimes.size(), 1u);
    EXPECT_TRUE(scaled->gameObject()->GetComponent<AnimProbe>()->halfTimes.empty());
    Time::timeScale = 1;
    // Speed 0 holds a state the same way (the coin flip stops with it).
    unscaled->speed = 0;
    float x = unscaled->transform().localPosition().x;
    Engine::RunSeconds(0.3);
    EXPECT_FLOAT_EQ(unscaled->transform().localPosition().x, x);
}

TEST_F(Animators, StatesByNameOrHashAndStableHashes) {
    // CRC-32 of the classic sentence, as a signed value.
    EXPECT_EQ(Animator::StringToHash("The quick brown fox jumps over the lazy dog"), static_cast<int32_t>(0x414FA339));
    Animator* a = MakeAnimator("Subject", false);
    a->Play(Animator::StringToHash("Run"));
    Engine::Tick(1.0 / 60);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("Run"));
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().shortNameHash, Animator::StringToHash("Run"));
    // Playing what already plays keeps its place; a start time restarts it.
    Engine::RunSeconds(0.5);
    float t = a->GetCurrentAnimatorStateInfo().normalizedTime;
    a->Play("Run");
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, t);
    a->Play("Run", 0, 0.f);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, 0);
    // A blend: halfway through a cross-fade the next state is half in.
    a->CrossFade("Idle", 0.5f);
    Engine::RunSeconds(0.25);
    EXPECT_TRUE(a->IsInTransition());
    Engine::RunSeconds(0.3);
    EXPECT_FALSE(a->IsInTransition());
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("Idle"));
}

TEST_F(Animators, ClipsKeyInterfaceValuesAndActivity) {
    Object* root = CreateObject("Panel");
    root->AddComponent<RectTransform>();
    auto* group = root->AddComponent<CanvasGroup>();
    auto* img = root->AddComponent<Image>();
    Object* badge = CreateObject("Badge", root);
    auto* anim = root->AddComponent<Animation>();
    anim->playAutomatically = false;
    anim->AddClip(AnimationClip::FromJson(json::parse(R"({"name": "Show", "length": 1, "curves": [
        {"type": "CanvasGroup", "property": "alpha", "keys": [[0, 0], [1, 1]]},
        {"type": "Image", "property": "color.a", "keys": [[0, 1], [1, 0]]},
        {"type": "Image", "property": "fillAmount", "keys": [[0, 0], [1, 1]]},
        {"path": "Badge", "type": "GameObject", "property": "active", "mode": "constant", "keys": [[0, 1], [0.5, 0]]}],
        "events": [{"time": 1, "function": "OnEnd"}]})"),
                                          "test"));
    root->AddComponent<AnimProbe>();
    ASSERT_TRUE(anim->Play("Show"));
    Engine::RunSeconds(0.25);
    EXPECT_NEAR(group->alpha, 0.25f, 0.02f);
    EXPECT_NEAR(img->color.a, 0.75f, 0.02f);
    EXPECT_NEAR(img->fillAmount, 0.25f, 0.02f);
    EXPECT_TRUE(badge->activeSelf());
    Engine::RunSeconds(0.5);
    EXPECT_FALSE(badge->activeSelf());
    Engine::RunSeconds(0.5);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_EQ(root->GetComponent<AnimProbe>()->ends, 1);
}

TEST_F(Animators, ClipsKeyMaterialValuesOfTheRenderersOwnCopy) {
    Object* lamp = CreateObject("Lamp");
    auto* r = lamp->AddComponent<MeshRenderer>();
    auto shared = Material::Create("Standard");
    r->sharedMaterials = {shared};
    shared->SetFloat("_Glossiness", 0.9f);
    auto* a = lamp->AddComponent<Animator>();
    a->SetController(AnimatorController::FromJson(json::parse(R"({"states": [{"name": "Glow", "clip": {"length": 1,
        "curves": [{"type": "MeshRenderer", "property": "material._EmissionColor.g", "keys": [[0, 0], [1, 1]]},
                   {"type": "MeshRenderer", "property": "material._Glossiness", "keys": [[0, 1], [1, 0]]}]}}]})"),
                                                  "glow"));
    Engine::RunSeconds(0.5);
    EXPECT_NEAR(r->material()->GetColor("_EmissionColor").g, 0.5f, 0.03f);
    EXPECT_NEAR(r->material()->GetFloat("_Glossiness"), 0.5f, 0.03f);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Glossiness"), 0.9f);   // the shared material is untouched
}

TEST_F(Animators, EventWithoutReceiverIsLoggedOnce) {
    Object* o = CreateObject("Lonely");
    auto* a = o->AddComponent<Animator>();
    LogCapture log;
    a->SetController(AnimatorController::FromJson(json::parse(R"({"states": [
        {"name": "Idle", "clip": {"name": "Lonely", "length": 0.2, "loop": true,
                                  "events": [{"time": 0.1, "function": "Nobody"}]}}]})"),
                                                  "lonely"));
    Engine::RunSeconds(1);
    EXPECT_EQ(log.Count("Nobody"), 1);
}

TEST_F(Animators, BadControllerDataIsReportedAndSkipped) {
    LogCapture log;
    auto c = AnimatorController::FromJson(json::parse(R"({"parameters": [{"name": "Go", "type": "trigger"}],
        "states": [{"name": "A", "transitions": [{"to": "Nowhere"}, {"to": "A", "conditions": [{"parameter": "Missing"}]}]}]})"),
                                          "bad");
    ASSERT_EQ(c->layers.size(), 1u);
    EXPECT_TRUE(c->layers[0].states[0].transitions.empty());
    EXPECT_GE(log.Count("Nowhere"), 1);
    EXPECT_GE(log.Count("Missing"), 1);
}

// Euler channels write one axis and keep the others as last written; a turn made by other code in
// between is read back and kept.
TEST_F(Animators, EulerChannelsKeepTheOtherAxesAndFollowOutsideTurns) {
    auto clip = AnimationClip::FromJson(json::parse(R"({"name": "Swing", "length": 1, "curves": [
        {"path": "Arm", "type": "Transform", "property": "localEulerAngles.x", "keys": [[0, 0], [1, 40]]},
        {"path": "Arm", "type": "Transform", "property": "localEulerAngles.z", "keys": [[0, 10], [1, -30]]},
        {"path": "Leg", "type": "Transform", "property": "localEulerAngles.x", "keys": [[0, -20], [1, 20]]}]})"),
                                        "swing");
    Object* root = CreateObject("Walker");
    Transform& arm = CreateObject("Arm", root)->transform();
    Transform& leg = CreateObject("Leg", root)->transform();
    arm.SetLocalEulerAngles({0, 30, 0});
    leg.SetLocalEulerAngles({0, 0, 15});
    AnimationSampler sampler(root);
    auto sample = [&](float t) {
        sampler.Begin();
        sampler.Sample(*clip, t);
        sampler.Apply();
    };
    auto same = [](glm::quat a, glm::quat b) { return std::abs(glm::dot(a, b)) > 1.f - 1e-6f; };
    struct Step {
        float t;
        glm::vec3 turnArmTo;   // set by other code before the sample; x < 0: none
        glm::vec3 arm, leg;    // Euler angles expected after it
    };
    const Step steps[] = {
        {0.25f, {-1, 0, 0}, {10, 30, 0}, {-10, 0, 15}},
        {0.5f, {-1, 0, 0}, {20, 30, -10}, {0, 0, 15}},
        {0.5f, {-1, 0, 0}, {20, 30, -10}, {0, 0, 15}},          // the same values again
        {0.75f, {5, 90, 0}, {30, 90, -20}, {10, 0, 15}},        // someone turned the arm
        {1.f, {-1, 0, 0}, {40, 90, -30}, {20, 0, 15}},
    };
    for (const Step& s : steps) {
        if (s.turnArmTo.x >= 0) arm.SetLocalEulerAngles(s.turnArmTo);
        sample(s.t);
        EXPECT_TRUE(same(arm.localRotation(), EulerToQuat(s.arm))) << "arm at " << s.t;
        EXPECT_TRUE(same(leg.localRotation(), EulerToQuat(s.leg))) << "leg at " << s.t;
    }
}

// A walker's limbs are written only when something looks at them. Two walkers driven alike, one
// looked at every frame and one only now and then, show the same limbs bit for bit whenever the
// second is looked at: mid-stride, in a cross-fade, and just after the fade into a state that no
// longer moves the hips (they keep the height the walk left them at).
TEST_F(Animators, APosePutOffIsTheSamePoseWhenLookedAt) {
    const json controller = json::parse(R"({
      "parameters": [{"name": "Speed", "type": "float"}],
      "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
        {"name": "Idle", "clip": {"length": 2, "loop": true, "curves": [
            {"path": "Hips/Leg", "type": "Transform", "property": "localEulerAngles.x", "keys": [[0, -3], [1, 3], [2, -3]]},
            {"path": "Hips/Arm", "type": "Transform", "property": "localEulerAngles.x", "keys": [[0, 2], [1, -2], [2, 2]]}]},
         "transitions": [{"to": "Walk", "duration": 0.2, "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.1}]}]},
        {"name": "Walk", "clip": {"length": 1, "loop": true, "curves": [
            {"path": "Hips/Leg", "type": "Transform", "property": "localEulerAngles.x", "keys": [[0, -25], [0.5, 25], [1, -25]]},
            {"path": "Hips/Arm", "type": "Transform", "property": "localEulerAngles.x", "keys": [[0, 20], [0.5, -20], [1, 20]]},
            {"path": "Hips", "type": "Transform", "property": "localPosition.y", "mode": "smooth", "keys": [[0, 0.95], [0.25, 0.99], [0.5, 0.95], [0.75, 0.99], [1, 0.95]]}]},
         "transitions": [{"to": "Idle", "duration": 0.25, "conditions": [{"parameter": "Speed", "mode": "Less", "threshold": 0.1}]}]}]}]})");
    struct Walker {
        Object* root;
        Animator* animator;
        Transform *hips, *leg, *arm, *foot;
    };
    auto make = [&](const char* name, float x) {
        Walker w;
        w.root = CreateObject(name);
        w.root->transform().SetLocalPosition({x, 0, 0});
        Object* model = CreateObject("Model", w.root);
        w.hips = &CreateObject("Hips", model)->transform();
        w.hips->SetLocalPosition({0, 0.95f, 0});
        w.leg = &CreateObject("Leg", w.hips->gameObject())->transform();
        w.arm = &CreateObject("Arm", w.hips->gameObject())->transform();
        w.foot = &CreateObject("Foot", w.leg->gameObject())->transform();
        w.foot->SetLocalPosition({0, -0.9f, 0.1f});
        w.animator = model->AddComponent<Animator>();
        w.animator->SetController(AnimatorController::FromJson(controller, name));
        return w;
    };
    Walker seen = make("Seen", 0), unseen = make("Unseen", 0);
    auto speedAt = [](int frame) { return frame < 50 ? 0.f : frame < 130 ? 1.2f : frame < 170 ? 0.f : 1.2f; };
    // Frames at which the second walker is looked at: walking, mid-fade, just after the fade back
    // to standing, standing, walking again.
    const int looks[] = {40, 61, 100, 140, 147, 160, 200};
    int frame = 0;
    for (int look : looks) {
        for (; frame <= look; ++frame) {
            const float speed = speedAt(frame);
            for (Walker* w : {&seen, &unseen}) {
                w->root->transform().SetPositionAndRotation({static_cast<float>(frame) * 0.02f, 0, 0}, glm::quat(1, 0, 0, 0));
                w->animator->SetFloat("Speed", speed);
            }
            Engine::Tick(1.0 / 60);
            (void)seen.foot->position();   // looked at every frame
            if (frame < look) {
                EXPECT_TRUE(unseen.leg->poseOwed() && unseen.foot->poseOwed()) << "frame " << frame;
            }
        }
        SCOPED_TRACE("looked at after frame " + std::to_string(look));
        // Looked at through the world matrix of a part below the limbs first, then the limbs.
        const glm::mat4 foot = unseen.foot->localToWorld();
        EXPECT_EQ(0, std::memcmp(&foot, &seen.foot->localToWorld(), sizeof foot));
        for (auto [a, b] : {std::pair{seen.hips, unseen.hips}, {seen.leg, unseen.leg}, {seen.arm, unseen.arm}}) {
            const glm::quat qa = a->localRotation(), qb = b->localRotation();
            const glm::vec3 pa = a->localPosition(), pb = b->localPosition();
            EXPECT_EQ(0, std::memcmp(&qa, &qb, sizeof qa)) << a->gameObject()->name;
            EXPECT_EQ(0, std::memcmp(&pa, &pb, sizeof pa)) << a->gameObject()->name;
        }
        EXPECT_FALSE(unseen.leg->poseOwed());
    }
    // Stopped, an animator leaves its last pose written.
    Engine::Tick(1.0 / 60);
    unseen.animator->SetEnabled(false);
    EXPECT_FALSE(unseen.leg->poseOwed());
}

// A limb a watch follows (a collider hung on it) is written at every frame, so the watch hears
// each move as it happens.
TEST_F(Animators, WatchedLimbsAndOtherValuesAreWrittenAtOnce) {
    Animator* plain = MakeAnimator("Plain", true);
    Engine::Tick(1.0 / 60);
    EXPECT_TRUE(plain->transform().poseOwed());
    TransformWatch watch;
    watch.Add(plain->transform(), 0);
    EXPECT_FALSE(plain->transform().poseOwed());   // what was owed is written as the watch starts
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = watch.changes();
        Engine::Tick(1.0 / 60);
        EXPECT_FALSE(plain->transform().poseOwed());
        EXPECT_GT(watch.changes(), before);
    }
}

}  // namespace kmtest
