/*
 * Drives the engine tick by tick and checks what has happened after each step: lifecycle
 * callbacks, destruction, fixed steps, hierarchy queries, transforms, messages, scenes and events.
 * Tests build objects in code, advance time with Tick or RunSeconds, then read the journal,
 * counters or Ref handles. Several calls only queue work, such as Destroy and LoadScene, so the
 * place of a tick between act and check is part of what is tested. Refs are used where an object
 * may be gone by the time of the check, since a raw pointer could not be tested then.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "engine/core/log.hpp"
#include "engine/core/singleton.hpp"

using namespace km;
using kmtest::EngineTest;
using kmtest::Journal;
using kmtest::Recorder;

using Strings = std::vector<std::string>;

TEST_F(EngineTest, LifecycleOrderAcrossActivationAndRuntimeAdds) {
    struct Case {
        const char* name;
        std::function<void()> act;
        Strings expected;
    };
    std::vector<Case> cases = {
        {"active object",
         [] {
             auto* o = CreateObject("A");
             // AddComponent runs Awake and OnEnable before it returns, so both still carry the
             // default label "r". Start waits for the tick and sees "a".
             o->AddComponent<Recorder>()->label = "a";
             Engine::Tick(0.02);
         },
         {"r.Awake", "r.OnEnable", "a.Start"}},
        {"created inactive, activated later",
         [] {
             auto* o = CreateObject("B");
             // On an inactive object Awake is held back too, so the component already has its
             // label "b" when its first callback runs on activation.
             o->SetActive(false);
             auto* r = o->AddComponent<Recorder>();
             r->label = "b";
             Engine::Tick(0.02);
             // The marker splits the journal: nothing may stand before it, which shows that the
             // first tick woke nothing.
             Journal().push_back("--");
             o->SetActive(true);
             Engine::Tick(0.02);
             // No tick follows, so the expected OnDisable has to come from this call itself.
             o->SetActive(false);
         },
         {"--", "b.Awake", "b.OnEnable", "b.Start", "b.OnDisable"}},
        {"component disabled before first frame gets Start only when enabled",
         [] {
             auto* o = CreateObject("C");
             auto* r = o->AddComponent<Recorder>();
             r->label = "c";
             // Journals OnDisable at once, and the next tick must leave Start out. Start comes
             // later, on the first tick after enabling, and only once.
             r->SetEnabled(false);
             Engine::Tick(0.02);
             Journal().push_back("--");
             r->SetEnabled(true);
             Engine::Tick(0.02);
             // Only marks the object. The tick after it delivers OnDisable and then OnDestroy.
             Destroy(o);
             Engine::Tick(0.02);
         },
         {"r.Awake", "r.OnEnable", "c.OnDisable", "--", "c.OnEnable", "c.Start", "c.OnDisable", "c.OnDestroy"}},
    };
    for (auto& c : cases) {
        // SetUp runs once for the whole test, so each case needs its own reset; otherwise objects
        // and lines of the previous case would leak into this one. The journal is cleared last to
        // drop anything the reset writes.
        Engine::Reset();
        Journal().clear();
        c.act();
        EXPECT_EQ(Journal(), c.expected) << c.name;
    }
}

TEST_F(EngineTest, StartRunsBeforeFirstUpdateAndUpdatesOrderPerFrame) {
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    r->logUpdates = true;
    Engine::Tick(0.01);
    Engine::Tick(0.01);
    // Two ticks give one Start but two Update and LateUpdate pairs.
    EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate", "r.Update",
                                  "r.LateUpdate"}));
}

TEST_F(EngineTest, DestroyedReferencesTestAbsentAfterTheFrame) {
    auto* o = CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    Ref<Object> ro = o;
    Ref<Recorder> rr = r;
    Destroy(o);
    EXPECT_TRUE(ro) << "destruction waits for the end of the frame";
    Engine::Tick(0.02);
    EXPECT_FALSE(ro);
    // The component's own reference empties along with the object that carried it.
    EXPECT_FALSE(rr);
    EXPECT_EQ(rr.get(), nullptr);
    EXPECT_EQ(FindObject("A"), nullptr);
}

TEST_F(EngineTest, DelayedDestroyAndComponentDestroy) {
    auto* o = CreateObject("A");
    Ref<Recorder> r = o->AddComponent<Recorder>();
    Ref<Object> ro = o;
    // Destroys just the component: its reference empties after the tick while the object stays
    // alive.
    Destroy(r.get());
    Engine::Tick(0.02);
    EXPECT_FALSE(r);
    EXPECT_TRUE(ro);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    // With a delay of 0.5 s, the object must outlive the first 0.4 s and be gone once 0.6 s have
    // passed.
    Destroy(o, 0.5f);
    Engine::RunSeconds(0.4, 0.02);
    EXPECT_TRUE(ro);
    Engine::RunSeconds(0.2, 0.02);
    EXPECT_FALSE(ro);
}

TEST_F(EngineTest, FixedStepsFollowScaledTime) {
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    Engine::RunSeconds(1.0, 0.01);
    // Fifty steps in one second means a fixed step of 0.02 s, whatever the frame length of 0.01 s.
    // The tolerance of one allows for rounding at the boundary.
    EXPECT_NEAR(r->fixedCount, 50, 1);
    Time::timeScale = 0;
    int before = r->fixedCount;
    Engine::RunSeconds(1.0, 0.01);
    EXPECT_EQ(r->fixedCount, before);
    // Update keeps running at time scale zero. Each second holds about 100 frames, so a count
    // above 150 can't come from the first second alone.
    EXPECT_GT(r->updateCount, 150);
}

TEST_F(EngineTest, ComponentQueriesAcrossHierarchy) {
    auto* root = CreateObject("Root");
    auto* mid = CreateObject("Mid", root);
    auto* leaf = CreateObject("Leaf", mid);
    auto* r = leaf->AddComponent<Recorder>();
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), r);
    // GetComponent looks at the object itself, not at its children, although Leaf below has a
    // Recorder.
    EXPECT_EQ(mid->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(root->transform().Find("Mid/Leaf"), &leaf->transform());
    // A leading slash starts the path at a root object, while Transform::Find above takes a path
    // relative to its own transform.
    EXPECT_EQ(FindObject("/Root/Mid/Leaf"), leaf);
    mid->SetActive(false);
    // Leaf is inactive through its parent, so the plain search skips it; passing true includes
    // inactive objects.
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
    leaf->tag = "Car";
    mid->SetActive(true);
    EXPECT_EQ(FindWithTag("Car"), leaf);
    EXPECT_EQ(FindObjectOfType<Recorder>(), r);
    // The parent search starts at the component's own object, so it finds itself.
    EXPECT_EQ(r->GetComponentInParent<Recorder>(), r);
    EXPECT_EQ(r->GetComponent<Recorder>(), r);
}

TEST_F(EngineTest, TransformWorldAndLocal) {
    auto* p = CreateObject("P");
    auto* c = CreateObject("C", p);
    // The child's world x is the parent's 10 plus 1, because its local +Z offset is turned onto
    // +X.
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetEulerAngles({0, 90, 0});
    c->transform().SetLocalPosition({0, 0, 1});
    // Forward of a parent turned 90 degrees about Y is +X.
    glm::vec3 w = c->transform().position();
    EXPECT_NEAR(w.x, 11, 1e-5);
    EXPECT_NEAR(w.z, 0, 1e-5);
    // With true the world pose is kept: the former parent's offset and 90 degree turn move into
    // the child's own transform.
    c->transform().SetParent(nullptr, true);
    EXPECT_NEAR(c->transform().position().x, 11, 1e-5);
    EXPECT_NEAR(c->transform().eulerAngles().y, 90, 1e-3);
}

TEST_F(EngineTest, MessagesReachRegisteredMethods) {
    auto* root = CreateObject("Root");
    auto* child = CreateObject("Child", root);
    auto* a = root->AddComponent<Recorder>();
    auto* b = child->AddComponent<Recorder>();
    // The return value is the number of receivers: one here, two for the broadcast to root and
    // child, two for the upward send from child and root, and zero for an unknown name. That
    // leaves a with two pings and b with one.
    EXPECT_EQ(root->SendMessage("Ping"), 1);
    EXPECT_EQ(root->BroadcastMessage("Add", 3), 2);
    EXPECT_EQ(child->SendMessageUpwards("Ping"), 2);
    EXPECT_EQ(root->SendMessage("NoSuchMethod"), 0);
    EXPECT_EQ(a->pings, 2);
    EXPECT_EQ(b->pings, 1);
    EXPECT_EQ(b->speed, 3);
}

// Keeps the winning instance in a static Ref, which reads as empty once that object is destroyed.
// An instance that fails the claim returns early and doesn't count a wake.
struct Manager : Component {
    static inline Ref<Manager> instance;
    int wakes = 0;
    void Awake() override {
        if (!ClaimSingleton(this, instance)) return;
        ++wakes;
    }
};

TEST_F(EngineTest, PersistentSingletonSurvivesLoadsAndDuplicatesDie) {
    // Both scenes build their own manager, so loading the second creates a duplicate while the
    // first is still alive.
    SceneManager::RegisterBuilder("One", [](Scene&) { CreateObject("Mgr")->AddComponent<Manager>(); });
    SceneManager::RegisterBuilder("Two", [](Scene&) {
        CreateObject("Mgr")->AddComponent<Manager>();
        CreateObject("Other");
    });
    ASSERT_TRUE(SceneManager::LoadSceneNow("One"));
    Ref<Manager> first = Manager::instance;
    ASSERT_TRUE(first);
    // Unlike LoadSceneNow, this takes effect during the following tick.
    SceneManager::LoadScene("Two");
    Engine::Tick(0.02);
    EXPECT_EQ(Manager::instance.get(), first.get());
    EXPECT_EQ(FindObjectsOfType<Manager>().size(), 1u);
    EXPECT_NE(FindObject("Other"), nullptr);
    // The claim also moved the winner into the survivors scene, which is why replacing "One" did
    // not take it along.
    EXPECT_EQ(first->gameObject()->scene(), SceneManager::survivors());
    Destroy(first->gameObject());
    Engine::Tick(0.02);
    EXPECT_FALSE(Manager::instance);
}

TEST_F(EngineTest, AdditiveLoadAndUnloadKeepOthers) {
    SceneManager::RegisterBuilder("Base", [](Scene&) { CreateObject("BaseThing"); });
    SceneManager::RegisterBuilder("Overlay", [](Scene&) { CreateObject("OverlayThing"); });
    int loaded = 0, unloaded = 0;
    // The handlers capture local counters by reference, so their tokens are removed at the end of
    // the test.
    auto t1 = SceneManager::sceneLoaded.Add([&](Scene*, LoadMode) { ++loaded; });
    auto t2 = SceneManager::sceneUnloaded.Add([&](Scene*) { ++unloaded; });
    SceneManager::LoadSceneNow("Base");
    Ref<Object> keeper = CreateObject("Keeper");
    DontDestroyOnLoad(keeper.get());
    auto op = SceneManager::LoadSceneAsync("Overlay", LoadMode::Additive);
    Engine::Tick(0.02);
    // An asynchronous load spans two ticks: after the first it reports some progress but isn't
    // done, after the second it is.
    EXPECT_FALSE(op->isDone);
    EXPECT_GT(op->progress, 0.f);
    Engine::Tick(0.02);
    EXPECT_TRUE(op->isDone);
    // Base and Overlay make two; the scene that holds the surviving keeper isn't counted. An
    // additive load also leaves Base active.
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Base");
    EXPECT_NE(FindObject("OverlayThing"), nullptr);
    SceneManager::UnloadScene("Overlay");
    Engine::Tick(0.02);
    EXPECT_EQ(FindObject("OverlayThing"), nullptr);
    EXPECT_NE(FindObject("BaseThing"), nullptr);
    EXPECT_TRUE(keeper);
    // Loads of Base and Overlay are both announced, but only Overlay's removal counts as an
    // unload.
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(unloaded, 1);
    SceneManager::sceneLoaded.Remove(t1);
    SceneManager::sceneUnloaded.Remove(t2);
}

// A scene asked for by its place in the build list loads as by name; a place outside the list
// loads nothing and leaves no waiter hanging.
TEST_F(EngineTest, AsyncLoadByBuildIndex) {
    SceneManager::RegisterBuilder("First", [](Scene&) { CreateObject("FirstThing"); });
    SceneManager::RegisterBuilder("Second", [](Scene&) { CreateObject("SecondThing"); });
    SceneManager::SetBuildList({"First", "Second"});
    SceneManager::LoadSceneNow("Second");
    auto op = SceneManager::LoadSceneAsync(0);
    // The bound of five ticks turns a load that never finishes into a failed check instead of a
    // hang.
    for (int i = 0; i < 5 && !op->isDone; ++i) Engine::Tick(0.02);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "First");
    // The two indexes lie just outside a list of two entries, whose valid places are 0 and 1.
    for (int index : {-1, 2}) {
        LogCapture log;
        auto none = SceneManager::LoadSceneAsync(index);
        EXPECT_TRUE(none->isDone) << index;
        Engine::Tick(0.02);
        EXPECT_EQ(SceneManager::GetActiveScene()->name(), "First") << index;
        EXPECT_EQ(log.Count("out of range", LogLevel::Error), 1) << index;
    }
    // Empties the list so that its entries don't carry over to later tests.
    SceneManager::SetBuildList({});
}

TEST_F(EngineTest, ObjectsMoveIntoACreatedSceneAndGoWithIt) {
    SceneManager::RegisterBuilder("Level", [](Scene&) {
        Object* holder = CreateObject("Holder");
        CreateObject("Traffic", holder);
        CreateObject("Car", CreateObject("Cars"));
    });
    SceneManager::LoadSceneNow("Level");
    EXPECT_EQ(SceneManager::CreateScene("Level"), nullptr);   // the name is taken
    Scene* traffic = SceneManager::CreateScene("traffic");
    ASSERT_NE(traffic, nullptr);
    EXPECT_TRUE(traffic->isLoaded());
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level");
    // A root moves with its children; a child is taken from its parent first.
    Ref<Object> cars = FindObject("Cars");
    Ref<Object> inner = FindObject("Holder/Traffic");
    EXPECT_TRUE(SceneManager::MoveObjectToScene(cars.get(), traffic));
    EXPECT_TRUE(SceneManager::MoveObjectToScene(inner.get(), traffic));
    EXPECT_EQ(inner->transform().parent(), nullptr);
    // The roots are now Cars and Traffic. Car moved too but sits under Cars, and Level keeps
    // Holder as its only root.
    EXPECT_EQ(traffic->rootCount(), 2);
    EXPECT_EQ(cars->transform().GetChild(0)->gameObject()->scene(), traffic);
    EXPECT_EQ(SceneManager::GetSceneByName("Level")->rootCount(), 1);
    // A null object or a null scene is refused with false and moves nothing.
    EXPECT_FALSE(SceneManager::MoveObjectToScene(nullptr, traffic));
    EXPECT_FALSE(SceneManager::MoveObjectToScene(FindObject("Holder"), nullptr));
    // Unloading the created scene takes its objects.
    SceneManager::UnloadScene("traffic");
    Engine::Tick(0.02);
    EXPECT_FALSE(cars);
    EXPECT_FALSE(inner);
    EXPECT_NE(FindObject("Holder"), nullptr);
}

TEST_F(EngineTest, EventsSkipRemovedAndDestroyedListeners) {
    Event<int> ev;
    ev.Raise(1);   // nobody listens: nothing happens
    int sum = 0;
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    // Passing the component ties the listener to its life, so it needs no token; the one below has
    // to be removed by hand.
    ev.Add(r, [&](int v) { sum += v; });
    auto tok = ev.Add([&](int v) { sum += 100 * v; });
    ev.Raise(1);
    // One from the owned listener plus 100 from the other. After both are gone the second raise
    // must leave the sum as it is.
    EXPECT_EQ(sum, 101);
    ev.Remove(tok);
    Destroy(r->gameObject());
    Engine::Tick(0.02);
    ev.Raise(1);
    EXPECT_EQ(sum, 101);
    EXPECT_EQ(ev.count(), 0);
}
