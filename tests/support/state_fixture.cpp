#include "support/state_fixture.hpp"

#include "support/scratch_dir.hpp"

namespace statetest {

void StateTest::SetUp() {
    km::Log::quietStderr = true;
    dir = km::test::ScratchDir("state");
    ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
    km::Engine::Reset();
}

void StateTest::TearDown() {
    km::Engine::Reset();
    km::Prefs::Close();
    std::filesystem::remove_all(dir);
    km::Log::quietStderr = false;
}

}  // namespace statetest
