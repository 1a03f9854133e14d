#pragma once
// The interface tests' shared pieces: a probe component that the fixture screen's controls call,
// and a test base that loads the fixture screen at a given screen size.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/input/input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/ui.hpp"

namespace kmtest {

// Counts the calls the fixture's bindings make, by argument, and keeps the last dynamic values.
class UiProbe : public km::Component {
public:
    std::map<std::string, int> counts;
    int toggledOn = 0, toggledOff = 0;
    float volume = -1;
    int mode = -1, language = -1;
    std::string named;
    void Count(std::string what) { ++counts[what]; }
    void Toggled(bool on) { ++(on ? toggledOn : toggledOff); }
    void Volume(float v) { volume = v; }
    void Mode(int m) { mode = m; }
    void Language(int l) { language = l; }
    void Named(std::string n) { named = std::move(n); }
};

inline km::Object* Find(const char* path) { return km::FindObject(path); }

struct UiFixtureTest : ::testing::Test {
    UiProbe* probe = nullptr;

    void SetUp() override {
        km::Engine::Reset();
        km::Input::Reset();
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Resources::ClearCache();
        km::Prefs::DeleteKey(km::Localization::kLanguagePref);
        km::Localization::Reload();
        km::EventSystem::multiTouchEnabled = true;
        Load(1280, 720);
    }
    void TearDown() override {
        km::Engine::Reset();
        km::Input::Reset();
        km::Screen::SetSafeArea({});
        km::Screen::Set(1280, 720);
    }
    void Load(int w, int h) {
        km::Screen::Set(w, h);
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("UiFixture"));
        km::Object* canvas = Find("Canvas");
        ASSERT_NE(canvas, nullptr);
        probe = canvas->AddComponent<UiProbe>();
        km::Engine::Tick(1.0 / 60);
        km::Canvas::ForceUpdateCanvases();
    }
    int Count(const std::string& what) { return probe->counts.count(what) ? probe->counts[what] : 0; }
};

}  // namespace kmtest
