/*
 * Appends each record to a local file as one line and, when a collector is set, posts the same
 * text there. The two halves of Append are independent: a failed write doesn't stop the post, and
 * a failed post doesn't touch the file. SetCollector has to accept an address before Append posts
 * anything. Trouble with the file is reported once per outbox until Reset clears the flag, while
 * each failed post gets its own warning.
 */
#include "services/service_outbox.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/net/http.hpp"

void ServiceOutbox::SetCollector(const std::string& url) {
    // Cleared before any check, so an empty or refused address also ends the use of an earlier
    // one.
    collector_.clear();
    if (url.empty()) return;
    std::string why;
    if (!km::Http::IsUrlAllowed(url, &why)) {
        km::Log::Warning(what_ + ": the collector address is refused (" + why + "); records stay local");
        return;
    }
    collector_ = url;
}

std::filesystem::path ServiceOutbox::file() const { return km::Paths::persistentData() / fileName_; }

void ServiceOutbox::Append(const std::string& line) {
    auto path = file();
    std::error_code ec;
    // For a file that doesn't exist yet file_size sets ec, so the first record skips this block.
    // The size is tested before the write: with the default limit of 1048576 bytes, a file of
    // 1048575 still takes the whole next line.
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size >= maxBytes) {
        auto older = path;
        older += ".1";
        std::filesystem::rename(path, older, ec);
        if (ec) {
            // The file stays full rather than grow: the record is posted but not kept.
            if (!warned_) km::Log::Warning(what_ + ": cannot set " + path.filename().string() + " aside (" + ec.message() + ")");
            warned_ = true;
            path.clear();
        }
    }
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
    bool ok = path.empty() || (f && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF);
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after
    // fwrite and fputc both succeeded.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok && !warned_) {
        warned_ = true;
        km::Log::Warning(what_ + ": cannot write " + path.filename().string() + "; records are not kept");
    }
    if (collector_.empty()) return;
    km::HttpRequest req;
    req.url = collector_;
    req.method = km::HttpMethod::Post;
    req.body = line;
    req.contentType = "application/json";
    req.totalTimeout = std::chrono::milliseconds(10000);
    // The callback holds its own copy of what_ and not `this`, so it doesn't depend on the outbox
    // still existing.
    km::Http::Send(std::move(req), [what = what_](const km::HttpResponse& r) {
        if (!r.ok())
            km::Log::Warning(what + ": the collector did not take a record (status " + std::to_string(r.status) + ")");
    });
}

std::string ServiceOutbox::TimeText(std::int64_t ms) {
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    // Room for any year an int holds, so no field is ever cut.
    char buf[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. For example, 1500 ms gives
    // second 1 and remainder 500, printed as "1970-01-01T00:00:01.500Z".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(((ms % 1000) + 1000) % 1000));
    return buf;
}

std::int64_t ServiceOutbox::Now(const std::function<std::int64_t()>& clock) {
    if (clock) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void ServiceOutbox::ReadSettings(std::string_view assetPath, nlohmann::json& out) {
    // Set first, so each early return below leaves the caller an empty object and nothing from
    // before the call.
    out = nlohmann::json::object();
    std::string text;
    auto path = km::Paths::Asset(assetPath);
    if (path.empty() || !km::ReadFile(path, text)) return;
    // With exceptions turned off, broken text yields a discarded value. It is no object either, so
    // one test covers bad syntax and a wrong top-level type.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        km::Log::Warning(std::string(assetPath) + " is not a JSON object; the built-in settings serve");
        return;
    }
    out = std::move(doc);
}
