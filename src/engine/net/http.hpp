#pragma once
// HTTP client on libcurl's multi interface. Nothing here blocks: requests are started at once and
// advanced by Http::Poll(), once per frame on the main thread (the client adds itself as an engine
// system on first use, so Engine::Tick polls it after the frame's LateUpdate). Every callback runs
// inside Poll, so game code never sees another thread. Call everything on the main thread.
//
// Failures are values: a request never throws; its HttpResponse carries an HttpError and a message.
// Only https is fetched, except plain http to loopback (the local content server and tests).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace km {

enum class HttpError {
    None,              // transfer finished with a 2xx status
    UrlNotAllowed,     // malformed URL, scheme other than https, or http to a non-loopback host
    InvalidRequest,    // bad header text, unreadable upload file
    CouldNotResolve,   // host name not found
    CouldNotConnect,   // refused or unreachable
    Timeout,           // connect or total time-out
    Tls,               // handshake or certificate check failed
    TooLarge,          // body beyond HttpRequest::maxBytes
    TooManyRedirects,  // more redirects than HttpRequest::maxRedirects
    HttpStatus,        // the server answered with a status outside 2xx (body is kept)
    FileWrite,         // download to file could not be written or moved into place
    Cancelled,         // HttpRequestHandle::Cancel (the callback is not called for this)
    Network,           // any other transfer failure
};
const char* ToString(HttpError e);

enum class HttpMethod { Get, Post };

// One part of a multipart/form-data body: a plain field, or a file when `filePath` is set.
struct HttpFormPart {
    std::string name;
    std::string value;        // field text, or the file's content when filePath is empty and fileName set
    std::string fileName;     // sent as the part's file name; empty for a plain field
    std::string filePath;     // read from disk when set
    std::string contentType;  // optional
};

struct HttpRequest {
    std::string url;
    HttpMethod method = HttpMethod::Get;
    // POST bodies: `form` is sent as application/x-www-form-urlencoded, `multipart` as
    // multipart/form-data (multipart wins if both are given). `body` sends raw bytes with
    // `contentType`.
    std::vector<std::pair<std::string, std::string>> form;
    std::vector<HttpFormPart> multipart;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;

    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds totalTimeout{30000};  // whole request, redirects included
    std::int64_t maxBytes = 16 * 1024 * 1024;       // body limit per response, bytes
    int maxRedirects = 5;

    // When set, the body goes to this file instead of memory: written to a new temporary file
    // beside it and renamed over the destination only after a complete 2xx answer, so a failed download leaves any
    // earlier file untouched.
    std::string destinationFile;
};

struct HttpResponse {
    HttpError error = HttpError::None;
    std::string message;   // readable reason when error != None
    long status = 0;       // final HTTP status, 0 when no answer came
    std::string body;      // empty for downloads to file
    std::string filePath;  // destination file when it was written
    std::string effectiveUrl;
    std::map<std::string, std::string> headers;  // final answer's headers, names in lower case

    bool ok() const { return error == HttpError::None; }
    std::string Header(std::string_view name) const;  // case-insensitive, "" when absent
};

struct HttpProgress {
    std::int64_t received = 0;  // bytes of the current answer so far
    std::int64_t total = -1;    // announced size, -1 when the server did not say
};

using HttpCallback = std::function<void(const HttpResponse&)>;
using HttpProgressCallback = std::function<void(const HttpProgress&)>;

namespace detail {
struct HttpRequestState;
}

// Shared view of one request. Dropping the handle does not stop the request.
class HttpRequestHandle {
public:
    HttpRequestHandle() = default;
    explicit HttpRequestHandle(std::shared_ptr<detail::HttpRequestState> s) : state_(std::move(s)) {}

    // Stops the transfer at once, removes any partial file and drops the pending callback.
    // Afterwards isDone() is true and result().error is Cancelled. No effect once done.
    void Cancel();
    bool isDone() const;
    bool valid() const { return state_ != nullptr; }
    HttpProgress progress() const;
    // The response; meaningful once isDone().
    const HttpResponse& result() const;

private:
    std::shared_ptr<detail::HttpRequestState> state_;
};

enum class Reachability { NotReachable, Reachable };

class Http {
public:
    static HttpRequestHandle Send(HttpRequest request, HttpCallback onDone = {},
                                  HttpProgressCallback onProgress = {});

    static HttpRequestHandle Get(std::string url, HttpCallback onDone = {});
    static HttpRequestHandle PostForm(std::string url,
                                      std::vector<std::pair<std::string, std::string>> fields,
                                      HttpCallback onDone = {});
    static HttpRequestHandle PostMultipart(std::string url, std::vector<HttpFormPart> parts,
                                           HttpCallback onDone = {});
    static HttpRequestHandle Download(std::string url, std::string destinationFile,
                                      HttpCallback onDone = {}, HttpProgressCallback onProgress = {});

    // Advances every transfer and delivers callbacks. `waitMs` > 0 lets the caller wait up to that
    // long for network activity first (tools and tests); the frame loop passes 0. Returns at once
    // when nothing is in flight.
    static void Poll(int waitMs = 0);
    // What the frame loop's poll may wait (ms) for network activity while transfers are in flight.
    // The headless driver sets a few: on its simulated clock a frame takes microseconds of real
    // time, so a loopback answer that takes a millisecond would otherwise land a hundred
    // simulated seconds after its request, long after the screens that wanted it.
    static inline int frameWaitMs = 0;

    // Requests started and not yet delivered.
    static int ActiveCount();

    // URL policy: https anywhere; http only to 127.0.0.0/8, ::1 or "localhost". On refusal,
    // `why` gets the reason. `normalized` gets curl's canonical form (spaces encoded).
    static bool IsUrlAllowed(std::string_view url, std::string* why = nullptr,
                             std::string* normalized = nullptr);
    // The URL without user credentials and query, for log lines.
    static std::string RedactUrl(std::string_view url);

    // Internet reachability as the game asks it. Order of precedence: a forced value
    // (SetReachabilityOverride, or the environment variable KM_OFFLINE=1 meaning NotReachable);
    // the last answer of the probe URL when one is set (any HTTP answer means Reachable, a
    // transport failure NotReachable); otherwise Reachable (unknown is treated as online and the
    // requests themselves fail).
    static Reachability InternetReachability();
    static void SetReachabilityOverride(std::optional<Reachability> forced);
    // Probes `url` now and then every `interval` of real time while Poll runs; empty stops probing.
    static void SetReachabilityProbe(std::string url,
                                     std::chrono::milliseconds interval = std::chrono::seconds(30));

    // Cancels everything in flight and clears the queues (tests, shutdown).
    static void Shutdown();
};

}  // namespace km
