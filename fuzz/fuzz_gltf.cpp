// The glTF reader that car packs go through (binary .glb or JSON .gltf), with the limits the pack
// loader gives it. External buffers and images resolve inside an empty folder of its own.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/render/gltf.hpp"

namespace {
const std::filesystem::path& EmptyFolder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "km-fuzz-gltf";
        std::filesystem::create_directories(d);
        km::Log::quietStderr = true;
        return d;
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    km::GltfLimits limits;
    limits.maxFileBytes = 4u << 20;
    limits.maxBufferBytes = 4u << 20;
    (void)km::ParseGltf(std::string_view(reinterpret_cast<const char*>(data), size), EmptyFolder(), "fuzz", limits);
    return 0;
}
