// km-content-server: serves a folder of remote documents on 127.0.0.1 until interrupted.
// Prints the base URL on the first line of stdout so scripts can pick up a free port.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content-server/content_server.hpp"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: km-content-server [--root DIR] [--port N] [--delay-ms N] [--fail-with CODE]\n"
                 "                         [--malformed] [--quiet]\n"
                 "  --root DIR        folder to serve (default: the source tree's assets/remote)\n"
                 "  --port N          port on 127.0.0.1; 0 picks a free one (default 0)\n"
                 "  --delay-ms N      wait N ms before every answer\n"
                 "  --fail-with CODE  answer every request with HTTP status CODE\n"
                 "  --malformed       serve every document cut in half\n"
                 "  --quiet           no per-request lines on stderr\n");
}

// The range is checked on the long before it is narrowed, so "99999999999" fails instead of
// wrapping into range. strtol has to stop at the terminator, which refuses "80x". *out keeps its
// old value on failure.
bool ParseInt(const char* s, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!end || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    km::test::ContentServerOptions opt;
    opt.root = KM_REMOTE_ASSETS_DIR;
    opt.logRequests = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i onto the option's value, so it may run only once the option's name has matched.
        // With no argument left it gives null and leaves i alone.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // A missing or out-of-range value makes its condition false, and no later name matches
        // either, so it ends in the bad-argument branch: "--port 70000" is reported as '--port'.
        // The number branches are empty because ParseInt has already stored the result.
        if (a == "--root" && (v = value())) {
            opt.root = v;
        } else if (a == "--port" && (v = value()) && ParseInt(v, 0, 65535, &opt.port)) {
        } else if (a == "--delay-ms" && (v = value()) && ParseInt(v, 0, 3600000, &opt.delayMs)) {
        } else if (a == "--fail-with" && (v = value()) && ParseInt(v, 100, 599, &opt.failWith)) {
        } else if (a == "--malformed") {
            opt.malformed = true;
        } else if (a == "--quiet") {
            opt.logRequests = false;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "km-content-server: bad argument '%s'\n", a.c_str());
            Usage();
            return 2;
        }
    }

    // Signals are taken by sigwait below, so block them before any server thread starts.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // Threads started later inherit this mask, so neither signal can end the process through one
    // of them.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    km::test::ContentServer server(opt);
    if (!server.Start()) {
        std::fprintf(stderr, "km-content-server: cannot listen on 127.0.0.1:%d\n", opt.port);
        return 1;
    }
    std::printf("%s\n", server.Url("/").c_str());
    // Into a pipe stdout is fully buffered, and the process is about to sleep in sigwait: without
    // the flush a waiting script would not see the URL.
    std::fflush(stdout);
    std::fprintf(stderr, "km-content-server: serving %s\n", opt.root.c_str());

    int sig = 0;
    sigwait(&sigs, &sig);
    server.Stop();
    return 0;
}
