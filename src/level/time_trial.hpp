#pragma once
// Checkpoint routes (an arrow that turns toward the next numbered checkpoint) and time trials
// (a sequence of cars: each parked car hands the remaining time, plus its share, to the next,
// while the camera target glides over).
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km { class Object; class Transform; }

class Checkpointer : public km::Component {
public:
    std::vector<km::Ref<km::Object>> cp;
    glm::vec3 cpPosition{0.f};
    int lookAtIndex = 0;
    km::Ref<km::Object> arrow;

    void Start() override;
    void SetLast(int last);
    void PointAt();
};

class CheckpointCollision : public km::Component {
public:
    km::Ref<Checkpointer> cpr;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
};

class CarCameras;
class Tag : public km::Component {
public:
    km::Ref<CarCameras> cam;   // the main camera's chase camera (found when empty)
    km::Routine LerpToVehicle(km::Transform* to);
};

class TimeTrail : public km::Component {
public:
    std::vector<km::Ref<km::Object>> cars;
    std::vector<int> timers;   ///< s added when car i takes over
    km::Ref<Tag> tag;
    km::Ref<km::Object> carobj;

    void Start() override;
    void carchanging(int i);
    km::Routine carDisapear();
};
