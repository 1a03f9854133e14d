#pragma once
// Fixtures that move when the player's car passes: boom gates, swinging gates, the licence
// test's barricades, the railway crossing, and the level boundary the chase camera treats as a
// wall. SpeedCollider and TrafficContrll are markers the scenes place.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"

namespace km { class Animator; class Object; }

class GatePassScript : public km::Component {
public:
    km::Ref<km::Object> exitpass;
    bool autoOpen = false;
    bool isEntryStopper = false;
    static inline km::Event<> gateOpenEvent;

    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
};

class GateOpenClose : public km::Component {
public:
    bool isEntry = false;
    km::Ref<km::Animator> myAnimator;
    void Start() override;
    void OnDisable() override;
    void OpenGate();
private:
    int token_ = 0;
};

class Gateentry : public km::Component {
public:
    bool atStartOpen = false;
    bool isRight = false;
    km::Ref<km::Animator> gateanim;
    void Start() override;
    void toggleGate();
};

class ToggleGates : public km::Component {
public:
    std::vector<km::Ref<Gateentry>> gates;
    void OnTriggerEnter(km::Collider& other) override;
};

class Barricades : public km::Component {
public:
    std::vector<km::Ref<km::Animator>> barricadeSet1, barricadeSet2;
    static inline km::Ref<Barricades> instance;
    void Awake() override;
    void OpenCloseBarricades();
};

class Train_Trigger : public km::Component {
public:
    km::Ref<km::Object> trainObject;
    std::vector<km::Ref<km::Animator>> allTrainAnimators;
    void OnTriggerEnter(km::Collider& other) override;
    void ToggleTrain(bool isOn);
};

class WorldColliderManager : public km::Component {
public:
    km::Ref<km::Object> worldColliderObject;
    bool isInternal = false;
    bool isExternal = false;
    void Start() override;
    void OnTriggerExit(km::Collider& other) override;
    void RemoveTag();
    // The levels whose boundary starts untagged.
    static bool StartsUntagged(const std::string& mode, int level);
};

class SpeedCollider : public km::Component {
public:
    km::Ref<km::Object> SpeedColliders;
};
class TrafficContrll : public km::Component {};
