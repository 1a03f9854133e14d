#pragma once
// A text label that shows the text of a key in the language in force, refreshed when it is
// shown and whenever the language changes while it is showing.
#include <string>

#include "engine/core/component.hpp"

namespace km {

class LocalizedText : public Component {
public:
    std::string key;

    void SetKey(std::string k);
    // Sets the label on this element to the key's text now.
    void Refresh();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    int token_ = 0;
};

}  // namespace km
