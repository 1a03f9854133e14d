#pragma once
// The win animation of the level-end screen: the caption by stars is typed in, the stars pop in
// one after another, the level's coins run up, the left panel with the coin multiplier slides
// in, the right panel follows, the bottom buttons rise last, and then the screen is told the
// animation has ended. With three stars the chain takes 5.125 s.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include <glm/glm.hpp>

namespace km { class RectTransform; class UiText; class CanvasGroup; class Object; class Graphic; }

class LevelEndAnimationManager : public km::Component {
public:
    static constexpr float d = 0.375f;   ///< s: the step time of the chain

    km::Ref<km::RectTransform> _leftPanel, _rightPanel, _header2X3X, _labelMessageRect, _videoButtonRect, _glowLine,
        _bottomButtons;
    std::vector<km::Ref<km::RectTransform>> _stars, _masks;
    km::Ref<km::UiText> _labelWellDone, _labelCoinsValue, _labelMultipliedCoins;
    km::Ref<km::Object> _coinImage, _coinImageRightPanel;
    km::Ref<km::CanvasGroup> _videoButtonCanvasGroup;
    glm::vec2 _glowLineEndPos{0.f};
    glm::vec2 _finalPositionLeftPanel{0.f}, _finalPositionRightPanel{0.f}, _finalPositionMessageLabel{0.f};
    float _animStartTime = 0;
    bool ended = false;   ///< the chain reached its end (the screen was told)

    void Awake() override;
    void StartAnimation();
    // The caption by stars again in the language in force, once it has been typed in.
    void RefreshCaption();
    // A lost level's panels as the scene places them, with the coin labels filled at once.
    void ShowWithoutAnimation();
    static constexpr float kMaskOpenHeight = 400.f;   ///< canvas units a mask opens to
    // When one side panel has nothing to offer (it is hidden), the middle one and the other close
    // up to stand centred as a pair instead of leaving a third of the screen empty.
    void CloseUpPanels(km::RectTransform* middle);
    static std::string GetInterimCaptionText(int starCount);
    std::string GetInterimCaptionText() const;
    static float MultipliedCoins(int multiplier);

private:
    void Step2();
    void Step3();
    void Step4();
    void Step5();
    void Step6();
};
