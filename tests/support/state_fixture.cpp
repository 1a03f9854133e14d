#include "support/state_fixture.hpp"

#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "support/scratch_dir.hpp"

namespace statetest {

void StateTest::SetUp() {
    km::Log::quietStderr = true;
    dir = km::test::ScratchDir("state");
    ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
    // The language is read from the store: a test that switched it leaves it behind in the
    // localisation (and right-to-left layout in every rectangle), so a fresh store reads it afresh.
    if (km::Localization::CurrentLanguage() != km::Localization::kDefaultLanguage || km::RectTransform::rightToLeft())
        km::Localization::Reload();
    km::Engine::Reset();
}

void StateTest::TearDown() {
    km::Engine::Reset();
    km::Prefs::Close();
    std::filesystem::remove_all(dir);
    km::Log::quietStderr = false;
}

}  // namespace statetest
