#pragma once
// Opening a web page in the player's browser. Only https links to hosts on the allowed list are
// opened, by running `xdg-open` with the link as its one argument (fork and exec, no shell), so
// a link can never become a command. Anything else is refused with one log line.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class UrlOpener {
public:
    // The host of an https link ("example.org" of "https://example.org/a?b"); empty when the
    // text is not a plain https link (another scheme, user info, spaces or control characters).
    static std::string HttpsHost(std::string_view url);
    // True when the link is https and its host (or a parent domain of it) is allowed.
    static bool IsAllowed(std::string_view url);
    // Opens the link when allowed; false (and a log line) when refused or when the browser
    // could not be started.
    static bool Open(std::string_view url);

    // Hosts links may go to; the game's settings file fills it (assets/config/links.json).
    static std::vector<std::string>& allowedHosts();
    // Runs the browser with one argument; replaced in tests. Returns false when it failed to start.
    static inline std::function<bool(const std::string& url)> launcher;
    // The links opened in this run, in order (tests and the driver read them).
    static std::vector<std::string>& opened();
};

}  // namespace km
