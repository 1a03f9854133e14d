/*
 * Gathers model matrices as a flat run of floats and feeds them to the vertex shader as four
 * columns that step once per instance, in the order Create, Push, Upload, Bind, since Bind points
 * at what the last Upload stored.
 */
#include "engine/render/instance_buffer.hpp"

#include <algorithm>

namespace km {

namespace {
constexpr int kInstanceFloats = 16;   // the model matrix
}

void InstanceBuffer::Create() {
    glGenBuffers(1, &vbo_);
    capacity_ = 0;
}

void InstanceBuffer::Release() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    vbo_ = 0;
    capacity_ = 0;
}

void InstanceBuffer::Push(const glm::mat4& localToWorld) {
    const float* m = &localToWorld[0][0];
    data_.insert(data_.end(), m, m + kInstanceFloats);
}

void InstanceBuffer::Upload() {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    size_t bytes = data_.size() * sizeof(float);
    // Growing at least doubles the storage: with 640 bytes held, a need of 704 allocates 1280.
    if (bytes > capacity_) {
        capacity_ = std::max(bytes, capacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, capacity_, nullptr, GL_STREAM_DRAW);
    } else {
        glBufferData(GL_ARRAY_BUFFER, capacity_, nullptr, GL_STREAM_DRAW);   // orphan last pass's
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data_.data());
}

void InstanceBuffer::Bind(size_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = kInstanceFloats * sizeof(float);
    // The stride is 64 bytes, so first = 3 starts at byte 192 and its column 2 at byte 224.
    const uintptr_t base = first * stride;
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + c * 4 * sizeof(float)));
        glVertexAttribDivisor(3 + c, 1);
    }
}

}  // namespace km
