// The coin widgets: the balance appears when asked for, and the store opens only from a widget
// that is a store button.
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "state/prefs_broker.hpp"
#include "store/coin_widgets.hpp"
#include "support/store_fixture.hpp"

using namespace storetest;

namespace {

using WidgetTest = StoreTest;

TEST_F(WidgetTest, TheBalanceShowsWhenAskedAndOnlyAStoreButtonOpensTheStore) {
    // Each round loads a fresh Home scene, so a Store scene opened by the first round cannot be
    // mistaken for one opened by the second.
    for (bool storeButton : {true, false}) {
        km::SceneManager::RegisterBuilder("Home", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("Home");
        PrefsPassThrough::setInt("coinbalance", 777);
        km::Object* o = km::CreateObject("Coins");
        auto* button = o->AddComponent<km::Button>();
        km::Object* label = km::CreateObject("Value", o);
        auto* text = label->AddComponent<km::UiText>();
        // A placeholder that no balance could produce, which shows whether the widget has written
        // to the label.
        text->SetText("-");
        auto* w = o->AddComponent<CoinBalance>();
        // Set before the first frame runs, so the widget starts with the right role.
        w->isStoreButton = storeButton;
        Run(0.05);
        EXPECT_EQ(text->text, "-") << "the scene's text until asked";
        w->UpdateDisplayCoins();
        EXPECT_EQ(text->text, "777");
        // Both rounds click the same kind of button, so the flag alone decides whether the store
        // opens.
        button->onClick.Invoke();
        Run(0.05);
        EXPECT_EQ(km::SceneManager::GetSceneByName("Store") != nullptr, storeButton);
    }
}

}  // namespace
