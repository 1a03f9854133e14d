/*
 * Numbers the GL contexts and drains GL's error queue. Generations count upwards, so a handle from
 * an earlier context does not match a later one.
 */
#include "engine/render/gl.hpp"

#include <set>

#include "engine/core/log.hpp"

namespace km::gl {

namespace {
uint32_t g_generation = 0;
uint32_t g_nextGeneration = 1;
std::set<std::string> g_reportedSites;
}  // namespace

uint32_t generation() { return g_generation; }
void BeginGeneration() { g_generation = g_nextGeneration++; }
void EndGeneration() { g_generation = 0; }

bool CheckError(std::string_view where) {
    if (!g_generation) return false;
    bool any = false;
    // GL hands out one error per call, so read until none is left; a known site still returns
    // true, unlogged.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        any = true;
        std::string site(where);
        if (g_reportedSites.insert(site).second)
            Log::Error("GL error 0x" + [&] {
                char buf[16];
                snprintf(buf, sizeof buf, "%04X", e);
                return std::string(buf);
            }() + " at " + site);
    }
    return any;
}

}  // namespace km::gl
