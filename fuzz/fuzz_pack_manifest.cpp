// The car-pack manifest from the content server: read whole or refused whole; what it accepts
// names only pack names and writes out to a manifest that reads back the same.
#include <cstdint>
#include <string_view>

#include "content/packs/pack_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (auto m = packs::ParseManifest(text, &why)) {
        for (const auto& p : m->packs) {
            if (!packs::IsPackName(p.name)) __builtin_trap();
            for (const auto& d : m->GetAllDependencies(p.name))
                if (!packs::IsPackName(d)) __builtin_trap();
        }
        auto again = packs::ParseManifest(packs::WriteManifest(*m));
        if (!again || again->packs.size() != m->packs.size()) __builtin_trap();
    }
    (void)packs::IsPackName(text.substr(0, 80));
    return 0;
}
