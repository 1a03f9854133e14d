#pragma once
// Runs the physics world in the engine's fixed step and bridges it to the components: each step
// it pushes settings and moved transforms into the world, steps it, writes the bodies' poses back
// to their transforms and delivers the contact and trigger callbacks.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/transform_watch.hpp"
#include "engine/physics/physics_world.hpp"

namespace km {

class Collider;
class Rigidbody;
class WheelCollider;

class PhysicsSystem : public EngineSystem {
public:
    // The one system, created and added to the engine on first use.
    static PhysicsSystem& Get();

    PhysicsWorld& world() { return *world_; }

    void OnFixedStep(float dt) override;
    void OnFrameUpdate() override;
    // Before the game's other systems, so they see this step's poses.
    int order() const override { return -100; }

    // Component registration (from their OnEnable / OnDisable).
    void Add(Rigidbody* rb);
    void Remove(Rigidbody* rb);
    void Add(Collider* c);
    void Remove(Collider* c);
    void Add(WheelCollider* w);
    void Remove(WheelCollider* w);
    // A registered collider's settings changed (from its setters): the next sync visits it.
    void SettingsChanged(const Collider* c);

    // Pushes every setting and moved transform into the world now (the step does it too).
    void Sync();
    // A fresh world with default gravity and layer matrix; components still registered lose
    // their handles. For tests, between runs.
    void ResetWorld();

private:
    PhysicsSystem();

    // Entries in registration order, found by component in constant time.
    template <class E, class K>
    struct List {
        std::vector<E> items;
        std::unordered_map<const K*, size_t> index;
        E* Find(const K* k) {
            auto it = index.find(k);
            return it == index.end() ? nullptr : &items[it->second];
        }
        void Add(E e, const K* k) {
            index[k] = items.size();
            items.push_back(e);
        }
        void Erase(const K* k);
        void Clear() {
            items.clear();
            index.clear();
        }
    };
    // What an entry last saw of a transform below a body. The transform's pose in the body's
    // frame changes only when it or something between it and the body moves (a move of the body
    // or above it bumps both versions alike), or when the body's scale changes.
    struct Follow {
        uint64_t version = 0, bodyVersion = 0;
        glm::vec3 bodyScale{1.f};
        bool Unchanged(const Transform& t, const Rigidbody* body) const;
        void Mark(const Transform& t, const Rigidbody* body);
        // After Unchanged said yes: the scale compared equal, so only the versions move on.
        void Carry(const Transform& t, const Rigidbody* body);
    };
    struct BodyEntry {
        Rigidbody* key;
        uint64_t version = 0;   // transform version we last wrote or read
    };
    struct ColliderEntry {
        Collider* key;
        const Transform* transform;   // the collider's own, for as long as it is registered
        Rigidbody* body = nullptr;
        Follow seen;
        glm::vec3 scale{1.f};
        uint64_t settings = 0;   // the collider's settings version the world last took
    };
    struct WheelEntry {
        WheelCollider* key;
        Rigidbody* body = nullptr;
        Follow seen;
        bool warned = false;
    };

    void SyncBodies();
    // The colliders whose transform or settings changed since the last sync, in list order;
    // every collider when some object's layer changed.
    void SyncColliders();
    // force: look for the body again even though the transform did not move.
    void SyncCollider(ColliderEntry& e, bool force = false);
    // warn: say so when the wheel has no body. A wheel losing its body with its whole object
    // (destroyed together) must not; one still without a body at the next step is told then.
    void SyncWheel(WheelEntry& e, bool force = false, bool warn = true);
    // A body came or went: the colliders and wheels below it find their body again.
    void Reattach(Object* root, bool warn = true);
    void WriteBack();
    // removed: a collider already gone from the world whose exits these are, and its body.
    void Deliver(const std::vector<PhysicsEvent>& events, Collider* removed, Rigidbody* removedBody);
    Rigidbody* ResolveBody(const Collider* c) const;
    // The physics callbacks some component of o answers, kept until the scene tree changes: most
    // objects a trigger meets (the road, the kerbs) have many components and none that listen.
    uint8_t CallbacksAnswered(const Object* o);
    void Recipients(Collider* c, Rigidbody* body, uint8_t callback, std::vector<Component*>& out);
    // Whether Recipients(c, body, callback) would find anyone.
    bool Heard(Collider* c, Rigidbody* body, uint8_t callback);

    std::unordered_map<const Object*, uint8_t> answered_;
    uint64_t answeredVersion_ = 0;
    std::unique_ptr<PhysicsWorld> world_;
    List<BodyEntry, Rigidbody> bodies_;
    List<ColliderEntry, Collider> colliders_;
    // Each collider's transform, in the slot of its entry in colliders_ (so its marks drain in
    // list order); a settings change marks the slot too.
    TransformWatch colliderMoves_;
    uint64_t layersSeen_ = 0;
    List<WheelEntry, WheelCollider> wheels_;
};

}  // namespace km
