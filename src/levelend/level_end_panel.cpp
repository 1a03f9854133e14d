/*
 * Drives a win-or-lose panel that lives inside a level scene. Panels enter a shared list on
 * construction and leave it on destruction, and one static receiver bound to LevelLinks::endPanel
 * hands the level's lose texts to each panel in that list. Start chooses what is visible from
 * GameData::levelWon, the scene's build index and the current mode. Home and the Escape key both
 * end in GotoChapterSelect, which notes in GameConstants::fromScreen where the player came from
 * and then loads scene 0 with the garage added.
 */
#include "levelend/level_end_panel.hpp"

#include "hud/hud_common.hpp"
#include "hud/ui_manager.hpp"
#include "level/level_links.hpp"
#include "level/game_manager.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/input/input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "state/game_constants.hpp"

using levelflow::Show;
using Modes = GameConstants::Modes;

KM_COMPONENT(LevelEnd) {
    t.Field("winScreen", &LevelEnd::winScreen);
    t.Field("loseScreen", &LevelEnd::loseScreen);
    t.Field("garage", &LevelEnd::garage);
    t.Field("rateus", &LevelEnd::rateus);
    t.Field("share", &LevelEnd::share);
    t.Field("hideText", &LevelEnd::hideText);
    t.Field("starCount", &LevelEnd::starCount);
    t.Method("GotoChapterSelect", &LevelEnd::GotoChapterSelect);
    t.Method("Home", &LevelEnd::Home);
    t.Method("UpdateStars", &LevelEnd::UpdateStars);
    t.Method("RateUs", &LevelEnd::RateUs);
}

namespace {
// An object outside a scene gives 0, which counts neither as a city level nor as one that hides
// the garage.
int BuildIndex(const km::Component& c) {
    const km::Scene* s = c.gameObject()->scene();
    return s ? s->buildIndex() : 0;
}
Modes CurrentMode() { return GameConstants::constants ? GameConstants::constants->currentMode : Modes::Licence_test; }

std::vector<LevelEnd*>& Panels() {
    static std::vector<LevelEnd*> panels;
    return panels;
}

// Every end panel alive takes the level's lose texts.
struct AllPanels final : LevelEndLoseTexts {
    void SetLevelEndLoseTexts(const std::string& a, const std::string& b, const std::string& c) override {
        for (LevelEnd* p : Panels()) p->SetLoseTexts(a, b, c);
    }
};
}  // namespace

LevelEnd::LevelEnd() {
    Panels().push_back(this);
    // The receiver is static, so the binding does not depend on the panel that made it; with no
    // panel alive its loop writes nothing.
    static AllPanels all;
    LevelLinks::endPanel.Bind(all);
}
LevelEnd::~LevelEnd() { std::erase(Panels(), this); }

void LevelEnd::SetLoseTexts(const std::string& child0, const std::string& child1, const std::string& child3) {
    km::Object* lose = loseScreen.get();
    if (!lose) return;
    km::Transform& t = lose->transform();
    auto write = [&](int index, const std::string& text) {
        // A lose screen with fewer children takes only the texts it has room for: with two
        // children, child3 is dropped.
        if (index >= t.childCount()) return;
        if (auto* ui = t.GetChild(index)->gameObject()->GetComponent<km::UiText>()) ui->SetText(hud::TextOrKey(text));
    };
    write(0, child0);
    write(1, child1);
    write(3, child3);
    if (t.childCount() > 3) t.GetChild(3)->SetLocalScale({0.8f, 0.8f, 0.f});
}

void LevelEnd::RateUs() { levelflow::RateInStore(); }

void LevelEnd::Start() {
    const bool won = GameData::levelWon;
    Show(winScreen, won);
    Show(loseScreen, !won);
    Show(rateus, won);
    // The result was copied into won above, so this clear cannot change which screen is shown.
    GameData::ClearLevelData();
    if (HidesGarage(BuildIndex(*this))) Show(garage, false);
    const Modes m = CurrentMode();
    if (m == Modes::City_test || m == Modes::Snow || m == Modes::Rain)
        for (auto& o : hideText) Show(o, false);
    Show(share, false);
    if (auto* o = rateus.get())
        if (auto* r = o->GetComponent<km::RectTransform>()) {
            r->anchoredPosition = {-330.f, 143.3f};
            r->sizeDelta = {278.41f, 110.f};
        }
}

void LevelEnd::OnEnable() { UIManager::IsEscapePause = false; }

void LevelEnd::Update() {
    // Start hides the share object once; this hides it again if anything activates it later.
    if (share && share->activeSelf()) share->SetActive(false);
    if (gameObject()->activeInHierarchy() && km::Input::GetKeyDown(km::KeyCode::Escape)) GotoChapterSelect();
}

void LevelEnd::GotoChapterSelect() {
    std::string& from = GameConstants::fromScreen;
    from.clear();
    const Modes m = CurrentMode();
    // The build index goes before the mode, so scene 45 gives "city" whatever the mode is. A mode
    // without a branch leaves the text empty, and free mode overrides all of these below.
    if (IsCityLevel(BuildIndex(*this))) from = "city";
    else if (m == Modes::Parking_garage) from = "basement";
    else if (m == Modes::Licence_test) from = "parking";
    auto* gm = GameManager::gameManager.get();
    if (gm && gm->isFreeMode) {
        from = "free";
        if (GameConstants::constants) GameConstants::constants->currentMode = Modes::Free;
    }
    km::SceneManager::LoadScene(0);
    // Additive, so it must follow the plain load of scene 0 to sit on top of it.
    km::SceneManager::LoadScene("Garage", km::LoadMode::Additive);
}

void LevelEnd::Home() {
    // These marks are written first because GotoChapterSelect already requests the scene loads.
    GameConstants::ShowNewChapterBlip = false;
    km::Prefs::SetInt("DirectToChapter", 100);
    GameConstants::homeFromLevelEnd = true;
    GotoChapterSelect();
}
