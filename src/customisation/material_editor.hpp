#pragma once
// Gives a projector of its scene its material when the scene starts (the garage's floor light).
#include <memory>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Material;
class Projector;
}  // namespace km

class MaterialEditor : public km::Component {
public:
    std::shared_ptr<km::Material> material;
    km::Ref<km::Projector> myProjector;

    void Start() override;
};
