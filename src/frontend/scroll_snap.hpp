#pragma once
// A scroll view of full-size pages: a drag flicks to the neighbouring page or settles on the
// nearest, the content glides to the chosen page, previous and next buttons page by one and dots
// mark the current page. At its ends an older level list hands over to the neighbouring
// chapter's level-selection screen.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/event_system.hpp"

namespace km {
class Object;
class Image;
class ScrollRect;
class RectTransform;
}  // namespace km

class ScrollSnapRect : public km::Component, public km::IBeginDragHandler, public km::IEndDragHandler, public km::IDragHandler {
public:
    static inline km::Ref<ScrollSnapRect> inst;

    int startingPage = 0;
    float fastSwipeThresholdTime = 0.3f;    // s
    int fastSwipeThresholdDistance = 100;   // canvas units
    float decelerationRate = 10;
    km::Ref<km::Object> prevButton, nextButton;
    std::string unselectedPage, selectedPage;   // dot pictures
    km::Ref<km::RectTransform> pageSelectionIcons;
    int totalPages = 0;
    km::Ref<km::Object> AlsoPlayText;
    bool isStore = false;

    // What a drag of `distance` canvas units (positive: forward) over `seconds` does: +1 next
    // page, -1 previous, 0 settle on the nearest page.
    static int FlickOf(float distance, float seconds, float thresholdTime, int thresholdDistance, float pageSize);
    // The page of a chapter's current level (pages of ten levels).
    static int ChapterPage(const std::string& mode);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnBeginDrag(km::PointerEventData& e) override;
    void OnDrag(km::PointerEventData& e) override;
    void OnEndDrag(km::PointerEventData& e) override;

    void NextScreen();
    void PreviousScreen();
    void SetPage(int i);
    void LerpToPage(int i);
    int GetNearestPage() const;
    int currentPage() const { return currentPage_; }
    bool RedirectToNextChapter();
    bool RedirectToPreviousChapter();

    // The scroller that answers the page keys: the one shown last (an overlay's over the screen's).
    static ScrollSnapRect* Topmost();

private:
    void SetPagePositions();
    void PageKeys();
    // The page holding the selected control, or -1 when the selection is not on a page.
    int PageOfSelection() const;
    void ShowHomeCaption(int page);
    void EndArrows();
    void InitPageSelection();
    void SetPageSelection(int i);
    void PrevNextVisibility(int i);
    glm::vec2 ContentPosition() const;
    void SetContentPosition(glm::vec2 p);
    km::ScrollRect* scroll_ = nullptr;
    km::RectTransform* container_ = nullptr;
    bool horizontal_ = true;
    int pageCount_ = 0, currentPage_ = 0;
    float pageSize_ = 0;
    std::vector<glm::vec2> pagePositions_;
    bool lerp_ = false, dragging_ = false, showPageSelection_ = false;
    glm::vec2 lerpTo_{0.f}, startPosition_{0.f};
    double timeStamp_ = 0;
    int previousPageSelectionIndex_ = -1;
    km::Ref<km::Object> lastSelected_;
    bool selectionSeen_ = false;
};
