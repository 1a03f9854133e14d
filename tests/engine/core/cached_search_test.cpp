// The searches by type and by tag keep their answers between calls; every change that can alter
// what they find must show in the next answer. Each case asks once (filling the cache), makes one
// change, and compares the next answers with a plain walk of the scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures.hpp"

using namespace km;
using kmtest::EngineTest;
using kmtest::Recorder;

namespace {

// The answers of a full walk, for comparison.
std::vector<Recorder*> WalkRecorders(bool includeInactive) {
    // Built afresh on each call, so it cannot share a stale answer with the search it is compared
    // to. The callback filters inactive objects itself, which lets one walk serve both kinds of
    // search.
    std::vector<Recorder*> out;
    ForEachObject([&](Object& o) {
        if (!includeInactive && !o.activeInHierarchy()) return;
        // An object may hold several recorders, and each one is a separate result.
        for (auto* c : o.GetComponents<Recorder>()) out.push_back(c);
    });
    return out;
}
std::vector<Object*> WalkTagged(std::string_view tag) {
    std::vector<Object*> out;
    ForEachObject([&](Object& o) {
        // Activity is judged through the hierarchy, so a tagged object under a hidden parent is
        // left out as well.
        if (o.activeInHierarchy() && o.tag == tag) out.push_back(&o);
    }, false);
    return out;
}

}  // namespace

TEST_F(EngineTest, CachedSearchesFollowEveryChangeOfTheTree) {
    struct Case {
        const char* name;
        std::function<void(Object* a, Object* b, Object* child)> change;
    };
    const Case cases[] = {
        {"a component added", [](Object* a, Object*, Object*) { a->AddComponent<Recorder>(); }},
        {"a component destroyed now", [](Object*, Object* b, Object*) { Engine::DestroyComponentNow(b->GetComponent<Recorder>()); }},
        {"a component destroyed at the frame's end", [](Object*, Object* b, Object*) {
             // Destroy only asks for the removal; the Tick after it carries it out, so the
             // searches are compared once the component is really gone.
             Destroy(b->GetComponent<Recorder>());
             Engine::Tick(0.02);
         }},
        {"an object made", [](Object*, Object*, Object*) { CreateObject("New")->AddComponent<Recorder>()->gameObject()->tag = "Car"; }},
        {"an object destroyed", [](Object*, Object* b, Object*) { DestroyImmediate(b); }},
        {"a parent deactivated", [](Object* a, Object*, Object*) { a->SetActive(false); }},
        {"a child activated", [](Object*, Object*, Object* child) { child->SetActive(true); }},
        {"an object moved under another", [](Object* a, Object* b, Object*) { b->transform().SetParent(&a->transform()); }},
        {"siblings reordered", [](Object* a, Object*, Object*) { a->transform().SetAsLastSibling(); }},
        {"a tag changed", [](Object*, Object* b, Object*) { b->tag = "Untagged"; }},
        {"a tag given", [](Object* a, Object*, Object*) { a->tag = "Car"; }},
        {"an object made a survivor", [](Object* a, Object*, Object*) { DontDestroyOnLoad(a); }},
        {"the scene replaced", [](Object*, Object*, Object*) { SceneManager::LoadSceneNow("TestEmpty"); }},
    };
    // Registered once, before the loop, so the name has to outlast the Engine::Reset of each case.
    // The builder makes nothing, which leaves the replaced scene empty.
    SceneManager::RegisterBuilder("TestEmpty", [](Scene&) {});
    for (const Case& c : cases) {
        // Each case starts from a new tree; otherwise one change would alter the starting point of
        // the next.
        Engine::Reset();
        Object* a = CreateObject("A");
        Object* child = CreateObject("Child", a);
        child->AddComponent<Recorder>();
        // The hidden child makes the two kinds of search differ from the start: the active one
        // finds only B's recorder, the inclusive one finds both.
        child->SetActive(false);
        Object* b = CreateObject("B");
        b->AddComponent<Recorder>();
        b->tag = "Car";
        Engine::Tick(0.02);
        // Fill the caches.
        (void)FindObjectsOfType<Recorder>();
        (void)FindObjectsOfType<Recorder>(true);
        (void)FindObjectsWithTag("Car");
        // The caches are full at this point, so a change that fails to invalidate them shows up as
        // an old answer. Some cases destroy these objects, so the pointers must not be used after
        // the call.
        c.change(a, b, child);
        // The vectors are compared in order as well as content, which the sibling case depends on.
        EXPECT_EQ(FindObjectsOfType<Recorder>(), WalkRecorders(false)) << c.name;
        EXPECT_EQ(FindObjectsOfType<Recorder>(true), WalkRecorders(true)) << c.name;
        const auto walked = WalkRecorders(false);
        // An empty result must give null. With B's recorder destroyed, for example, only the
        // hidden child's is left, so the active search has nothing to return.
        EXPECT_EQ(FindObjectOfType<Recorder>(), walked.empty() ? nullptr : walked.front()) << c.name;
        EXPECT_EQ(FindObjectsWithTag("Car"), WalkTagged("Car")) << c.name;
        const auto tagged = WalkTagged("Car");
        EXPECT_EQ(FindWithTag("Car"), tagged.empty() ? nullptr : tagged.front()) << c.name;
    }
}

TEST_F(EngineTest, CachedSearchesWalkOnlyWhenTheTreeChanges) {
    Object* a = CreateObject("A");
    a->AddComponent<Recorder>();
    Engine::Tick(0.02);
    (void)FindObjectsOfType<Recorder>();
    // Read after the first search, so that asking is not itself counted as a change. The number
    // must then stand still through ten frames of moves, ticks and searches.
    const uint64_t v = SceneTreeVersion();
    // Moving, updating and asking again change nothing the searches see.
    for (int i = 0; i < 10; ++i) {
        a->transform().SetPosition({float(i), 0, 0});
        Engine::Tick(0.02);
        EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 1u);
    }
    EXPECT_EQ(SceneTreeVersion(), v);
    // A was never given a tag, so this writes the value it already has; the assignment has to
    // compare before it counts as a change.
    a->tag = "Untagged";   // the same tag again is no change
    EXPECT_EQ(SceneTreeVersion(), v);
}

// A roster, read through its `Counts` rule, holds what the search of active objects finds, after
// any change to the instances or to the objects holding them (in the order they were made).
TEST_F(EngineTest, RosterCountsWhatTheSearchFinds) {
    using kmtest::Listed;
    struct Case {
        const char* name;
        std::function<void(Object* a, Object* b, Object* child)> change;
    };
    // The first case changes nothing and so checks the starting tree itself.
    const Case cases[] = {
        {"nothing", [](Object*, Object*, Object*) {}},
        {"one added", [](Object* a, Object*, Object*) { a->AddComponent<Listed>(); }},
        {"one destroyed now", [](Object*, Object* b, Object*) { Engine::DestroyComponentNow(b->GetComponent<Listed>()); }},
        {"one to be destroyed at the frame's end", [](Object*, Object* b, Object*) { Destroy(b->GetComponent<Listed>()); }},
        {"one destroyed at the frame's end", [](Object*, Object* b, Object*) {
             // The case above stops after the request, while the removal is still pending; this
             // one also runs the frame. The roster and the search must agree at both moments.
             Destroy(b->GetComponent<Listed>());
             Engine::Tick(0.02);
         }},
        {"its object destroyed", [](Object*, Object* b, Object*) { DestroyImmediate(b); }},
        {"a parent deactivated", [](Object* a, Object*, Object*) { a->SetActive(false); }},
        {"a child activated", [](Object*, Object*, Object* child) { child->SetActive(true); }},
        {"an object made from a copy", [](Object*, Object* b, Object*) { Instantiate(b); }},
        {"the scene replaced", [](Object*, Object*, Object*) { SceneManager::LoadSceneNow("TestEmpty"); }},
    };
    SceneManager::RegisterBuilder("TestEmpty", [](Scene&) {});
    // Takes its vector by value and orders it by address, because the roster and the search may
    // list the same instances in different orders and only membership matters here.
    auto sorted = [](std::vector<Listed*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const Case& c : cases) {
        Engine::Reset();
        Object* a = CreateObject("A");
        Object* child = CreateObject("Child", a);
        child->AddComponent<Listed>();
        child->SetActive(false);
        Object* b = CreateObject("B");
        b->AddComponent<Listed>();
        Engine::Tick(0.02);
        c.change(a, b, child);
        std::vector<Listed*> counted;
        // The members are not compared as they stand: each must pass Counts first, as any reader
        // of the roster has to do.
        for (Listed* l : Listed::members())
            if (Listed::Counts(l)) counted.push_back(l);
        EXPECT_EQ(sorted(counted), sorted(FindObjectsOfType<Listed>())) << c.name;
    }
    // A component that stayed listed after its object was gone would leave a dangling pointer for
    // the next reader, so a reset must empty the roster.
    Engine::Reset();
    EXPECT_TRUE(Listed::members().empty());
}
