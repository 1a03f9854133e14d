/*
 * Fills a chapter's row of level buttons, sets each one's lock, stars and highlight, and scrolls
 * the row to the level due next. The panel copies its buttons from a template in Awake; a button
 * then takes its number from its object's name and its chapter from the panel above it, so it must
 * be named and placed before it is switched on. The stored flags that decide a button's look are
 * read again before a press starts the level through ChapterSelect.
 */
#include "frontend/level_list.hpp"

#include <algorithm>
#include <cmath>

#include "frontend/chapter_select.hpp"
#include "frontend/frontend_common.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "state/prefs_codec.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(LevelStatus) {
    t.Field("lblNum", &LevelStatus::lblNum);
    t.Field("star", &LevelStatus::star);
    t.Field("LockImg", &LevelStatus::LockImg);
    t.Field("StarON", &LevelStatus::StarON);
    t.Field("StarOff", &LevelStatus::StarOff);
    t.Field("bgShiner", &LevelStatus::bgShiner);
    t.Field("stars", &LevelStatus::stars);
    t.Field("CurrentLevelNumber", &LevelStatus::CurrentLevelNumber);
    t.Method("StartLevel", &LevelStatus::StartLevel);
}
KM_COMPONENT(LevelSelectPanel) {
    t.Field("_mode", &LevelSelectPanel::_mode);
    t.Field("_levelButtons", &LevelSelectPanel::_levelButtons);
    t.Field("scrollRect", &LevelSelectPanel::scrollRect);
    t.Field("contentPanel", &LevelSelectPanel::contentPanel);
    t.Field("levelButtonTemplate", &LevelSelectPanel::levelButtonTemplate);
}
KM_COMPONENT(AnimatedLevels) {

}

namespace {
bool ListedChapter(std::string_view m) { return m == "License" || m == "RoadSigns" || m == "Weather" || m == "Night"; }
int CurrentLevelOf(std::string_view mode) { return ListedChapter(mode) ? ChapterRules::LastUnlockedLevel(mode) : 1; }
}  // namespace

// ---- one button ------------------------------------------------------------------------------

std::optional<std::string> LevelStatus::DigitsOf(std::string_view name) {
    // "Level_07b" has i stop at 6 and j at 8, giving "07"; what follows the digits is ignored.
    size_t i = 0;
    while (i < name.size() && (std::isalpha(static_cast<unsigned char>(name[i])) || name[i] == '_')) ++i;
    size_t j = i;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
    if (j == i) return std::nullopt;
    std::string digits(name.substr(i, j - i));
    // Leading zeros stay in the result but do not count towards the limit. More than five other
    // digits are turned down before stol sees them, so neither it nor the stoi in OnEnable can
    // overflow; "000" passes as level 0.
    size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > 5) return std::nullopt;
    if (first != std::string::npos && std::stol(digits.substr(first)) > 32767) return std::nullopt;
    return digits;
}

void LevelStatus::OnEnable() {
    auto digits = DigitsOf(gameObject()->name);
    if (!digits) {
        // A button without a level number can start nothing.
        Lock();
        return;
    }
    fe::SetText(lblNum, *digits);
    CurrentLevelNumber = std::stoi(*digits);
    // A button shows the records of its own list's chapter, also while a locked chapter's list
    // is shown under its lock pop-up (the current chapter is then another one).
    chapter_ = VGC::GameMode.get();
    if (auto* list = GetComponentInParent<LevelSelectPanel>(); list && !list->_mode.empty()) chapter_ = list->_mode;
    stars = ScoreManager::GetStarsFor(CurrentLevelNumber, chapter_);
    // Cleared first because Unlock only ever turns the highlight on and Lock leaves its object
    // alone.
    pulsing_ = false;
    if (bgShiner) bgShiner->gameObject()->SetActive(false);
    if (UnlockedInChapter()) Unlock();
    else Lock();
}

void LevelStatus::Unlock() {
    if (auto* b = GetComponent<km::Button>()) b->interactable = true;
    if (LockImg) LockImg->SetActive(false);
    for (auto& s : star)
        if (s) s->gameObject()->SetActive(true);
    // With 2 stars the first two slots get StarON and the third StarOff; a count outside 0 to 3
    // leaves the pictures as they were.
    if (stars >= 0 && stars <= 3)
        for (int i = 0; i < int(star.size()) && i < 3; ++i)
            if (star[i]) star[i]->SetSprite(i < stars ? StarON : StarOff);
    if (CurrentLevelOf(chapter_) == CurrentLevelNumber && bgShiner) {
        bgShiner->gameObject()->SetActive(true);
        pulsing_ = true;
        pulseClock_ = 0;
    }
}

void LevelStatus::Lock() {
    if (LockImg) LockImg->SetActive(true);
    if (auto* b = GetComponent<km::Button>()) b->interactable = false;
    for (auto& s : star)
        if (s) s->gameObject()->SetActive(false);
    pulsing_ = false;
}

void LevelStatus::Update() {
    if (!pulsing_ || !bgShiner) return;
    // 0.75 s of wait, then full opacity and back over 0.75 s each way, for ever.
    pulseClock_ += km::Time::deltaTime();
    // At 1.125 s the phase is 0.375, a is 0.5 and the opacity 0.625; each pulse starts and ends at
    // 0.25, not at 0.
    if (pulseClock_ < 0.75f) return;
    float phase = std::fmod(pulseClock_ - 0.75f, 1.5f);
    float a = phase < 0.75f ? phase / 0.75f : 1.f - (phase - 0.75f) / 0.75f;
    bgShiner->color.a = 0.25f + 0.75f * a;
}

bool LevelStatus::UnlockedInChapter() const {
    if (chapter_ == "License" && CurrentLevelNumber == 1) return true;
    // A chapter other than the current one must be open itself; the current one is taken to be. A
    // level flag that was never stored reads as 0, so the level is locked.
    if (chapter_ != VGC::GameMode.get() && !ChapterUnlock::IsChapterUnlocked(chapter_)) return false;
    return PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, chapter_, CurrentLevelNumber), 0) == 1;
}

void LevelStatus::StartLevel() {
    // Asked again at the press: the stored flags may have changed since OnEnable, and a call need
    // not come from an interactable button.
    if (!UnlockedInChapter()) return;
    if (auto* home = ChapterSelect::_inst.get()) home->StartLevel(CurrentLevelNumber);
}

// ---- the list --------------------------------------------------------------------------------

void LevelSelectPanel::Awake() { BuildButtons(); }

void LevelSelectPanel::BuildButtons() {
    if (!_levelButtons.empty() || !levelButtonTemplate || !contentPanel) return;
    int count = ChapterRules::LevelCount(_mode);
    // The copies start switched off like the template, so LevelStatus::OnEnable does not read the
    // name until it has been set below.
    levelButtonTemplate->SetActive(false);
    auto* shape = levelButtonTemplate->GetComponent<km::RectTransform>();
    // With the fallback sizes and three levels, the last button sits at 20 + 2 * 168 = 356 and the
    // row is 40 + 450 + 36 = 526 long, which leaves the same margin at both ends.
    const float width = shape ? shape->sizeDelta.x : 150.f, first = shape ? shape->anchoredPosition.x : 20.f;
    for (int n = 1; n <= count; ++n) {
        km::Object* b = km::Instantiate(levelButtonTemplate.get(), &contentPanel->transform());
        b->name = "Level" + std::to_string(n);
        if (auto* rt = b->GetComponent<km::RectTransform>()) rt->anchoredPosition.x = first + float(n - 1) * (width + kSpacing);
        if (auto* ls = b->GetComponent<LevelStatus>()) _levelButtons.emplace_back(ls);
        b->SetActive(true);
    }
    // The row is as long as its buttons, so the scroll view ends at the last level.
    contentPanel->sizeDelta.x = 2 * first + float(count) * width + float(std::max(0, count - 1)) * kSpacing;
}

void LevelSelectPanel::Start() {
    if (scrollRect) scrollRect->movementType = km::ScrollRect::MovementType::Clamped;
}

int LevelSelectPanel::CurrentLevel() const { return CurrentLevelOf(_mode); }

void LevelSelectPanel::OnEnable() { StartRoutine(SnapTo(CurrentLevel())); }

km::Routine LevelSelectPanel::SnapTo(int lastUnlockedLevel) {
    // The wait gives the layout time to settle and the buttons time to set CurrentLevelNumber;
    // positions and numbers read at once could be stale.
    km::Canvas::ForceUpdateCanvases();
    co_await km::EndOfFrame{};
    co_await km::EndOfFrame{};
    if (!scrollRect || !contentPanel) co_return;
    LevelStatus* target = nullptr;
    for (auto& b : _levelButtons)
        if (b && b->CurrentLevelNumber == lastUnlockedLevel) target = b.get();
    if (!target) co_return;
    // The keys start on the level the player is due to play: Enter starts it at once.
    if (auto* es = km::EventSystem::current()) {
        auto* button = target->GetComponent<km::Selectable>();
        if (button && button->IsInteractable()) es->SetSelectedGameObject(target->gameObject());
    }
    auto* view = scrollRect->GetComponent<km::RectTransform>();
    auto* button = target->GetComponent<km::RectTransform>();
    if (!view || !button) co_return;
    // In the view's own terms, so a mirrored (right-to-left) list snaps from its start edge too.
    km::Rect b = button->worldRect();
    glm::vec2 centre;
    if (!view->ScreenPointToLocal({b.x + b.width * 0.5f, b.y + b.height * 0.5f}, centre)) co_return;
    // If the view's left edge is at -800, the fixed place is -190; a button centred on 100 gives a
    // shift of 290, and the row moves left by that much.
    float shift = centre.x - (view->rect().x + OFFSET);
    contentPanel->anchoredPosition.x -= shift;
    scrollRect->StopMovement();
    km::Canvas::ForceUpdateCanvases();
}

// SnapTo moves the row without regard to its ends, so a level near either end can push the
// position past 0 or 1; it is brought back here.
void LevelSelectPanel::Update() {
    if (!scrollRect) return;
    float p = scrollRect->horizontalNormalizedPosition();
    if (p < 0) scrollRect->SetHorizontalNormalizedPosition(0);
    else if (p > 1) scrollRect->SetHorizontalNormalizedPosition(1);
}

// ---- staggered reveal ------------------------------------------------------------------------

void AnimatedLevels::OnEnable() {
    size_t slot = 0;
    levels = {};
    for (auto* c : transform().children()) {
        // Children past the tenth, like those named "Image", are neither hidden nor staggered.
        if (slot >= levels.size()) break;
        if (c->gameObject()->name == "Image") continue;
        levels[slot++] = c->gameObject();
        c->gameObject()->SetActive(false);
    }
    StartRoutine(ActivateLevels());
}

km::Routine AnimatedLevels::ActivateLevels() {
    for (auto& l : levels) {
        // OnEnable fills the slots without gaps, so the first empty one ends the list. Ten
        // children take about 0.6 s to appear.
        if (!l) break;
        co_await km::WaitSeconds{0.06f};
        if (l) l->SetActive(true);
    }
}
