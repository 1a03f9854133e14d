#pragma once
// The local content server: serves a folder of remote documents on 127.0.0.1 so the game's whole
// online path (remote configuration, car and price documents, level reward documents, car packs)
// runs for real on one machine. The command-line tool and the tests use this same class; tests
// switch its behaviours while it runs to make the server dead, slow, failing or malformed.
//
// Only loopback is ever bound. Request paths are resolved strictly inside the served folder.
// In JSON documents the text ${CONTENT_SERVER} is replaced by the server's base URL
// ("http://127.0.0.1:<port>"), so a served remote configuration can point at the level documents
// and packs of the same server whatever port it got.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace km::test {

// Request bodies larger than this are refused (413) and never recorded, chunked ones as soon as
// they pass it.
constexpr size_t kMaxRequestBody = 4 * 1024 * 1024;
// The request history keeps the latest requests within both bounds; older ones are dropped.
constexpr size_t kMaxRecordedRequests = 10000;
constexpr size_t kMaxRecordedBytes = 64 * 1024 * 1024;

struct ContentServerOptions {
    std::string root;       // folder served; empty serves only documents added with Put
    int port = 0;           // 0 picks a free port
    int delayMs = 0;        // wait before every answer
    int failWith = 0;       // answer every request with this HTTP status (0: off)
    bool malformed = false; // cut every document in half, so none parses
    bool tls = false;       // https with a fresh self-signed certificate (tests of certificate checks)
    bool logRequests = false;  // one stderr line per request, control characters escaped
    size_t maxRecorded = kMaxRecordedRequests;     // requests kept in the history
    size_t maxRecordedBytes = kMaxRecordedBytes;   // their bodies, headers and fields together
};

struct ContentServerRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names as sent
    std::multimap<std::string, std::string> fields;  // form fields, urlencoded or multipart
    std::map<std::string, std::string> fileNames;    // multipart field name -> file name
};

class ContentServer {
public:
    explicit ContentServer(ContentServerOptions options = {});
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds 127.0.0.1 and serves on background threads. False when the port cannot be bound.
    bool Start();
    void Stop();
    bool running() const;
    int port() const;
    // "http://127.0.0.1:<port>" + path ("https://" when tls).
    std::string Url(std::string_view path = "/") const;

    // Behaviours; each may be switched while the server runs.
    void SetDelay(int ms);   // a new delay also lets the answers held by the old one go
    // A delay that holds every answer until the delay is set anew or the server stops: a
    // client's time-out then always fires first, however slow the machine.
    static constexpr int kHold = 0x7fffffff;
    void SetFailWith(int status);  // 0 turns it off; 429 answers carry "Retry-After: 60"
    void SetMalformed(bool on);
    // Dead: the port stops listening, so connections are refused. Switching back listens again on
    // the same port (false if it was taken meanwhile).
    bool SetDead(bool dead);

    // Documents served from memory ahead of the folder. `chunked` sends without a length.
    void Put(std::string path, std::string body, std::string contentType = "application/json",
             bool chunked = false);
    void Remove(const std::string& path);
    void Redirect(std::string from, std::string to, int status = 302);

    std::vector<ContentServerRequest> Requests() const;
    int RequestCount(std::string_view path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Resolves a request path inside `root`. Empty when the path leaves the folder (a ".." segment,
// a backslash, a NUL, a symbolic link pointing outside) or names no regular file.
std::string ResolveInside(const std::string& root, std::string_view requestPath);

}  // namespace km::test
