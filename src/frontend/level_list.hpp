#pragma once
// A chapter's level list on the home screen: a horizontal row of level buttons that show their
// stars and locks, pulse a highlight on the chapter's current level and start their level; each
// time the list is shown it scrolls the current level's button to a fixed place.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Object;
class Image;
class UiText;
class ScrollRect;
class RectTransform;
}  // namespace km

class LevelStatus : public km::Component {
public:
    int stars = 0;
    km::Ref<km::UiText> lblNum;
    std::vector<km::Ref<km::Image>> star;   // three slots
    km::Ref<km::Object> LockImg;
    std::string StarON, StarOff;            // pictures
    km::Ref<km::Image> bgShiner;
    int CurrentLevelNumber = 0;

    // The digits after the leading letters and underscores of a name ("Level12" gives "12");
    // none for a name without them or a number beyond 16 bits.
    static std::optional<std::string> DigitsOf(std::string_view name);

    void OnEnable() override;
    void Update() override;
    void StartLevel();
    void Unlock();
    void Lock();

private:
    bool UnlockedInChapter() const;
    std::string chapter_;
    bool pulsing_ = false;
    float pulseClock_ = 0;
};

class LevelSelectPanel : public km::Component {
public:
    static inline bool _IsScrolledBeyond = false;
    static constexpr float OFFSET = 610.f;   // canvas units from the list's left edge
    static constexpr float kSpacing = 18.f;  // canvas units between two level buttons

    std::string _mode;
    std::vector<km::Ref<LevelStatus>> _levelButtons;
    km::Ref<km::ScrollRect> scrollRect;
    km::Ref<km::RectTransform> contentPanel;
    // Made into one button per level of the chapter when the list has none set on the scene.
    km::Ref<km::Object> levelButtonTemplate;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    km::Routine SnapTo(int lastUnlockedLevel);
    // The level whose button the list scrolls to.
    int CurrentLevel() const;

private:
    void BuildButtons();
};

class AnimatedLevels : public km::Component {
public:
    std::array<km::Ref<km::Object>, 10> levels;
    void OnEnable() override;
    km::Routine ActivateLevels();
};
