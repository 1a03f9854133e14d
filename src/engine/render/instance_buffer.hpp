#pragma once
// Per-instance transforms for instanced draws: filled on the CPU, handed over once per pass with
// fresh storage (writing over storage that earlier draws of the frame still read makes a software
// rasteriser finish them first), and bound at attributes 3 to 6 from any instance on.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl.hpp"

namespace km {

class InstanceBuffer {
public:
    // Makes the buffer in the current context (handles of a lost context are forgotten).
    void Create();
    void Release();   // deletes the buffer; the context must be alive

    void Clear() { data_.clear(); }
    void Push(const glm::mat4& localToWorld);
    void Upload();
    // Points the bound mesh's vertex array at the instances from `first` on.
    void Bind(size_t first) const;

private:
    GLuint vbo_ = 0;
    size_t capacity_ = 0;   // bytes
    std::vector<float> data_;
};

}  // namespace km
