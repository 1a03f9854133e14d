#pragma once
// Engine log: three levels and one switch. Lines go to stderr and to any sinks that tests attach.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static inline bool enabled = true;   // the boot component switches this off in release play
    static void Info(std::string_view msg) { Write(LogLevel::Info, msg); }
    static void Warning(std::string_view msg) { Write(LogLevel::Warning, msg); }
    static void Error(std::string_view msg) { Write(LogLevel::Error, msg); }
    static void Write(LogLevel level, std::string_view msg);

    using Sink = std::function<void(LogLevel, std::string_view)>;
    // Returns an id for RemoveSink. Sinks see lines even when stderr printing is quiet.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    static inline bool quietStderr = false;   // tests silence the console but keep sinks
};

// Collects log lines while alive; tests use it to check that a failure was reported.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    int Count(std::string_view needle, LogLevel minLevel = LogLevel::Info) const;
    bool Contains(std::string_view needle) const { return Count(needle) > 0; }
    void Clear() { lines_.clear(); levels_.clear(); }

private:
    int id_;
    std::vector<std::string> lines_;
    std::vector<LogLevel> levels_;
};

}  // namespace km
