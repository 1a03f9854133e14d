/*
 * Writes each log line to stderr and then hands it to the registered sinks, all under one mutex,
 * so lines from several threads come out whole and in the same order everywhere. LogCapture is
 * such a sink and lives in the list from its constructor to its destructor. Sinks run with the
 * mutex held and it is not recursive, so a sink must not log, add a sink or remove one.
 */
#include "engine/core/log.hpp"

#include <cstdio>
#include <map>
#include <mutex>

namespace km {
namespace {
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
std::map<int, Log::Sink>& Sinks() {
    static std::map<int, Log::Sink> s;
    return s;
}
int nextSinkId = 1;
}  // namespace

void Log::Write(LogLevel level, std::string_view msg) {
    if (!enabled) return;
    std::lock_guard lock(LogMutex());
    if (!quietStderr) {
        const char* tag = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
        std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(msg.size()), msg.data());
    }
    // A std::map keeps ids sorted and ids only count up, so sinks are called in the order they
    // were added.
    for (auto& [id, sink] : Sinks()) sink(level, msg);
}

int Log::AddSink(Sink sink) {
    std::lock_guard lock(LogMutex());
    int id = nextSinkId++;
    Sinks()[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) {
    std::lock_guard lock(LogMutex());
    Sinks().erase(id);
}

LogCapture::LogCapture() {
    // The sink captures this, which is why the class cannot be copied.
    id_ = Log::AddSink([this](LogLevel level, std::string_view msg) {
        lines_.emplace_back(msg);
        levels_.push_back(level);
    });
}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

int LogCapture::Count(std::string_view needle, LogLevel minLevel) const {
    int n = 0;
    // lines_ and levels_ grow together, so one index serves both.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (levels_[i] >= minLevel && lines_[i].find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace km
