/*
 * Decides whether a link may leave the game and, if so, hands it to the desktop's browser. Open
 * asks IsAllowed, which takes the host from HttpsHost and compares it with the list that
 * allowedHosts reads from config/links.json on first use. A link that passes goes to the launcher,
 * or to SpawnXdgOpen when none is set, and is recorded in opened() once the start succeeded. Both
 * lists are function-local statics that callers share and can change through the returned
 * references.
 */
#include "engine/services/url_opener.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include <cerrno>

#include <nlohmann/json.hpp>

namespace km {
namespace {

bool LoadedHosts(std::vector<std::string>& hosts) {
    nlohmann::json doc;
    if (!Resources::Exists("config/links.json") || !Resources::LoadJson("config/links.json", doc)) return false;
    if (!doc.is_object() || !doc.contains("allowed_hosts") || !doc["allowed_hosts"].is_array()) return false;
    // Entries that are not strings are skipped without failing the load, so an empty array counts
    // as loaded and simply allows nothing.
    for (auto& h : doc["allowed_hosts"])
        if (h.is_string()) hosts.push_back(h.get<std::string>());
    return true;
}

// Starts `xdg-open URL` detached: the child forks again so the game never waits on the browser
// and leaves no zombie behind.
bool SpawnXdgOpen(const std::string& url) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            const char* argv[] = {"xdg-open", url.c_str(), nullptr};
            execvp("xdg-open", const_cast<char* const*>(argv));
            _exit(127);
        }
        // The parent sees only this status, so the result tells whether the second fork worked,
        // not what xdg-open did afterwards.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the short-lived first child has
    // been collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::string>& UrlOpener::allowedHosts() {
    static std::vector<std::string> hosts = [] {
        std::vector<std::string> h;
        if (!LoadedHosts(h)) Log::Warning("links: config/links.json is missing or unreadable; no link will open");
        return h;
    }();
    return hosts;
}

std::vector<std::string>& UrlOpener::opened() {
    static std::vector<std::string> list;
    return list;
}

std::string UrlOpener::HttpsHost(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme) return {};
    // The whole link is checked here, not just the host. The unsigned type keeps bytes from 0x80
    // up from turning negative and matching c <= 0x20.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\' || c == '"' || c == '\'' || c == '`') return {};
    std::string_view rest = url.substr(scheme.size());
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (authority.find('@') != std::string_view::npos) return {};
    // The port is dropped: "example.org:8443" gives "example.org", so one list entry covers every
    // port.
    std::string_view host = authority.substr(0, authority.find(':'));
    if (host.empty()) return {};
    std::string out;
    for (unsigned char c : host) {
        if (!(std::isalnum(c) || c == '-' || c == '.')) return {};
        out.push_back(static_cast<char>(std::tolower(c)));
    }
    return out;
}

bool UrlOpener::IsAllowed(std::string_view url) {
    std::string host = HttpsHost(url);
    if (host.empty()) return false;
    for (const std::string& allowed : allowedHosts()) {
        if (host == allowed) return true;
        if (host.size() > allowed.size() && host.ends_with(allowed) && host[host.size() - allowed.size() - 1] == '.')
            return true;
    }
    return false;
}

bool UrlOpener::Open(std::string_view url) {
    if (!IsAllowed(url)) {
        // The link itself may come from a document; log only its host.
        std::string host = HttpsHost(url);
        Log::Warning(host.empty() ? std::string("links: refused a link that is not a plain https address")
                                  : "links: refused a link to " + host + ", which is not an allowed host");
        return false;
    }
    std::string link(url);
    bool started = launcher ? launcher(link) : SpawnXdgOpen(link);
    if (!started) {
        Log::Warning("links: the browser (xdg-open) could not be started");
        return false;
    }
    opened().push_back(link);
    return true;
}

}  // namespace km
