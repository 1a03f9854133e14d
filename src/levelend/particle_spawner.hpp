#pragma once
// The end screens' celebration effects: confetti variants shown in turn, and a shower of falling
// coins whenever a reward pays coins. One kept spawner; the copies it makes belong to the scene
// that is active at the time, so they end with it.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"

namespace km { class Object; }

class ParticleSpawner : public km::Component {
public:
    static inline km::Ref<ParticleSpawner> instance;
    // The next confetti variant; carried over runs.
    static inline const Setting<int> _pindex{.key = "pindex"};

    std::vector<std::string> _particleSystems;   // confetti variant prefabs (assets paths)
    std::string bgCoinParticles;                 // falling-coins prefab
    km::Ref<km::Object> spawnedConfettiParticle;
    km::Ref<km::Object> spawnedCoinParticle;

    void Awake() override;
    void OnDestroy() override;

    void SpawnBGEffect();
    void SpawnCoinFallingBGEffect();

    // The spawner of this run, made on a kept object with the built-in effects when no scene
    // brought one.
    static ParticleSpawner& Instance();
};
