/*
 * Pages a scroll view one screen at a time and links the level screens of neighbouring chapters.
 * Start measures the view, places the pages side by side and stores the content position that
 * centres each one; keys, arrows, flicks and slow drags then choose a target page, and Update
 * glides the content there while the dots follow. NextScreen and PreviousScreen first try a
 * hand-over to another chapter at the ends and settle the arrows last. Scrollers on screen share
 * one list, whose last entry alone answers page keys, and the store gets its scroller through a
 * pager bound at start-up.
 */
#include "frontend/scroll_snap.hpp"

#include "sound/interface_sounds.hpp"
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "frontend/chapter_select.hpp"
#include "frontend/frontend_common.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input_actions.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "store/store_screen.hpp"

using VGC = VrelGameConstants;
using GS = VrelGameConstants::GameStates;

KM_COMPONENT(ScrollSnapRect) {
    t.Field("startingPage", &ScrollSnapRect::startingPage);
    t.Field("fastSwipeThresholdTime", &ScrollSnapRect::fastSwipeThresholdTime);
    t.Field("fastSwipeThresholdDistance", &ScrollSnapRect::fastSwipeThresholdDistance);
    t.Field("decelerationRate", &ScrollSnapRect::decelerationRate);
    t.Field("prevButton", &ScrollSnapRect::prevButton);
    t.Field("nextButton", &ScrollSnapRect::nextButton);
    t.Field("unselectedPage", &ScrollSnapRect::unselectedPage);
    t.Field("selectedPage", &ScrollSnapRect::selectedPage);
    t.Field("pageSelectionIcons", &ScrollSnapRect::pageSelectionIcons);
    t.Field("totalPages", &ScrollSnapRect::totalPages);
    t.Field("AlsoPlayText", &ScrollSnapRect::AlsoPlayText);
    t.Field("isStore", &ScrollSnapRect::isStore);
    t.Method("NextScreen", &ScrollSnapRect::NextScreen);
    t.Method("PreviousScreen", &ScrollSnapRect::PreviousScreen);
}

namespace {
// The store (a lower floor) lays its two pages out and asks for the scroller here.
struct StoreScroller final : StorePager {
    void MakePager(km::Object* view, km::Object* prev, km::Object* next, km::Object* dots) override {
        // Start reads isStore, the arrows, the dots and the picture names, so they are filled in
        // right after the component is added.
        auto* s = view->AddComponent<ScrollSnapRect>();
        s->isStore = true;
        s->prevButton = prev;
        s->nextButton = next;
        s->pageSelectionIcons = dots ? dots->GetComponent<km::RectTransform>() : nullptr;
        s->unselectedPage = "prefabs/frontend/star_off.png";
        s->selectedPage = "prefabs/frontend/star_on.png";
        // The store's dots are bare: every page starts with the unselected picture.
        if (dots)
            for (int i = 0; i < dots->transform().childCount(); ++i)
                if (auto* img = dots->transform().GetChild(i)->gameObject()->GetComponent<km::Image>()) {
                    img->color = km::Color::White();
                    img->SetSprite(s->unselectedPage);
                }
    }
};
// Binding happens during static initialisation; the bool exists only to give the lambda a variable
// to initialise. The scroller is a function static, so it stays valid after the lambda returns.
[[maybe_unused]] const bool storePagerBound = [] {
    static StoreScroller scroller;
    StoreLinks::pager.Bind(scroller);
    return true;
}();

// Matches any scene name containing this text, while ShowHomeCaption and parts of Start ask for
// the exact name.
bool OnHome() { return fe::ActiveScene().find("ChapterSelect") != std::string::npos; }
// The scrollers shown, in the order they were shown.
std::vector<ScrollSnapRect*>& ShownScrollers() {
    static std::vector<ScrollSnapRect*> shown;
    return shown;
}
}  // namespace

ScrollSnapRect* ScrollSnapRect::Topmost() { return ShownScrollers().empty() ? nullptr : ShownScrollers().back(); }

void ScrollSnapRect::OnEnable() {
    auto& v = ShownScrollers();
    // Removing before adding keeps each scroller in the list once and moves a re-enabled one to
    // the top.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    v.push_back(this);
}

void ScrollSnapRect::OnDisable() {
    auto& v = ShownScrollers();
    // The list holds raw pointers, so a scroller has to leave it before it goes away; the one
    // shown before it then becomes the topmost again.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// The home screen's own scroller: the promotion caption on the pages after the first, the XP bar
// on the first (it comes back when the player pages back).
void ScrollSnapRect::ShowHomeCaption(int page) {
    // Tests the scene this object belongs to, not the active one, so a scroller from another scene
    // lying over the home screen leaves its caption and XP bar alone.
    if (!gameObject()->scene() || gameObject()->scene()->name() != "ChapterSelect") return;
    if (auto* home = ChapterSelect::_inst.get()) {
        fe::Show(home->alsoPlayCaption, page != 0);
        fe::Show(home->xpBar, page == 0);
    }
}

int ScrollSnapRect::PageOfSelection() const {
    auto* es = km::EventSystem::current();
    km::Object* o = es ? es->currentSelectedGameObject() : nullptr;
    if (!o || !container_) return -1;
    // Climbs from the selected control until the parent is the content; the child reached there is
    // the page, and its sibling index is the page number. A selection outside the content gives
    // -1.
    for (km::Transform* t = &o->transform(); t && t->parent(); t = t->parent())
        if (t->parent() == &container_->transform()) return t->GetSiblingIndex();
    return -1;
}

// Page keys and buttons (Page Down / Page Up, the shoulders, the right stick) page the scroller
// shown last, and a control selected by the arrows or the stick on another page brings its page in.
void ScrollSnapRect::PageKeys() {
    // When several scrollers are on screen, only the one shown last reacts, so one key press
    // cannot page two of them.
    if (Topmost() != this || pagePositions_.empty()) return;
    if (km::InputActions::GetActionDown("PageNext")) {
        NextScreen();
    } else if (km::InputActions::GetActionDown("PagePrevious")) {
        PreviousScreen();
    } else if (!dragging_) {
        // Only a newly selected control brings its page in; paging leaves the selection behind.
        auto* es = km::EventSystem::current();
        km::Object* selected = es ? es->currentSelectedGameObject() : nullptr;
        // What the screens select as they start is where the player begins, not a move.
        if (!selectionSeen_) {
            selectionSeen_ = true;
            lastSelected_ = selected;
            return;
        }
        if (selected == lastSelected_.get()) return;
        lastSelected_ = selected;
        int p = PageOfSelection();
        // Each new selection moves by one page through the same path as the arrows. The -1 for a
        // selection outside the pages matches neither test.
        if (p > currentPage_) NextScreen();
        else if (p >= 0 && p < currentPage_) PreviousScreen();
    }
}

int ScrollSnapRect::FlickOf(float d, float seconds, float thresholdTime, int thresholdDistance, float pageSize) {
    // With limits of 0.3 s and 50 units and a page of 1000, a drag of 200 in 0.1 s gives 1 and
    // -200 gives -1. A drag of 40, one lasting 0.5 s or one of 1000 gives 0 and is left to the
    // nearest page.
    if (seconds < thresholdTime && std::fabs(d) > float(thresholdDistance) && std::fabs(d) < pageSize) return d > 0 ? 1 : -1;
    return 0;
}

int ScrollSnapRect::ChapterPage(const std::string& mode) {
    static const char* listed[] = {"License", "ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"};
    // Ten levels make a page: level 20 gives 19 / 10 = 1, level 21 gives 2. Modes not listed start
    // at page 0.
    for (const char* m : listed)
        if (mode == m) return (ChapterRules::LastUnlockedLevel(mode) - 1) / 10;
    return 0;
}

glm::vec2 ScrollSnapRect::ContentPosition() const { return container_ ? container_->anchoredPosition : glm::vec2(0.f); }
void ScrollSnapRect::SetContentPosition(glm::vec2 p) {
    if (container_) container_->anchoredPosition = p;
}

void ScrollSnapRect::SetPagePositions() {
    auto* view = GetComponent<km::RectTransform>();
    if (!view || !container_) return;
    // Whole units are used from here on, so a fractional view size is cut down before the pages
    // are placed.
    const int w = int(view->rect().width), h = int(view->rect().height);
    const int n = pageCount_;
    pagePositions_.clear();
    pageSize_ = float(horizontal_ ? w : h);
    if (horizontal_) {
        container_->sizeDelta = {float(w * n), 0};
        container_->anchoredPosition = {float(w * n / 2), 0};
    } else {
        container_->sizeDelta = {0, float(h * n)};
        container_->anchoredPosition = {0, float(h * n / 2)};
    }
    for (int i = 0; i < n; ++i) {
        auto* page = container_->transform().GetChild(i)->gameObject()->GetComponent<km::RectTransform>();
        // Pages are laid out around the content's centre. For three pages 1000 wide the offsets
        // are 0 - 1500 + 500 = -1000, then 0 and 1000. The vertical case flips the sign, so page 0
        // lies at the top.
        glm::vec2 at = horizontal_ ? glm::vec2(float(i * w - (w * n) / 2 + w / 2), 0.f)
                                   : glm::vec2(0.f, -float(i * h - (h * n) / 2 + h / 2));
        if (page) page->anchoredPosition = at;
        // Bringing a page to the centre means moving the content the opposite way, hence the
        // minus. A child without a RectTransform still gets an entry, which keeps the indices
        // equal to the page numbers.
        pagePositions_.push_back(-at);
    }
}

void ScrollSnapRect::SetPage(int i) {
    if (pagePositions_.empty()) return;
    i = std::clamp(i, 0, pageCount_ - 1);
    // Jumps without a glide, sound or arrow change; Start uses it for the opening page.
    SetContentPosition(pagePositions_[i]);
    currentPage_ = i;
}

void ScrollSnapRect::LerpToPage(int i) {
    if (pagePositions_.empty()) return;
    // Clamping lets callers pass one page too far: at the last page, currentPage_ + 1 comes back
    // as the same page and no sound plays.
    i = std::clamp(i, 0, pageCount_ - 1);
    if (i != currentPage_) InterfaceSounds::Play(InterfaceSounds::kPage);
    lerpTo_ = pagePositions_[i];
    lerp_ = true;
    // Changes at once, before the glide has arrived, so code after this call already sees the
    // target page.
    currentPage_ = i;
    fe::Show(prevButton, !(i == 0 && OnHome()));
}

int ScrollSnapRect::GetNearestPage() const {
    if (pagePositions_.empty()) return currentPage_;
    glm::vec2 p = ContentPosition();
    int best = 0;
    float bestD = 1e30f;
    for (int i = 0; i < int(pagePositions_.size()); ++i) {
        glm::vec2 d = pagePositions_[i] - p;
        float dd = d.x * d.x + d.y * d.y;
        // Squared distances are enough for comparing, and the strict test keeps the lower page
        // when two are equally near.
        if (dd < bestD) {
            bestD = dd;
            best = i;
        }
    }
    return best;
}

void ScrollSnapRect::InitPageSelection() {
    showPageSelection_ = !unselectedPage.empty() && !selectedPage.empty();
    if (!showPageSelection_) return;
    // Dots are addressed by page number, so their count must equal the page count; otherwise they
    // are switched off for good.
    if (!pageSelectionIcons || pageSelectionIcons->transform().childCount() != pageCount_) {
        km::Log::Warning("Different count of pages and selection icons - will not show page selection");
        showPageSelection_ = false;
        return;
    }
    for (int i = 0; i < pageCount_; ++i)
        if (!pageSelectionIcons->transform().GetChild(i)->gameObject()->GetComponent<km::Image>())
            km::Log::Warning("Page selection icon at position " + std::to_string(i) + " is missing Image component");
}

void ScrollSnapRect::SetPageSelection(int i) {
    // Called on every frame of a glide or drag, so it returns early unless the page has changed.
    if (!showPageSelection_ || previousPageSelectionIndex_ == i) return;
    auto dot = [&](int k) -> km::Image* {
        if (k < 0 || k >= pageSelectionIcons->transform().childCount()) return nullptr;
        return pageSelectionIcons->transform().GetChild(k)->gameObject()->GetComponent<km::Image>();
    };
    if (auto* old = dot(previousPageSelectionIndex_)) old->SetSprite(unselectedPage);
    if (auto* now = dot(i)) now->SetSprite(selectedPage);
    previousPageSelectionIndex_ = i;
}

void ScrollSnapRect::PrevNextVisibility(int i) {
    km::Log::Info(std::to_string(i) + " - PageIndex");
    std::string mode = VGC::GameMode;
    // These are the two ends of the chapter chain: nothing comes before License or after Night.
    // Callers run this last, because it only hides arrows and must override what they have just
    // shown.
    if (mode == "License" && i == 0) fe::Show(prevButton, false);
    if (mode == "Night" && i == pageCount_ - 1) fe::Show(nextButton, false);
}

void ScrollSnapRect::Start() {
    inst = this;
    scroll_ = GetComponent<km::ScrollRect>();
    container_ = scroll_ ? scroll_->content.get() : nullptr;
    // Without content there is nothing to page: no positions are stored, and the paging methods
    // return early on the empty list.
    if (!container_) return;
    pageCount_ = container_->transform().childCount();
    if (scroll_->horizontal == scroll_->vertical) {
        km::Log::Warning("Confusing setting of horizontal/vertical direction. Default set to horizontal.");
        horizontal_ = true;
    } else {
        horizontal_ = scroll_->horizontal;
    }
    lerp_ = false;
    // Pages are as wide as the view: lay the screen out first so its size is the screen's.
    km::Canvas::ForceUpdateCanvases();
    SetPagePositions();
    SetPage(startingPage);
    InitPageSelection();
    SetPageSelection(startingPage);
    km::Ref<ScrollSnapRect> self(this);
    // The same loop wires both arrows; the flag paired with each button decides which way it
    // pages. The reference is tested on each click in case the scroller has gone.
    for (auto [button, next] : {std::pair{nextButton, true}, std::pair{prevButton, false}})
        if (button)
            if (auto* b = button->GetComponent<km::Button>())
                b->onClick.AddListener(this, [self, next = next] {
                    if (!self) return;
                    if (next) self->NextScreen();
                    else self->PreviousScreen();
                });
    if (isStore) {
        // The store opens on the page its opener chose, whatever screen lies under it.
        if (Store::storePanelActiveNum == 2) SetPage(1);
        SetPageSelection(currentPage_);
        fe::Show(nextButton, currentPage_ < pageCount_ - 1);
        fe::Show(prevButton, currentPage_ > 0);
        return;
    }
    const std::string mode = VGC::GameMode;
    int p = ChapterPage(mode);
    // Only pages of levels glide to the current level's page; the home screen's own pages (the
    // chapters, then the also-play tiles) open on the chapters.
    if (OnHome() && totalPages > 0) LerpToPage(p);
    if (fe::ActiveScene() == "ChapterSelect") p = 0;
    // Off the home screen the back arrow is shown even on page 0, where it can lead to the
    // previous chapter.
    fe::Show(prevButton, p > 0 || fe::ActiveScene() != "ChapterSelect");
    // On these pages the next arrow is turned on. PrevNextVisibility runs afterwards and hides it
    // again when Night is on its last page.
    if ((mode == "RoadSigns" && p == 1) || (mode == "Night" && p == 2) || (mode == "Weather" && p == 4) ||
        ((mode == "License" || mode == "ParkingGarage" || mode == "CarControl") && p == 3))
        fe::Show(nextButton, true);
    PrevNextVisibility(p);
}

void ScrollSnapRect::Update() {
    PageKeys();
    if (!lerp_) return;
    // Each frame covers a share of the remaining distance: a rate of 10 and a frame of 0.02 s give
    // 0.2, so 100 units left become 80. The cap at 1 keeps a long frame from overshooting the
    // page.
    float f = std::min(decelerationRate * km::Time::deltaTime(), 1.f);
    glm::vec2 p = ContentPosition();
    p += (lerpTo_ - p) * f;
    glm::vec2 d = lerpTo_ - p;
    // The limit is squared: closer than half a unit, the content snaps to its exact place. The
    // glide would otherwise only creep nearer, and leftover scroll speed is stopped so that it
    // cannot pull the page away.
    if (d.x * d.x + d.y * d.y < 0.25f) {
        p = lerpTo_;
        lerp_ = false;
        if (scroll_) scroll_->StopMovement();
    }
    SetContentPosition(p);
    SetPageSelection(GetNearestPage());
}

void ScrollSnapRect::OnBeginDrag(km::PointerEventData&) {
    // The finger takes over from a running glide. Clearing dragging_ makes the first OnDrag record
    // a fresh start time and position.
    lerp_ = false;
    dragging_ = false;
    if (fe::ActiveScene() == "ChapterSelect")
        if (auto* home = ChapterSelect::_inst.get()) {
            fe::Show(home->xpBar, false);
            fe::Show(home->alsoPlayCaption, false);
        }
}

void ScrollSnapRect::OnDrag(km::PointerEventData&) {
    if (!dragging_) {
        dragging_ = true;
        // Unscaled time keeps flick timing correct while the game's time scale is 0.
        timeStamp_ = km::Time::unscaledTime();
        startPosition_ = ContentPosition();
        return;
    }
    SetPageSelection(GetNearestPage());
}

void ScrollSnapRect::OnEndDrag(km::PointerEventData&) {
    glm::vec2 now = ContentPosition();
    // Positive means towards the next page on both axes: the content moves left in a horizontal
    // scroller and up in a vertical one.
    float d = horizontal_ ? startPosition_.x - now.x : now.y - startPosition_.y;
    int flick = FlickOf(d, float(km::Time::unscaledTime() - timeStamp_), fastSwipeThresholdTime, fastSwipeThresholdDistance, pageSize_);
    if (flick > 0) NextScreen();
    else if (flick < 0) PreviousScreen();
    else {
        // Too slow, too short or a full page long: the content settles on whichever page is
        // closest, which may be the one it started from.
        int page = GetNearestPage();
        LerpToPage(page);
        ShowHomeCaption(page);
        EndArrows();
        PrevNextVisibility(page);
    }
    dragging_ = false;
}

void ScrollSnapRect::NextScreen() {
    // A successful hand-over has already begun loading another scene, so the rest is skipped. When
    // no row fits, paging goes on and the clamp keeps the last page.
    if (totalPages == currentPage_ + 1 && RedirectToNextChapter()) return;
    LerpToPage(currentPage_ + 1);
    // This value is shared with the store, whose scroller reads it in Start to choose its opening
    // page.
    Store::storePanelActiveNum = 2;
    if (currentPage_ == 1 && OnHome() && !isStore) {
        fe::Show(nextButton, false);
        ShowHomeCaption(1);
        FrontendEvents::Log("screen_seen", {{"screen_type", "moregames_screen"}});
        FrontendEvents::Log("display_promotions", {{"action", "shown"}});
        FrontendEvents::Log("display_promotions", {{"campaign_type", "more_games"}});
    }
    // currentPage_ is already the new page here. Reaching the last one keeps the arrow, since the
    // next press can lead to another chapter.
    if (totalPages == currentPage_ + 1) fe::Show(nextButton, true);
    fe::Show(prevButton, true);
    fe::Show(AlsoPlayText, true);
    EndArrows();
    PrevNextVisibility(currentPage_);
}

void ScrollSnapRect::PreviousScreen() {
    if (currentPage_ == 0 && RedirectToPreviousChapter()) return;
    LerpToPage(currentPage_ - 1);
    Store::storePanelActiveNum = 1;
    if (currentPage_ == 0) {
        // Page 0 keeps its back arrow for the hand-over to the previous chapter; on the home
        // screen it is hidden again just below.
        fe::Show(prevButton, true);
        if (OnHome() && !isStore) {
            ShowHomeCaption(0);
            fe::Show(prevButton, false);
            FrontendEvents::Log("screen_seen", {{"screen_type", "chapter_select_screen"}});
        }
    }
    fe::Show(nextButton, true);
    fe::Show(AlsoPlayText, false);
    EndArrows();
    PrevNextVisibility(currentPage_);
}

// A scroller without a hand-over has nothing past its ends: no arrow points there.
void ScrollSnapRect::EndArrows() {
    // Where totalPages is set, the arrows at the ends are left to the callers and
    // PrevNextVisibility. With no pages there is no last index to compare with.
    if (totalPages > 0 || pageCount_ == 0) return;
    fe::Show(nextButton, currentPage_ < pageCount_ - 1);
    fe::Show(prevButton, currentPage_ > 0);
}

namespace {
// The first field is matched against the current game state; the other three describe the chapter
// to go to.
struct HandOver {
    GS from;
    const char* mode;
    GS state;
    const char* scene;
};
bool Hand(const HandOver& h) {
    // Mode and state are set before the load, because the new screen's scroller reads the mode in
    // Start and the next hand-over looks up the state.
    VGC::GameMode = std::string(h.mode);
    VGC::gameState = h.state;
    const ChapterRule* r = ChapterRules::Of(h.mode);
    // A chapter without a rule counts as open. The result only goes into the event; a locked
    // chapter's screen is loaded all the same.
    bool open = !r || r->flag->get() == 1;
    FrontendEvents::Log("select_chapter", {{"chapter_name", ChapterRules::AnalyticsName(h.mode)},
                                           {"chapter_state", open ? "unlocked" : "locked"},
                                           {"source", "home"}});
    km::SceneManager::LoadScene(h.scene);
    return true;
}
// Hands over by the row of the current screen state; false when no row has it.
template <size_t N>
bool Redirect(const HandOver (&table)[N]) {
    for (auto& h : table)
        if (VGC::gameState == h.from) return Hand(h);
    return false;
}
}  // namespace

bool ScrollSnapRect::RedirectToNextChapter() {
    // The order is License, ParkingGarage, CarControl, RoadSigns, Weather, Night. Night has no
    // row, so paging past its end returns false. A chapter added here needs its mirrored row in
    // the table below.
    static const HandOver next[] = {
        {GS::LEVEL_SELECT_LICENSE_TEST, "ParkingGarage", GS::LEVEL_SELECT_PARKING_GARAGE, "LevelSelectParkingGarage"},
        {GS::LEVEL_SELECT_PARKING_GARAGE, "CarControl", GS::LEVEL_SELECT_CAR_CONTROL, "LevelSelectCarControl"},
        {GS::LEVEL_SELECT_CAR_CONTROL, "RoadSigns", GS::LEVEL_SELECT_ROAD_SIGNS, "LevelSelectRoadSigns"},
        {GS::LEVEL_SELECT_ROAD_SIGNS, "Weather", GS::LEVEL_SELECT_WEATHER, "LevelSelectWeather"},
        {GS::LEVEL_SELECT_WEATHER, "Night", GS::LEVEL_SELECT_NIGHT, "LevelSelectNight"}};
    return Redirect(next);
}

bool ScrollSnapRect::RedirectToPreviousChapter() {
    // The same chain backwards; License has no row, so paging back from its first page stays
    // there.
    static const HandOver back[] = {
        {GS::LEVEL_SELECT_PARKING_GARAGE, "License", GS::LEVEL_SELECT_LICENSE_TEST, "LevelSelectLicenseTest"},
        {GS::LEVEL_SELECT_CAR_CONTROL, "ParkingGarage", GS::LEVEL_SELECT_PARKING_GARAGE, "LevelSelectParkingGarage"},
        {GS::LEVEL_SELECT_ROAD_SIGNS, "CarControl", GS::LEVEL_SELECT_CAR_CONTROL, "LevelSelectCarControl"},
        {GS::LEVEL_SELECT_WEATHER, "RoadSigns", GS::LEVEL_SELECT_ROAD_SIGNS, "LevelSelectRoadSigns"},
        {GS::LEVEL_SELECT_NIGHT, "Weather", GS::LEVEL_SELECT_WEATHER, "LevelSelectWeather"}};
    return Redirect(back);
}
