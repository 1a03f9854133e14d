#pragma once
// Small components around the garage: the menus' garage buttons with a car picture and the
// new-car badge, the customisation badges that show until a feature was opened three times, and
// the garage's back button.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/vrel_game_constants.hpp"

namespace km { class Object; class Image; class Button; }

class GarageButtons : public km::Component {
public:
    std::vector<std::string> cars;
    km::Ref<km::Image> carImage;
    km::Ref<km::Object> SpawnerBlip;
    std::string NewCarSprite;
    void Start() override;
    void OnEnable() override;
    void HideBlips();
    // The picture of resource n ("1" .. "5", or more for the simpler button).
    static std::string GetSpriteFromResources(const std::string& name);

private:
    bool started_ = false;
    void Badge();
};

class GarageButton : public km::Component {
public:
    km::Ref<km::Image> _carImage;
    void Start() override;
};

class GarageBlipCustomisation : public km::Component {
public:
    using GarageBlipType = VrelGameConstants::GarageBlipType;
    GarageBlipType garageBlipType = GarageBlipType::ColorFinish;
    int blipType = 1;   // the kind as its number, for scene files
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void ShowGOIfPossible(GarageBlipType kind);
};

class BackButton : public km::Component {
public:
    km::Ref<km::Button> _button;
    void Start() override;
};

class BackButtonFunction : public km::Component {};
class GarageBackButtonFunction : public BackButtonFunction {};
