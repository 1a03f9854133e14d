/*
 * Reads the render surface back and encodes it as a four-channel PNG; SaveScreenshot ends in
 * WritePng, which does the size check and the logging.
 */
#include "engine/render/screenshot.hpp"

#include <stb_image_write.h>

#include "engine/core/log.hpp"
#include "engine/render/render_device.hpp"

namespace km {

bool WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Widened to size_t before multiplying, so a large image does not overflow int; a buffer
    // longer than needed passes.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) {
        Log::Error("screenshot: no pixels to write to " + path.string());
        return false;
    }
    // ec keeps a failed folder creation from throwing; the write below then reports it.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        Log::Error("screenshot: cannot write " + path.string());
        return false;
    }
    return true;
}

bool SaveScreenshot(RenderDevice& device, const std::filesystem::path& path) {
    device.MakeCurrent();
    std::vector<uint8_t> px = device.ReadPixels();
    // The surface's alpha is whatever blending left there; a screenshot is opaque.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return WritePng(path, device.width(), device.height(), px);
}

}  // namespace km
