#pragma once
// OpenGL access for the renderer: one include for the loader, and the bookkeeping that lets GPU
// objects outlive the context they were made in without calling into a dead context.
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace km::gl {

// Each context the device makes gets a new generation; 0 means no live context. A GPU handle
// remembers the generation it was made in and is only deleted (or used) while that one lives.
uint32_t generation();
void BeginGeneration();   // a new context became current
void EndGeneration();     // the context is about to be destroyed
inline bool Alive(uint32_t gen) { return gen != 0 && gen == generation(); }

// Logs GL errors raised since the last check, once per distinct site; true when there was one.
bool CheckError(std::string_view where);

}  // namespace km::gl
