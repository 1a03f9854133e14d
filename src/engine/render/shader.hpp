#pragma once
// GLSL programs built from the sources in assets/shaders, with uniform locations cached by name.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl.hpp"

namespace km {

class ShaderProgram {
public:
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles "<name>.vert" and "<name>.frag" with the given #define lines prepended.
    // nullptr (logged with the compiler's message) when a source is missing or does not build.
    static std::unique_ptr<ShaderProgram> Load(std::string_view name, const std::vector<std::string>& defines = {});
    static std::unique_ptr<ShaderProgram> FromSource(std::string_view label, std::string_view vert,
                                                     std::string_view frag,
                                                     const std::vector<std::string>& defines = {});

    void Use() const;
    GLuint id() const { return id_; }
    GLint Location(const char* name) const;   // -1 when the program has no such uniform
    void Set(const char* name, int v) const;
    void Set(const char* name, float v) const;
    void Set(const char* name, const glm::vec2& v) const;
    void Set(const char* name, const glm::vec3& v) const;
    void Set(const char* name, const glm::vec4& v) const;
    void Set(const char* name, const glm::mat3& v) const;
    void Set(const char* name, const glm::mat4& v) const;
    void SetInts(const char* name, const int* v, int count) const;
    // Binds a uniform block of the program to a binding point; ignored when absent.
    void BindBlock(const char* block, GLuint binding) const;

    // Programs built so far in this process (each compile and link, failed ones too): a frame
    // that builds one stalls while the driver compiles it.
    static int64_t builds();

    // Folder holding the shader sources: the assets' shaders folder unless set here.
    static void SetDirectory(std::filesystem::path dir);
    static std::filesystem::path directory();

private:
    ShaderProgram() = default;
    GLuint id_ = 0;
    uint32_t gen_ = 0;
    mutable std::unordered_map<std::string, GLint> locations_;
};

}  // namespace km
