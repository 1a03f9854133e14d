/*
 * Turns GLSL text into linked GL programs. Load reads both stages from the shader folder and
 * replaces their include lines, then hands over to FromSource, which puts the version and the
 * defines in front, compiles and links. A failure at any step is logged and ends in nullptr, with
 * the GL objects made so far deleted. A finished program remembers the generation it was built
 * under, for its destructor, and each uniform location it has looked up.
 */
#include "engine/render/shader.hpp"

#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

namespace km {

namespace {

int64_t g_builds = 0;   // programs built, for ShaderProgram::builds

std::filesystem::path& Override() {
    static std::filesystem::path dir;
    return dir;
}

// The installed assets' shaders, else the source tree's (tests point the assets elsewhere).
std::filesystem::path Directory() {
    // A folder that was set wins without a check that it exists; setting an empty path brings the
    // search below back.
    if (!Override().empty()) return Override();
    std::error_code ec;
    auto installed = Paths::assets() / "shaders";
    // One known file stands for the whole folder, so an assets directory without it falls through
    // to the source tree. With ec a failed lookup counts as absent and does not throw.
    if (std::filesystem::exists(installed / "standard.frag", ec)) return installed;
    return std::filesystem::path(KM_SOURCE_ASSETS) / "shaders";
}

std::string Assemble(std::string_view body, const std::vector<std::string>& defines) {
    // GLSL wants #version ahead of all other code, so a body must not bring its own. A define is a
    // name with an optional value: "FOG 2" becomes "#define FOG 2".
    std::string src = "#version 330 core\n";
    for (auto& d : defines) src += "#define " + d + "\n";
    src += body;
    return src;
}

GLuint Compile(GLenum kind, const std::string& src, std::string_view label) {
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error(std::string("shader ") + std::string(label) + (kind == GL_VERTEX_SHADER ? ".vert" : ".frag") +
                   " does not compile: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Replaces `#include "file"` lines with that file from the shader folder (one level deep).
bool ResolveIncludes(std::string& text, std::string_view label) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a newline; it still gets one in the output.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        // Matches only at the start of a line and with a single space; an indented include goes
        // through to the compiler unchanged.
        if (line.rfind("#include \"", 0) == 0) {
            size_t close = line.find('"', 10);
            // The file name starts at 10, the length of the matched prefix: for #include
            // "fog.glsl" the closing quote is at 18, which leaves 8 characters. A missing closing
            // quote gives an empty name, refused below.
            std::string file(line.substr(10, close == std::string_view::npos ? 0 : close - 10));
            std::string body;
            if (file.empty() || file.find("..") != std::string::npos || !ReadFile(Directory() / file, body)) {
                Log::Error("shader " + std::string(label) + ": cannot include '" + file + "'");
                return false;
            }
            // Added without being scanned, since pos walks the original text: an include inside
            // this body is not replaced.
            out += body;
            out += '\n';
        } else {
            out.append(line);
            out += '\n';
        }
        pos = end + 1;
    }
    text = std::move(out);
    return true;
}

}  // namespace

void ShaderProgram::SetDirectory(std::filesystem::path dir) { Override() = std::move(dir); }
std::filesystem::path ShaderProgram::directory() { return Directory(); }
int64_t ShaderProgram::builds() { return g_builds; }

std::unique_ptr<ShaderProgram> ShaderProgram::Load(std::string_view name, const std::vector<std::string>& defines) {
    std::string vert, frag;
    auto base = Directory() / std::string(name);
    if (!ReadFile(base.string() + ".vert", vert) || !ReadFile(base.string() + ".frag", frag)) {
        Log::Error("shader source missing: " + base.string() + ".vert/.frag");
        return nullptr;
    }
    if (!ResolveIncludes(vert, name) || !ResolveIncludes(frag, name)) return nullptr;
    return FromSource(name, vert, frag, defines);
}

std::unique_ptr<ShaderProgram> ShaderProgram::FromSource(std::string_view label, std::string_view vert,
                                                         std::string_view frag,
                                                         const std::vector<std::string>& defines) {
    if (!gl::generation()) {
        Log::Error("shader " + std::string(label) + " built without a GL context");
        return nullptr;
    }
    ++g_builds;
    GLuint vs = Compile(GL_VERTEX_SHADER, Assemble(vert, defines), label);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, Assemble(frag, defines), label);
    // Both stages are compiled before either is checked, so one run logs the errors of both.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return nullptr;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // Attached shaders are only marked for deletion here; GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        Log::Error("shader " + std::string(label) + " does not link: " + log);
        glDeleteProgram(prog);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<ShaderProgram> p(new ShaderProgram());
    p->id_ = prog;
    p->gen_ = gl::generation();
    return p;
}

ShaderProgram::~ShaderProgram() {
    // A GL id means something only in the context that made it, so the deletion depends on the
    // generation stored at build time.
    if (id_ && gl::Alive(gen_)) glDeleteProgram(id_);
}

void ShaderProgram::Use() const { glUseProgram(id_); }

GLint ShaderProgram::Location(const char* name) const {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    GLint loc = glGetUniformLocation(id_, name);
    // A missing uniform is cached too, as -1, so it costs one driver query and not one per call.
    // Locations hold for as long as the program is not linked again, and it is linked once.
    locations_.emplace(name, loc);
    return loc;
}

// glUniform writes to the program in use, not to id_, so Use must come before any Set. A name the
// program lacks, or that the driver optimised away, is skipped.
void ShaderProgram::Set(const char* n, int v) const { if (GLint l = Location(n); l >= 0) glUniform1i(l, v); }
void ShaderProgram::Set(const char* n, float v) const { if (GLint l = Location(n); l >= 0) glUniform1f(l, v); }
void ShaderProgram::Set(const char* n, const glm::vec2& v) const { if (GLint l = Location(n); l >= 0) glUniform2fv(l, 1, glm::value_ptr(v)); }
void ShaderProgram::Set(const char* n, const glm::vec3& v) const { if (GLint l = Location(n); l >= 0) glUniform3fv(l, 1, glm::value_ptr(v)); }
void ShaderProgram::Set(const char* n, const glm::vec4& v) const { if (GLint l = Location(n); l >= 0) glUniform4fv(l, 1, glm::value_ptr(v)); }
// GL_FALSE means no transpose: glm stores matrices by column, as GL expects them.
void ShaderProgram::Set(const char* n, const glm::mat3& v) const { if (GLint l = Location(n); l >= 0) glUniformMatrix3fv(l, 1, GL_FALSE, glm::value_ptr(v)); }
void ShaderProgram::Set(const char* n, const glm::mat4& v) const { if (GLint l = Location(n); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(v)); }
void ShaderProgram::SetInts(const char* n, const int* v, int count) const { if (GLint l = Location(n); l >= 0) glUniform1iv(l, count, v); }

void ShaderProgram::BindBlock(const char* block, GLuint binding) const {
    // The binding is stored in the program named by id_, so unlike Set this works without Use.
    GLuint idx = glGetUniformBlockIndex(id_, block);
    if (idx != GL_INVALID_INDEX) glUniformBlockBinding(id_, idx, binding);
}

}  // namespace km
