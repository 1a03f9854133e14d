#pragma once
// The older end-of-level panel that some level scenes carry in place of the level-end screen:
// a win or lose screen, a rating button after a win, a garage button, and a home action that
// returns to the start of the game with the garage added on top.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; class UiText; }

class LevelEnd : public km::Component {
public:
    // Every panel, shown or not: the level writes its lose texts into it while the panel is hidden.
    LevelEnd();
    ~LevelEnd() override;

    km::Ref<km::Object> winScreen, loseScreen, garage, rateus, share;
    std::vector<km::Ref<km::Object>> hideText;
    km::Ref<km::UiText> starCount;

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void GotoChapterSelect();
    void Home();
    void UpdateStars() {}
    // The rating button: the game's store page, as the end screens' rate-now.
    void RateUs();
    // Children 0, 1 and 3 of the lose screen (the third at 0.8 scale); English texts of the
    // game's own tables show in the player's language.
    void SetLoseTexts(const std::string& child0, const std::string& child1, const std::string& child3);
    // The scene's build index decides: above 40 a city level; 41 to 60 without the garage button.
    static bool IsCityLevel(int buildIndex) { return buildIndex > 40; }
    static bool HidesGarage(int buildIndex) { return buildIndex >= 41 && buildIndex <= 60; }
};
