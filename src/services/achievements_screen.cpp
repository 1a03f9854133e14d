/*
 * Builds the achievements list from the configured names and ids when the screen starts, cloning a
 * template row for each and marking it locked or unlocked. While enabled, the screen keeps a
 * handler on the ServiceOverlay stack that closes it by unloading its scene.
 */
#include "services/achievements_screen.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "services/service_overlay.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localized_text.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "services/game_services_helper.hpp"
#include "state/services_config.hpp"

KM_COMPONENT(AchievementsScreen) {
    t.Field("list", &AchievementsScreen::list);
    t.Field("rowTemplate", &AchievementsScreen::rowTemplate);
    t.Field("leaderboardNote", &AchievementsScreen::leaderboardNote);
    t.Method("Close", &AchievementsScreen::Close);
}

namespace {

// A missing child is skipped, so a row template may leave out parts. A child without a
// LocalizedText gets one, and the text then follows language changes.
void SetKey(km::Object* row, const char* child, const std::string& key) {
    auto* t = row->transform().Find(child);
    if (!t) return;
    auto* lt = t->gameObject()->GetComponent<km::LocalizedText>();
    if (!lt) lt = t->gameObject()->AddComponent<km::LocalizedText>();
    lt->SetKey(key);
}

}  // namespace

void AchievementsScreen::Start() {
    // The overlay lies over the home screen: the arrows would carry the focus out from under it
    // to the controls behind, so Close, its only control, keeps the focus.
    if (auto* close = transform().Find("Window/Close"))
        if (auto* b = close->gameObject()->GetComponent<km::Button>()) b->navigation = km::Selectable::NavigationMode::Explicit;
    if (leaderboardNote) leaderboardNote->SetActive(GameServices::screenShowsLeaderboards);
    if (!list || !rowTemplate) return;
    // Two columns of rows, in the settings' order.
    constexpr float kRowHeight = 62.f;
    int i = 0;
    for (const auto& [name, id] : ServicesConfig::Get().achievements) {
        km::Object* row = km::Instantiate(rowTemplate.get(), &list->transform());
        row->name = name;
        // An achievement with no id counts as locked, and the service is not asked about it.
        bool unlocked = !id.empty() && GameServices::IsUnlocked(id);
        SetKey(row, "Title", "Achievements." + name);
        SetKey(row, "State", unlocked ? "Achievements.Unlocked.Text" : "Achievements.Locked.Text");
        if (auto* badge = row->transform().Find("Badge"))
            if (auto* img = badge->gameObject()->GetComponent<km::Image>()) img->color.a = unlocked ? 1.f : 0.25f;
        if (auto* rt = row->GetComponent<km::RectTransform>()) {
            int column = i % 2, line = i / 2;
            rt->anchoredPosition = {column == 0 ? -202.f : 202.f, -line * kRowHeight};
        }
        // A copy of an inactive template would stay hidden without this; it comes last, once the
        // row is filled and placed.
        row->SetActive(true);
        ++i;
    }
}

// The entry is keyed by this object, and OnDisable removes it with the same key, so the handler
// does not outlast the enabled screen.
void AchievementsScreen::OnEnable() {
    ServiceOverlay::Push(this, [this] {
        Close();
        return true;
    });
}

void AchievementsScreen::OnDisable() { ServiceOverlay::Pop(this); }

void AchievementsScreen::Close() {
    // Looking the scene up first makes Close do nothing when no scene of that name is found.
    if (km::SceneManager::GetSceneByName("Achievements")) km::SceneManager::UnloadScene("Achievements");
}
