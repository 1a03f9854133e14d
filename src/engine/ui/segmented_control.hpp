#pragma once
// A row of segments of which one is chosen: each segment is a button (by default the buttons
// among this element's children, in order); the chosen one's background takes the selected
// colour and the others the normal colour.
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/ui/selectable.hpp"

namespace km {

class SegmentedControl : public Component {
public:
    std::vector<Ref<Button>> segments;
    int selectedSegmentIndex = 0;   // -1: none
    Color segmentColor = Color::White();
    Color selectedSegmentColor{0.2f, 0.5f, 1.f, 1.f};
    UiEvent<int> onValueChanged;

    void SetSelectedSegmentIndex(int i) { Set(i, true); }
    void SetSelectedSegmentIndexWithoutNotify(int i) { Set(i, false); }
    int segmentCount() const { return static_cast<int>(segments.size()); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(int i, bool notify);
    void ShowSelection();
    std::vector<std::pair<Ref<Button>, int>> tokens_;
};

}  // namespace km
