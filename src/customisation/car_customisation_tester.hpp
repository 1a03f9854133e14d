#pragma once
// A developer panel for trying the shown car's options (previews only, no prices, no unlocks);
// only a developer run puts it on screen.
#include "content/customisation_pricing.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class SegmentedControl; class Button; }

class CarCustomisationTester : public km::Component {
public:
    km::Ref<km::SegmentedControl> OptionControl;
    km::Ref<km::Button> ResetButton;
    int CurrentMode = 0;
    int currentColorNumber = 0;

    void Awake() override;
    void Update() override;
    void SetKind(CustomiseOptions kind);
    void Apply(int optionNumber);
    void ResetOptions(CustomiseOptions kind);
    void EnableFreeCam();
    void RevertBackCam();
    void PreviousCam();

private:
    float revertAt_ = -1.f;
};
