/*
 * Loads scene and prefab files and checks both what gets built and what is logged when they are
 * wrong. The common rule is that a fault costs as little as possible: a bad field keeps its
 * default and its neighbours load, while text that can't be parsed or nests too deep yields an
 * empty scene. Fixed files come from the fixtures folder; oversized ones are generated in a
 * scratch folder. Path rules, atomic writes and the nesting check that guards the JSON parser are
 * tested directly, without a scene.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fixtures.hpp"
#include "engine/core/log.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene_file.hpp"

using namespace km;
using kmtest::Recorder;

// Points the assets folder at the fixtures after the engine reset, and silences stderr because
// many tests provoke errors on purpose. TearDown undoes the silence so that other tests print
// again.
struct SceneFileTest : kmtest::EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        Paths::SetAssets(std::string(KM_TEST_DIR) + "/fixtures");
        // Tests switch between asset folders, so nothing cached under another folder may answer
        // for the same relative name.
        Resources::ClearCache();
        Log::quietStderr = true;
    }
    void TearDown() override {
        Log::quietStderr = false;
        EngineTest::TearDown();
    }
};

TEST_F(SceneFileTest, LoadsObjectsFieldsAndReferences) {
    ASSERT_TRUE(SceneManager::LoadSceneNow("Good"));
    Object* root = FindObject("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->tag, "Player");
    EXPECT_EQ(root->layer, 3);
    EXPECT_NEAR(root->transform().position().z, 3, 1e-6);
    EXPECT_NEAR(root->transform().eulerAngles().y, 90, 1e-3);
    auto* r = root->GetComponent<Recorder>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->speed, 7);
    EXPECT_FLOAT_EQ(r->ratio, 0.5f);
    Object* child = root->transform().Find("Child")->gameObject();
    // Root refers to Child and Child refers back to Root. Whichever is built first, one of the
    // references can be resolved only once both objects exist.
    EXPECT_EQ(r->target.get(), child);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_EQ(child->GetComponent<Recorder>()->target.get(), root);
    // Even Awake carries the label from the file, so fields are set before callbacks run, unlike
    // with a plain AddComponent. The inactive child journals nothing, and Start is absent because
    // no tick has run.
    EXPECT_EQ(kmtest::Journal(), (std::vector<std::string>{"root.Awake", "root.OnEnable"}));
}

TEST_F(SceneFileTest, BadFilesLoadTheRestAndNameFileObjectAndField) {
    struct Case {
        const char* scene;
        const char* survivor;               // object that must still load
        std::vector<std::string> mentions;  // each must appear in one logged error line
    };
    std::vector<Case> cases = {
        {"BadField", "Fine", {"BadField.scene.json", "object 'Broken'", "field 'speed'"}},
        {"UnknownComponent", "Odd", {"UnknownComponent.scene.json", "object 'Odd'", "NoSuchThing"}},
        {"UnknownComponent", "Odd", {"object 'Odd'", "field 'nosuchfield'"}},
        {"UnknownComponent", "Dangling", {"object 'Dangling'", "field 'target'", "Nowhere/At/All"}},
        {"BadName", "Named", {"BadName.scene.json", "field 'name'", "must be a string"}},
        {"OutOfRange", "Whole", {"OutOfRange.scene.json", "object 'Huge'", "field 'speed'"}},
        {"OutOfRange", "Whole", {"object 'Wide'", "field 'speed'"}},
        // Numbers past a float's range, or absurdly large, are refused field by field.
        {"WildNumbers", "Tame", {"object 'Wild'", "field 'ratio'", "not finite or beyond"}},
        {"WildNumbers", "Tame", {"object 'Wild'", "field 'position'", "finite numbers"}},
        {"WildNumbers", "Tame", {"object 'Wild'", "field 'rotation'", "finite numbers"}},
        {"WildNumbers", "Tame", {"object 'Wild'", "field 'scale'", "finite numbers"}},
        {"WildNumbers", "Tame", {"object 'Tame'", "field 'ratio'", "not finite or beyond"}},
        // Two prefabs that name each other: the inner repeat is refused, not built forever.
        {"PrefabLoop", "After", {"loop_b.json", "field 'prefab'", "'loop_a.json' contains itself"}},
    };
    // One scene may appear in several rows, each checking a different error line. The log capture
    // is created anew per row, so lines from an earlier load can't satisfy it.
    for (auto& c : cases) {
        Engine::Reset();
        LogCapture log;
        SceneManager::LoadSceneNow(c.scene);
        EXPECT_NE(FindObject(c.survivor), nullptr) << c.scene;
        bool found = false;
        for (auto& line : log.lines()) {
            bool all = true;
            // All the mentions must stand in the same line. Finding them scattered over several
            // lines would not tell a reader which object and field are at fault.
            for (auto& m : c.mentions) all = all && line.find(m) != std::string::npos;
            found = found || all;
        }
        EXPECT_TRUE(found) << c.scene << ": no error line names " << c.mentions.back();
    }
    // The broken field keeps its default; its neighbours load.
    Engine::Reset();
    SceneManager::LoadSceneNow("BadField");
    EXPECT_EQ(FindObject("Broken")->GetComponent<Recorder>()->speed, 0);
    EXPECT_EQ(FindObject("Broken")->GetComponent<Recorder>()->label, "broken");
    EXPECT_EQ(FindObject("Fine")->GetComponent<Recorder>()->speed, 4);
    // Numbers an int cannot hold keep the default instead of wrapping.
    Engine::Reset();
    SceneManager::LoadSceneNow("OutOfRange");
    EXPECT_EQ(FindObject("Huge")->GetComponent<Recorder>()->speed, 0);
    EXPECT_EQ(FindObject("Wide")->GetComponent<Recorder>()->speed, 0);
    EXPECT_EQ(FindObject("Whole")->GetComponent<Recorder>()->speed, -12);
    // Refused numbers leave the defaults; the sane neighbours load.
    Engine::Reset();
    SceneManager::LoadSceneNow("WildNumbers");
    Object* wild = FindObject("Wild");
    EXPECT_EQ(wild->transform().localPosition(), glm::vec3(0));
    EXPECT_EQ(wild->transform().localScale(), glm::vec3(1));
    EXPECT_EQ(wild->GetComponent<Recorder>()->ratio, 0.f);
    EXPECT_EQ(wild->GetComponent<Recorder>()->label, "wild");
    EXPECT_EQ(FindObject("Tame")->transform().localPosition(), glm::vec3(1, 2, 3));
    // A name that is not text gives the default name; the object and its components load.
    Engine::Reset();
    SceneManager::LoadSceneNow("BadName");
    // "GameObject" is the default name, used here because the file's own name value was refused.
    ASSERT_NE(FindObject("GameObject"), nullptr);
    EXPECT_EQ(FindObject("GameObject")->GetComponent<Recorder>()->label, "numbered");
    // The loop is cut where a prefab would repeat: a plain object stands there.
    Engine::Reset();
    SceneManager::LoadSceneNow("PrefabLoop");
    Object* repeat = FindObject("Looped/ToB/BackToA");
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(repeat->transform().childCount(), 0);
}

TEST_F(SceneFileTest, MalformedJsonAndMissingSceneAreLoggedNotFatal) {
    LogCapture log;
    // A file that exists but can't be parsed still counts as a load and gives an active scene with
    // no roots. A scene that isn't found returns false.
    EXPECT_TRUE(SceneManager::LoadSceneNow("Malformed"));
    EXPECT_EQ(SceneManager::GetActiveScene()->rootCount(), 0);
    EXPECT_TRUE(log.Contains("Malformed.scene.json: malformed JSON"));
    EXPECT_FALSE(SceneManager::LoadSceneNow("DoesNotExist"));
    EXPECT_TRUE(log.Contains("DoesNotExist"));
}

TEST_F(SceneFileTest, PrefabsAndClonesRemapInternalReferences) {
    SceneManager::LoadSceneNow("Good");
    Object* car = InstantiatePrefab("prefab.json");
    ASSERT_NE(car, nullptr);
    auto* r = car->GetComponent<Recorder>();
    // The reference inside the prefab resolves to this instance's own Wheel.
    EXPECT_EQ(r->target.get(), car->transform().Find("Wheel")->gameObject());
    Object* clone = Instantiate(car);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name, "Car(Clone)");
    auto* rc = clone->GetComponent<Recorder>();
    EXPECT_EQ(rc->label, "car");
    // The clone must point at its own Wheel; a plain copy of the field would still point into the
    // original car.
    EXPECT_EQ(rc->target.get(), clone->transform().Find("Wheel")->gameObject());
    EXPECT_EQ(InstantiatePrefab("missing.json"), nullptr);
    // A path that climbs out of the assets folder gives null, just as a missing file does.
    EXPECT_EQ(InstantiatePrefab("../../etc/passwd"), nullptr);
}

TEST_F(SceneFileTest, DumpWritesFieldsBack) {
    SceneManager::LoadSceneNow("Good");
    nlohmann::json j;
    SceneFile::Dump(*FindObject("Root"), j);
    // Fields are written beside "type" in the component's object, and a reference is written as
    // the path of its target.
    EXPECT_EQ(j["components"][0]["type"], "Recorder");
    EXPECT_EQ(j["components"][0]["speed"], 7);
    EXPECT_EQ(j["components"][0]["target"], "Root/Child");
    EXPECT_EQ(j["children"][0]["activeInHierarchy"], false);
}

TEST(PathsTest, NamesFromDocumentsStayInsideTheirFolder) {
    // A file name may hold no separator, while a relative path may, so "a/b.json" is the one row
    // where the two answers differ. Parent steps, absolute paths, backslashes and the empty name
    // fail both.
    struct Case {
        const char* name;
        bool safeFile, safeRel;
    };
    for (auto c : std::vector<Case>{{"car.json", true, true},
                                    {"Mini_Cooper 2.bytes", true, true},
                                    {"a/b.json", false, true},
                                    {"../x", false, false},
                                    {"a/../../x", false, false},
                                    {"/etc/passwd", false, false},
                                    {"..", false, false},
                                    {"", false, false},
                                    {"a\\b", false, false}}) {
        EXPECT_EQ(Paths::IsSafeFileName(c.name), c.safeFile) << c.name;
        EXPECT_EQ(Paths::IsSafeRelativePath(c.name), c.safeRel) << c.name;
    }
}

namespace {
// Writes generated files under a scratch assets folder.
struct ScratchAssets {
    // The process id keeps test runs that overlap on one machine out of each other's folder.
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("km-hostile-" + std::to_string(::getpid()));
    ScratchAssets() {
        // Clears what an aborted run with the same process id may have left behind.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::create_directories(root / "prefabs");
        Paths::SetAssets(root);
        Resources::ClearCache();
    }
    // The assets path still names the removed folder afterwards; the next SceneFileTest::SetUp
    // points it back to the fixtures.
    ~ScratchAssets() { std::filesystem::remove_all(root); }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // It doesn't create folders: the parent must exist.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
};

// Repeats the opening and closing text around the inner one: depth 2 with "[", "x" and "]" gives
// "[[x]]".
std::string Nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

int CountObjects() {
    int n = 0;
    ForEachObject([&](Object&) { ++n; });
    return n;
}
}  // namespace

// Files built to exhaust the stack or memory are cut at their limits with a line that says so;
// the game goes on, and what lies within the limits loads.
TEST_F(SceneFileTest, HostileFilesAreCutAtTheirLimits) {
    ScratchAssets assets;
    // 20,000 objects inside one another, and a field value 70,000 arrays deep.
    assets.Write("scenes/DeepChildren.scene.json",
                 "{\"objects\": [" + Nested(20000, "{\"name\": \"n\", \"children\": [", "{}", "]}") + "]}");
    assets.Write("scenes/DeepValue.scene.json",
                 "{\"objects\": [{\"name\": \"v\", \"components\": [{\"type\": \"Recorder\", \"label\": " +
                     Nested(70000, "[", "", "]") + "}]}]}");
    // Within the text limit, but a hundred objects deep.
    assets.Write("scenes/DeepObjects.scene.json",
                 "{\"objects\": [" + Nested(100, "{\"name\": \"d\", \"children\": [", "{}", "]}") +
                     ", {\"name\": \"After\"}]}");
    // Eighty prefabs, each holding the next: deep only through the prefabs.
    for (int i = 0; i < 80; ++i)
        assets.Write("prefabs/chain" + std::to_string(i) + ".json",
                     "{\"object\": {\"name\": \"c\", \"children\": [{\"prefab\": \"prefabs/chain" +
                         std::to_string(i + 1) + ".json\"}]}}");
    // Ends the chain with a prefab that holds no other, so the last link names a file that exists.
    // The 81 objects are more than the 64 levels allowed.
    assets.Write("prefabs/chain80.json", "{\"object\": {\"name\": \"end\"}}");
    assets.Write("scenes/PrefabChain.scene.json",
                 "{\"objects\": [{\"prefab\": \"prefabs/chain0.json\"}, {\"name\": \"After\"}]}");
    // Eight levels of ten-child prefabs: eleven million objects if nothing stopped it.
    for (int level = 1; level <= 8; ++level) {
        std::string children;
        // Level 8 gets no children and so ends the fan. In full it would be 1 + 10 + 100 and so on
        // up to 10,000,000, which is 11,111,111 objects.
        for (int k = 0; k < 10 && level < 8; ++k)
            children += std::string(k ? ", " : "") + "{\"prefab\": \"prefabs/fan" + std::to_string(level + 1) + ".json\"}";
        assets.Write("prefabs/fan" + std::to_string(level) + ".json",
                     "{\"object\": {\"name\": \"f\", \"children\": [" + children + "]}}");
    }
    assets.Write("scenes/PrefabFan.scene.json",
                 "{\"objects\": [{\"name\": \"Before\"}, {\"prefab\": \"prefabs/fan1.json\"}]}");

    // Text nesting and object nesting have separate limits. Each object in DeepObjects adds two
    // text levels, its braces and its children array, so a hundred come to about 203. That passes
    // the limit of 256, and the object limit of 64 is what stops it.
    struct Case {
        const char* scene;
        const char* says;
        const char* survivor;   // an object that still loads, or null when nothing may
    } cases[] = {
        {"DeepChildren", "nested deeper than 256 levels", nullptr},
        {"DeepValue", "nested deeper than 256 levels", nullptr},
        {"DeepObjects", "objects nest deeper than 64", "After"},
        {"PrefabChain", "objects nest deeper than 64", "After"},
        {"PrefabFan", "more than 100000 objects in one load", "Before"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.scene);
        Engine::Reset();
        LogCapture log;
        SceneManager::LoadSceneNow(c.scene);
        // Exactly one line per load: a limit that is hit thousands of times must not flood the
        // log.
        EXPECT_EQ(log.Count(c.says, LogLevel::Error), 1);
        // Null marks files whose text is refused as a whole, which leaves no object to look for.
        if (c.survivor) {
            EXPECT_NE(FindObject(c.survivor), nullptr);
        }
        // Checked for each scene, though only PrefabFan comes near this bound.
        EXPECT_LE(CountObjects(), 100000);
    }
    Engine::Reset();
}

// Scene names are names: a separator or ".." never reaches outside the scenes folder.
TEST_F(SceneFileTest, SceneNamesAreNotPaths) {
    ScratchAssets assets;
    // The files exist where the names would lead, so a refusal comes from the name itself and not
    // from a missing file.
    assets.Write("Outside.scene.json", "{\"objects\": [{\"name\": \"Escaped\"}]}");
    std::filesystem::create_directories(assets.root / "scenes/sub");
    assets.Write("scenes/sub/Inner.scene.json", "{\"objects\": [{\"name\": \"Escaped\"}]}");
    // "../Outside" climbs out of the scenes folder, "sub/Inner" goes down into it, and the
    // backslash form must be refused as well.
    for (const char* name : {"../Outside", "sub/Inner", "..", "sub\\Inner"}) {
        LogCapture log;
        EXPECT_FALSE(SceneManager::LoadSceneNow(name)) << name;
        EXPECT_TRUE(log.Contains("is not a scene name")) << name;
        EXPECT_EQ(FindObject("Escaped"), nullptr) << name;
    }
}

// A save replaces its file whole, and a link planted where the temporary file could go (the old
// fixed names) is never written through.
TEST(PathsTest, AtomicWriteReplacesTheFileAndNeverFollowsAPlantedLink) {
    namespace fs = std::filesystem;
    // The folder must start empty, because the test counts its entries at the end.
    const fs::path dir = fs::temp_directory_path() / ("km-atomic-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "save.json", victim = dir / "victim";
    std::ofstream(victim) << "precious";
    std::ofstream(file) << "old";
    // The links stand under names a temporary file might take. Writing through one of them would
    // overwrite the victim's text.
    for (std::string suffix : {std::string(".tmp"), ".tmp" + std::to_string(::getpid()), std::string(".part")})
        fs::create_symlink(victim, file.string() + suffix);
    ASSERT_TRUE(WriteFileAtomic(file, "new"));
    std::string seen;
    ASSERT_TRUE(ReadFile(file, seen));
    EXPECT_EQ(seen, "new");
    // Reading the victim back shows that the write went through none of the links.
    ASSERT_TRUE(ReadFile(victim, seen));
    EXPECT_EQ(seen, "precious");
    int left = 0;
    // symlink_status looks at the link itself. A status that follows links would report the
    // victim's type and count the planted links as files. Only save.json and victim remain.
    for (auto& e : fs::directory_iterator(dir)) left += !fs::is_symlink(e.symlink_status());
    EXPECT_EQ(left, 2) << "no temporary file stays behind";
    fs::remove_all(dir);
}

TEST(OutsideJsonTest, NestingCountsArraysAndObjectsButNotTextInStrings) {
    struct Case {
        std::string text;
        int limit;
        bool within;
    };
    // Depth is counted at the deepest point, so siblings such as "[][][][]" stay at 1. An escaped
    // quote keeps a string open and its brackets uncounted, while an escaped backslash lets the
    // next quote close it: the row with "\\" therefore reaches depth 3 and fails a limit of 2.
    for (const auto& c : std::vector<Case>{{"[]", 1, true},
                                           {R"({"a": [1, {"b": 2}]})", 3, true},
                                           {R"({"a": [1, {"b": 2}]})", 2, false},
                                           {R"(["[[[[{{{{", "\"[[[["])", 1, true},
                                           {R"(["\\", [[]]])", 2, false},
                                           {"[][][][]", 1, true},
                                           {"plain text", 0, true}}) {
        EXPECT_EQ(JsonNestingWithin(c.text, c.limit), c.within) << c.text;
    }
    // A document nested past the limit is refused before it becomes a tree.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The refusal comes back as a discarded value, not as an exception.
    EXPECT_TRUE(ParseOutsideJson(deep).is_discarded());
    EXPECT_TRUE(nlohmann::json::parse(deep, nullptr, false).is_array()) << "the library itself takes it";
    // Input within the limit parses as usual, so the check doesn't get in the way of ordinary
    // documents.
    EXPECT_EQ(ParseOutsideJson(R"({"a": [1]})")["a"][0], 1);
}
