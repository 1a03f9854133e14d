#pragma once
// A walker's footsteps: a step sounds for every stride its object covers on the ground, softly
// placed where the walker is, so people are heard crossing nearby and not from across the town.
#include <glm/vec3.hpp>

#include "engine/core/component.hpp"

namespace km { class AudioSource; }

class Footsteps : public km::Component {
public:
    float stride = 0.75f;   ///< m walked between two steps
    float volume = 0.55f;   // 0..1 at the walker's feet

    void Start() override;
    void Update() override;

private:
    km::AudioSource* source_ = nullptr;
    glm::vec3 last_{0.f};
    float walked_ = 0.f;    ///< m since the last step
    unsigned step_ = 0;
};
