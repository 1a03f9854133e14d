/*
 * Spawns the end screens' confetti and coin effects from prefab paths. Callers go through
 * Instance, which makes a spawner if none is registered; Awake then claims the shared reference
 * and fills in the built-in paths wherever the scene gave none. The confetti position is a stored
 * setting, so the rotation continues in the next run.
 */
#include "levelend/particle_spawner.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"

KM_COMPONENT(ParticleSpawner) {
    t.Field("_particleSystems", &ParticleSpawner::_particleSystems);
    t.Field("bgCoinParticles", &ParticleSpawner::bgCoinParticles);
    t.Method("SpawnBGEffect", &ParticleSpawner::SpawnBGEffect);
    t.Method("SpawnCoinFallingBGEffect", &ParticleSpawner::SpawnCoinFallingBGEffect);
}

namespace {
const std::vector<std::string> kBuiltInConfetti = {"prefabs/levelend/ConfettiBurst.prefab.json",
                                                   "prefabs/levelend/ConfettiRain.prefab.json",
                                                   "prefabs/levelend/ConfettiStars.prefab.json"};
constexpr const char* kBuiltInCoins = "prefabs/levelend/CoinShower.prefab.json";
}  // namespace

void ParticleSpawner::Awake() {
    // A second spawner stops here and keeps its lists as they were, so callers should use
    // Instance.
    if (!km::ClaimSingleton(this, instance)) return;
    if (_particleSystems.empty()) _particleSystems = kBuiltInConfetti;
    if (bgCoinParticles.empty()) bgCoinParticles = kBuiltInCoins;
}

void ParticleSpawner::OnDestroy() {
    // Only the registered spawner clears the reference; a duplicate being destroyed must not
    // unregister it.
    if (instance.get() == this) instance = nullptr;
}

ParticleSpawner& ParticleSpawner::Instance() {
    if (auto* s = instance.get()) return *s;
    auto* o = km::CreateObject("ParticleSpawner");
    return *o->AddComponent<ParticleSpawner>();
}

void ParticleSpawner::SpawnBGEffect() {
    if (_particleSystems.empty()) return;
    const int n = static_cast<int>(_particleSystems.size());
    // A stored index past the list (the list was shortened since) wraps instead of reading past it.
    int i = ((_pindex.get() % n) + n) % n;
    spawnedConfettiParticle = km::InstantiatePrefab(_particleSystems[i]);
    // With three variants, a stored 7 shows variant 1 and stores 2; a stored -1 shows variant 2
    // and stores 0.
    _pindex = (i + 1) % n;
    if (auto* o = spawnedConfettiParticle.get()) o->SetActive(true);
}

void ParticleSpawner::SpawnCoinFallingBGEffect() {
    spawnedCoinParticle = km::InstantiatePrefab(bgCoinParticles);
    if (auto* o = spawnedCoinParticle.get()) o->SetActive(true);
}
