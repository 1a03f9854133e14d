#pragma once
// Two image components of the level's cameras: the compass arrow kept out of the fog and image
// effects, and a window material fed live by an exterior camera.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/render/material.hpp"
#include "engine/render/texture.hpp"

namespace km { class Camera; class MeshRenderer; struct RenderTarget; }

class PostEffectMask2 : public km::Component {
public:
    std::vector<km::Ref<km::MeshRenderer>> maskObjects;   // the mesh of "Compass_Arrow" below the camera
    bool invert = false;
    km::Ref<km::Camera> m_camera;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    ~PostEffectMask2() override { OnDisable(); }

private:
    void FindMask();
    void AfterCamera(km::Camera& cam, const km::RenderTarget& target);
    int token_ = 0;
};

class RenderTextureCreator : public km::Component {
public:
    km::Ref<km::Camera> exteriorCamera;
    std::shared_ptr<km::Material> windowMat;   // in files: the first material of `window`
    km::Ref<km::MeshRenderer> window;
    std::shared_ptr<km::RenderTexture> exteriorRT;
    void Awake() override;
};
