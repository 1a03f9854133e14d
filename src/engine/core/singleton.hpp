#pragma once
// The persistent-manager convention: when a manager wakes, the first instance survives scene
// loads and becomes its class's static reference; a later duplicate destroys its own object at
// once and does nothing else. The reference reads as absent once the instance is destroyed.
//
//   void ScoreManager::Awake() {
//       if (!km::ClaimSingleton(this, instance)) return;
//       ...
//   }
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace km {

template <class T>
bool ClaimSingleton(T* self, Ref<T>& instance, bool survive = true) {
    if (instance && instance.get() != self) {
        DestroyImmediate(self->gameObject());
        return false;
    }
    instance = self;
    if (survive) DontDestroyOnLoad(self->gameObject());
    return true;
}

}  // namespace km
