#pragma once
// Components scenes attach to buttons and controls to describe their analytics event. They carry
// the event's data; their handlers send nothing.
#include <string>
#include <vector>

#include "platform/core/component.hpp"

struct EventParameters {
    std::string parameter;
    std::string value;
};

class FireMultipleAnalyticsEvent : public km::Component {
public:
    std::string EventLabel;
    std::vector<EventParameters> Parameters;
    bool FireOnStart = false;
    int fired = 0;   // how often the fire operation ran

    void Awake() override;
    void Start() override;
    void Fire();
};

class AnalyticsEventForButton : public km::Component {
public:
    int source = 0;   // the screen (chapter_select_screen 0 .. store_screen 8)
    std::string button_name;
    bool isSlider = false;
    bool isToggle = false;

    void Start() override;
    void OnTap() {}
    void OnValue(float) {}
    void OnToggle(bool) {}
};
