#pragma once
// One offscreen device for the whole test program; tests skip when EGL is unavailable.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/render_device.hpp"
#include "engine/render/renderer.hpp"

namespace km::test {

inline RenderDevice* SharedDevice() {
    static std::unique_ptr<RenderDevice> dev = RenderDevice::CreateOffscreen(128, 128);
    return dev.get();
}

#define KM_REQUIRE_GL(dev)                                                                      \
    auto* dev = ::km::test::SharedDevice();                                                     \
    if (!dev) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine";          \
    dev->MakeCurrent();                                                                         \
    dev->Resize(128, 128)

// A camera at the origin looking along +Z.
inline CameraData ForwardCamera() {
    CameraData c;
    c.clearFlags = CameraClearFlags::SolidColor;
    c.backgroundColor = {0, 0, 0, 1};
    return c;
}

inline bool Near(const Color& a, const Color& b, float tol = 0.06f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

}  // namespace km::test
