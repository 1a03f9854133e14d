/*
 * Runs HTTP requests on one curl multi handle, kept in a function-local static that is built on
 * first use and registers its poller with the engine. Send checks the request, wraps it in a
 * Transfer and files that under `active`; refused requests go straight to the `finished` queue.
 * Poll drives curl, whose callbacks fill the Transfer, and passes each ended hop to OnHopDone,
 * which either sets up the same easy handle for a redirect target or queues the outcome. Poll
 * empties the queue last, storing each result in the shared state before calling the user. Nothing
 * is locked, so all calls belong on one thread.
 */
#include "engine/net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

namespace km {

namespace detail {
bool IsLoopbackUrlHost(std::string_view url);

// Shared by the caller's handle, the Transfer and the queue entry, so the result outlives the
// transfer. `done` turns true at delivery or cancellation, not when the network part ends; in
// between, the request can still be cancelled. A fresh `result` has error None and looks like a
// success, so it means nothing until `done`.
struct HttpRequestState {
    std::uint64_t id = 0;
    bool done = false;
    HttpResponse result;
    HttpProgress progress;
};
}  // namespace detail

namespace {

using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Narrows [b, e) from both ends, so " 42\r\n" gives "42" and an all-blank input ends with b == e
// and gives an empty string.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// One request across all its hops. curl keeps raw pointers to this object, its error buffer and
// `postFields`, so it must stay at one address: it lives behind a unique_ptr, and moving that
// pointer in or out of `active` leaves the object where it is.
struct Transfer {
    std::shared_ptr<detail::HttpRequestState> state;
    HttpRequest req;
    HttpCallback onDone;
    HttpProgressCallback onProgress;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string postFields;  // curl reads it in place, so it lives here
    std::string url;         // current hop
    // Each hop is compared with this origin, not with the hop before it.
    std::string firstOrigin;
    bool post = false;       // method of the current hop
    int redirects = 0;
    SteadyClock::time_point started;

    FILE* file = nullptr;
    // While non-empty, the destructor deletes this file. Clearing it gives up that duty.
    std::string tempPath;
    std::string body;
    std::map<std::string, std::string> headers;
    std::int64_t received = 0;
    std::int64_t announced = -1;
    // This flag and the next are set by OnWrite just before it aborts, because curl itself then
    // reports only a general write error.
    bool tooLarge = false;
    bool fileFailed = false;
    // Real progress has received >= 0 and total >= -1, so -2 never matches and the first
    // comparison in Poll counts as a change.
    HttpProgress reported{-2, -2};
    char errbuf[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still points at the header list, the mime parts and
    // `postFields`. The file is closed before it is removed, since some platforms refuse to delete
    // an open file.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (mime) curl_mime_free(mime);
        if (file) std::fclose(file);
        if (!tempPath.empty()) {
            std::error_code ec;
            fs::remove(tempPath, ec);
        }
    }
};

struct Finished {
    std::shared_ptr<detail::HttpRequestState> state;
    HttpCallback onDone;
    HttpResponse response;
};

// A request sits either in `active` or in `finished`; FinishWith moves it from one to the other.
struct HttpState {
    CURLM* multi = nullptr;
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;
    std::deque<Finished> finished;
    // Ids are not reused, so looking up the id of an ended request finds nothing instead of
    // somebody else's transfer.
    std::uint64_t nextId = 1;

    std::optional<Reachability> forced;
    bool envChecked = false;
    std::string probeUrl;
    std::chrono::milliseconds probeInterval{30000};
    // Empty means no probe has started since the URL was set, so the next Poll starts one without
    // waiting for the interval.
    std::optional<SteadyClock::time_point> lastProbe;
    HttpRequestHandle probe;
    std::optional<Reachability> probeAnswer;

    struct PollSystem : EngineSystem {
        void OnFrameUpdate() override { Http::Poll(Http::frameWaitMs); }
    } system;

    // curl's global setup has to precede the multi handle, and the poller is registered last so
    // that it cannot run before `multi` is set.
    HttpState() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        Engine::AddSystem(&system);
    }
    ~HttpState() {
        Engine::RemoveSystem(&system);
        // Handles held by other statics may be cancelled after this: mark them done so that
        // Cancel() does not come back here.
        for (auto& f : finished) f.state->done = true;
        for (auto& [id, t] : active) {
            t->state->done = true;
            // curl wants easy handles detached before they are freed, and the multi handle cleaned
            // up after them: detach here, free through clear(), then clean up `multi`.
            if (t->easy) curl_multi_remove_handle(multi, t->easy);
        }
        active.clear();
        if (multi) curl_multi_cleanup(multi);
    }
};

HttpState& S() {
    static HttpState s;
    return s;
}

// OnHopDone asks this only when neither of the Transfer's own failure flags is set. Codes without
// a category, such as a connection dropped halfway, become Network.
HttpError MapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpError::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::CouldNotResolve;
        case CURLE_COULDNT_CONNECT: return HttpError::CouldNotConnect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return HttpError::Tls;
        case CURLE_FILESIZE_EXCEEDED: return HttpError::TooLarge;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return HttpError::UrlNotAllowed;
        case CURLE_TOO_MANY_REDIRECTS: return HttpError::TooManyRedirects;
        default: return HttpError::Network;
    }
}

// curl's body callback. The limit is tested before anything is stored: with maxBytes 100 and 90
// received, a block of 10 is taken and a block of 11 ends the transfer. The body of a redirect
// answer passes through here too and is discarded when ConfigureHop resets the Transfer.
size_t OnWrite(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    if (t->received + static_cast<std::int64_t>(len) > t->req.maxBytes) {
        t->tooLarge = true;
        return 0;  // anything but len aborts the transfer
    }
    if (t->file) {
        // A short write, for instance on a full disk, ends the transfer. The flag lets OnHopDone
        // report FileWrite.
        if (std::fwrite(data, 1, len, t->file) != len) {
            t->fileFailed = true;
            return 0;
        }
    } else {
        t->body.append(data, len);
    }
    t->received += static_cast<std::int64_t>(len);
    return len;
}

// curl calls this once per header line and treats any return other than len as an abort, so
// ignored lines must return len too. A name that occurs twice keeps its last value.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
        // A new answer (after "100 Continue" or a redirect): keep only the last one's headers.
        t->headers.clear();
        t->announced = -1;
        return len;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    std::string name = Lower(Trim(line.substr(0, colon)));
    std::string value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
        char* end = nullptr;
        long long v = std::strtoll(value.c_str(), &end, 10);
        // Takes the number only if parsing reached the end of the text: "1024" sets 1024, while
        // "12x" stops at the x and leaves the total unknown.
        if (end && *end == '\0' && v >= 0) t->announced = v;
    }
    t->headers[name] = value;
    return len;
}

// "scheme://host:port" with the scheme's default port filled in: credentials belong to one origin.
std::string OriginOf(const std::string& url) {
    CURLU* h = curl_url();
    std::string origin;
    if (h && curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* out = nullptr;
            if (curl_url_get(h, part, &out, CURLU_DEFAULT_PORT) == CURLUE_OK && out) {
                origin += (part == CURLUPART_SCHEME ? "" : part == CURLUPART_HOST ? "://" : ":") + Lower(out);
                curl_free(out);
            }
        }
    }
    curl_url_cleanup(h);
    return origin;
}

// Runs again for each hop, because a redirect can change both the method and the origin, and each
// decides which headers go out.
void BuildHeaderList(Transfer& t, bool crossOrigin) {
    if (t.headerList) curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
    // No "100 Continue" round trip on posts.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    // Only a raw body uses the caller's content type. For multipart, curl writes the header
    // itself, since it must name the boundary it generated; for forms its default already fits.
    if (t.post && t.req.multipart.empty() && t.req.form.empty() && !t.req.contentType.empty())
        t.headerList = curl_slist_append(t.headerList, ("Content-Type: " + t.req.contentType).c_str());
    for (auto& [name, value] : t.req.headers) {
        std::string n = Lower(name);
        // Credentials never follow a redirect to another origin (host, scheme or port).
        if (crossOrigin && (n == "authorization" || n == "cookie" || n == "proxy-authorization")) continue;
        t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    }
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headerList);
}

// Returns false with a message when the body parts cannot be prepared.
bool SetupBody(Transfer& t, std::string* why) {
    if (!t.post) {
        if (t.mime) curl_easy_setopt(t.easy, CURLOPT_MIMEPOST, nullptr);  // after a 303 to a post
        curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);  // last: setting a body switches to POST
        return true;
    }
    if (!t.req.multipart.empty()) {
        if (t.mime) {  // a 307/308 hop sends the same parts again
            curl_easy_setopt(t.easy, CURLOPT_MIMEPOST, t.mime);
            return true;
        }
        t.mime = curl_mime_init(t.easy);
        for (auto& p : t.req.multipart) {
            curl_mimepart* part = curl_mime_addpart(t.mime);
            curl_mime_name(part, p.name.c_str());
            // curl reads the file while sending, so it has to stay in place until the request
            // ends. The value branch below copies its bytes instead.
            if (!p.filePath.empty()) {
                if (curl_mime_filedata(part, p.filePath.c_str()) != CURLE_OK) {
                    *why = "cannot read upload file " + p.filePath;
                    return false;
                }
                // Must follow curl_mime_filedata, which sets the part's file name from the path;
                // this call replaces it.
                if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
            } else {
                curl_mime_data(part, p.value.data(), p.value.size());
                if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
            }
            if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
        }
        curl_easy_setopt(t.easy, CURLOPT_MIMEPOST, t.mime);
        return true;
    }
    // Builds key=value pairs joined by '&', escaping both sides: {a: "1 2", b: "x&y"} becomes
    // "a=1%202&b=x%26y". The '=' makes the string non-empty after the first pair, so the separator
    // test works even if the first key is empty.
    if (!t.req.form.empty()) {
        t.postFields.clear();
        for (auto& [k, v] : t.req.form) {
            char* ek = curl_easy_escape(t.easy, k.data(), static_cast<int>(k.size()));
            char* ev = curl_easy_escape(t.easy, v.data(), static_cast<int>(v.size()));
            if (!t.postFields.empty()) t.postFields += '&';
            t.postFields += ek ? ek : "";
            t.postFields += '=';
            t.postFields += ev ? ev : "";
            curl_free(ek);
            curl_free(ev);
        }
    } else {
        t.postFields = t.req.body;
    }
    // The explicit size lets a body contain zero bytes; without it curl would stop at the first
    // one. curl does not copy the text, so `postFields` must not change until the hop ends.
    curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postFields.size()));
    curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.postFields.c_str());
    return true;
}

// Does nothing for requests kept in memory. On success the Transfer owns both the open file and
// its name, and its destructor cleans up whatever has not been handed on.
bool OpenTempFile(Transfer& t, std::string* why) {
    if (t.req.destinationFile.empty()) return true;
    if (t.file) std::fclose(t.file);
    t.file = nullptr;
    std::error_code ec;
    if (!t.tempPath.empty()) fs::remove(t.tempPath, ec);   // a redirect starts the body again
    t.tempPath.clear();
    fs::path tmp;
    t.file = CreateTempBeside(t.req.destinationFile, tmp, why);
    if (!t.file) return false;
    t.tempPath = tmp.string();
    return true;
}

// Prepares the easy handle for the current hop (t.url, t.post). Time-outs count from the start of
// the first hop.
bool ConfigureHop(Transfer& t, std::string* why) {
    CURL* e = t.easy;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t.started);
    // With a 30000 ms limit and 12000 ms spent on earlier hops, this hop gets 18000 ms. The floor
    // of 1 ms is needed because curl reads 0 as no time-out at all.
    auto remaining = t.req.totalTimeout - elapsed;
    if (remaining.count() <= 0) remaining = std::chrono::milliseconds(1);

    // Clears what the previous hop left behind, so the body, headers, size limit and progress of a
    // redirect answer don't count towards the next one.
    t.body.clear();
    t.headers.clear();
    t.received = 0;
    t.announced = -1;
    t.errbuf[0] = '\0';
    if (!OpenTempFile(t, why)) return false;

    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // we follow ourselves to check each target
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.req.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Lets curl refuse early when the server announces too large a body. curl takes 0 as no limit,
    // and sizes may go unannounced, so OnWrite counts as well.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.req.maxBytes));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // the size limit counts decoded bytes
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Kestrelmark/" KM_VERSION);
    // "*" turns off any proxy for loopback hosts. It is set again on each hop, as a redirect may
    // lead from one kind of host to the other.
    curl_easy_setopt(e, CURLOPT_NOPROXY, detail::IsLoopbackUrlHost(t.url) ? "*" : nullptr);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    // On the first hop both origins come from the same URL, so all the caller's headers are sent.
    BuildHeaderList(t, OriginOf(t.url) != t.firstOrigin);
    return SetupBody(t, why);
}

// Only queues the outcome. User callbacks therefore run from Poll and not from inside Send, even
// for a request that is refused at once.
void Deliver(std::shared_ptr<detail::HttpRequestState> state, HttpCallback onDone, HttpResponse r) {
    S().finished.push_back({std::move(state), std::move(onDone), std::move(r)});
}

HttpResponse Failure(HttpError e, std::string message) {
    HttpResponse r;
    r.error = e;
    r.message = std::move(message);
    return r;
}

// Takes the Transfer out of `active` and destroys it on return, which also deletes an uncommitted
// temporary file. A caller holding a Transfer reference must not touch it afterwards.
void FinishWith(std::uint64_t id, HttpResponse r) {
    auto& s = S();
    auto it = s.active.find(id);
    if (it == s.active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    s.active.erase(it);
    if (t->easy) curl_multi_remove_handle(s.multi, t->easy);
    // Poll's progress loop no longer sees this transfer, so the final counts are stored here.
    t->state->progress = {t->received, t->announced};
    Deliver(t->state, std::move(t->onDone), std::move(r));
}

// A hop ended. Follows a redirect, or completes the request.
void OnHopDone(Transfer& t, CURLcode code) {
    auto& s = S();
    // Copied out because FinishWith takes the id and then destroys the Transfer.
    const std::uint64_t id = t.state->id;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);

    if (code != CURLE_OK) {
        // Our own flags come first: an abort from OnWrite reaches this point as curl's write
        // error, which MapCurlError would turn into Network.
        HttpError e = t.tooLarge ? HttpError::TooLarge : t.fileFailed ? HttpError::FileWrite : MapCurlError(code);
        std::string msg = e == HttpError::TooLarge ? "answer larger than " + std::to_string(t.req.maxBytes) + " bytes"
                          : t.errbuf[0] ? std::string(t.errbuf)
                                        : std::string(curl_easy_strerror(code));
        HttpResponse r = Failure(e, msg);
        // Non-zero if the failure came after the status line, for instance when the body broke
        // off. ProbeTick relies on this to count such an answer as reachable.
        r.status = status;
        r.effectiveUrl = t.url;
        FinishWith(id, std::move(r));
        return;
    }

    // With curl's own following switched off, this is the absolute target, resolved against the
    // current URL. curl owns the string, so it is copied into `next` before the handle is changed.
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    // A 3xx status outside this list, or one without a target, falls through and ends as
    // HttpStatus.
    const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                          location && *location;
    if (redirect) {
        std::string next = location, why, normalized;
        // With maxRedirects 5 the sixth redirect fails here; with 0 the first one does.
        if (t.redirects >= t.req.maxRedirects) {
            HttpResponse r = Failure(HttpError::TooManyRedirects,
                                     "more than " + std::to_string(t.req.maxRedirects) + " redirects");
            r.status = status;
            FinishWith(id, std::move(r));
            return;
        }
        // Each target passes the same URL policy as the first address, so https cannot lead to
        // plain http on a remote host.
        if (!Http::IsUrlAllowed(next, &why, &normalized)) {
            HttpResponse r = Failure(HttpError::UrlNotAllowed, "redirect refused: " + why);
            r.status = status;
            FinishWith(id, std::move(r));
            return;
        }
        ++t.redirects;
        // The handle is taken out and added again because curl starts a new transfer only when a
        // handle is added. The Transfer stays in `active` throughout, under the same id.
        curl_multi_remove_handle(s.multi, t.easy);
        t.url = normalized;
        // A POST answered with 302 goes on as a GET without a body; 307 and 308 repeat the method
        // and the body.
        if (status != 307 && status != 308) t.post = false;  // as browsers do
        std::string err;
        if (!ConfigureHop(t, &err)) {
            FinishWith(id, Failure(HttpError::FileWrite, err));
            return;
        }
        curl_multi_add_handle(s.multi, t.easy);
        return;
    }

    HttpResponse r;
    r.status = status;
    r.effectiveUrl = t.url;
    r.headers = std::move(t.headers);
    const bool good = status >= 200 && status < 300;
    if (!good) {
        r.error = HttpError::HttpStatus;
        r.message = "server answered " + std::to_string(status);
    }
    if (t.file) {
        std::FILE* f = t.file;
        // Cleared first so that the destructor does not close the file a second time.
        t.file = nullptr;
        std::string why;
        if (!good) {
            std::fclose(f);   // the destructor removes the partial file
        } else if (!CommitTemp(f, t.tempPath, t.req.destinationFile, &why)) {
            t.tempPath.clear();   // removed by CommitTemp
            r.error = HttpError::FileWrite;
            r.message = "cannot move download into place: " + why;
        } else {
            t.tempPath.clear();  // moved, nothing to remove
            r.filePath = t.req.destinationFile;
        }
    } else {
        r.body = std::move(t.body);
    }
    FinishWith(id, std::move(r));
}

// Drops the transfer without queueing anything, so the caller must fill in the shared state
// itself.
void CancelTransfer(std::uint64_t id) {
    auto& s = S();
    auto it = s.active.find(id);
    if (it == s.active.end()) return;
    if (it->second->easy) curl_multi_remove_handle(s.multi, it->second->easy);
    s.active.erase(it);  // the destructor removes the partial file
}

// Starts at most one probe at a time, and the interval runs from start to start: at 30 s, a probe
// begun at 0 s is followed by one in the first Poll from 30 s on, or later if the first is still
// running.
void ProbeTick() {
    auto& s = S();
    if (s.probeUrl.empty() || (s.probe.valid() && !s.probe.isDone())) return;
    auto now = SteadyClock::now();
    if (s.lastProbe && now - *s.lastProbe < s.probeInterval) return;
    s.lastProbe = now;
    HttpRequest req;
    req.url = s.probeUrl;
    req.connectTimeout = std::chrono::seconds(5);
    req.totalTimeout = std::chrono::seconds(8);
    req.maxBytes = 64 * 1024;
    s.probe = Http::Send(std::move(req), [](const HttpResponse& r) {
        auto& st = S();
        // Looks at the status rather than at ok(), so a 500, or an answer cut off for its size,
        // still proves that the network works.
        Reachability now = r.status > 0 ? Reachability::Reachable : Reachability::NotReachable;
        // Logs changes only. The first answer counts as one, because an empty optional differs
        // from either value.
        if (st.probeAnswer != now)
            Log::Info(now == Reachability::Reachable ? "Network: internet reachable" : "Network: internet not reachable");
        st.probeAnswer = now;
    });
}

}  // namespace

// With no default case, compilers can warn when a new enumerator is left out; the last return
// covers values outside the enum.
const char* ToString(HttpError e) {
    switch (e) {
        case HttpError::None: return "None";
        case HttpError::UrlNotAllowed: return "UrlNotAllowed";
        case HttpError::InvalidRequest: return "InvalidRequest";
        case HttpError::CouldNotResolve: return "CouldNotResolve";
        case HttpError::CouldNotConnect: return "CouldNotConnect";
        case HttpError::Timeout: return "Timeout";
        case HttpError::Tls: return "Tls";
        case HttpError::TooLarge: return "TooLarge";
        case HttpError::TooManyRedirects: return "TooManyRedirects";
        case HttpError::HttpStatus: return "HttpStatus";
        case HttpError::FileWrite: return "FileWrite";
        case HttpError::Cancelled: return "Cancelled";
        case HttpError::Network: return "Network";
    }
    return "Unknown";
}

// Lower-casing the name is enough because OnHeader stores its keys in lower case.
std::string HttpResponse::Header(std::string_view name) const {
    auto it = headers.find(Lower(std::string(name)));
    return it == headers.end() ? std::string() : it->second;
}

// The request may be in `active`, in `finished`, or in the batch Poll is delivering. The first two
// are cleared here; for the third, `done` makes Poll skip the entry.
void HttpRequestHandle::Cancel() {
    if (!state_ || state_->done) return;
    auto& s = S();
    CancelTransfer(state_->id);
    std::erase_if(s.finished, [&](const Finished& f) { return f.state == state_; });
    state_->result = Failure(HttpError::Cancelled, "cancelled");
    state_->done = true;
}

bool HttpRequestHandle::isDone() const { return state_ && state_->done; }

HttpProgress HttpRequestHandle::progress() const { return state_ ? state_->progress : HttpProgress{}; }

const HttpResponse& HttpRequestHandle::result() const {
    // Static because a reference is returned, and an empty handle has no state to refer to.
    static const HttpResponse none = Failure(HttpError::InvalidRequest, "no request");
    return state_ ? state_->result : none;
}

// Gives back a valid handle in every case. Failures found here are queued like any other outcome,
// so the caller has one path for errors.
HttpRequestHandle Http::Send(HttpRequest request, HttpCallback onDone, HttpProgressCallback onProgress) {
    auto& s = S();
    auto state = std::make_shared<detail::HttpRequestState>();
    state->id = s.nextId++;
    HttpRequestHandle handle(state);

    std::string why, normalized;
    if (!IsUrlAllowed(request.url, &why, &normalized)) {
        Deliver(state, std::move(onDone), Failure(HttpError::UrlNotAllowed, why));
        return handle;
    }
    for (auto& [name, value] : request.headers) {
        // A line break would end the header early and start another, and a colon in the name would
        // move the split between name and value.
        if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            Deliver(state, std::move(onDone), Failure(HttpError::InvalidRequest, "bad header " + name));
            return handle;
        }
    }
    // A limit of 0 still accepts an empty answer; the first body byte then fails as TooLarge.
    if (request.maxBytes < 0) request.maxBytes = 0;

    auto t = std::make_unique<Transfer>();
    t->state = state;
    t->onDone = std::move(onDone);
    t->onProgress = std::move(onProgress);
    t->req = std::move(request);
    t->url = normalized;
    t->firstOrigin = OriginOf(normalized);
    t->post = t->req.method == HttpMethod::Post;
    // ConfigureHop reads the start time, URL, first origin and method, so all of them must be set
    // before it runs.
    t->started = SteadyClock::now();
    t->easy = curl_easy_init();
    std::string err;
    if (!t->easy || !ConfigureHop(*t, &err)) {
        HttpError e = t->req.destinationFile.empty() ? HttpError::InvalidRequest : HttpError::FileWrite;
        Deliver(state, std::move(t->onDone), Failure(e, err.empty() ? "cannot start request" : err));
        return handle;
    }
    if (curl_multi_add_handle(s.multi, t->easy) != CURLM_OK) {
        Deliver(state, std::move(t->onDone), Failure(HttpError::Network, "cannot start request"));
        return handle;
    }
    // Moves only the pointer, so the addresses ConfigureHop gave to curl stay valid.
    s.active.emplace(state->id, std::move(t));
    return handle;
}

HttpRequestHandle Http::Get(std::string url, HttpCallback onDone) {
    HttpRequest r;
    r.url = std::move(url);
    return Send(std::move(r), std::move(onDone));
}

HttpRequestHandle Http::PostForm(std::string url, std::vector<std::pair<std::string, std::string>> fields,
                                 HttpCallback onDone) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = HttpMethod::Post;
    r.form = std::move(fields);
    return Send(std::move(r), std::move(onDone));
}

HttpRequestHandle Http::PostMultipart(std::string url, std::vector<HttpFormPart> parts, HttpCallback onDone) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = HttpMethod::Post;
    r.multipart = std::move(parts);
    return Send(std::move(r), std::move(onDone));
}

HttpRequestHandle Http::Download(std::string url, std::string destinationFile, HttpCallback onDone,
                                 HttpProgressCallback onProgress) {
    HttpRequest r;
    r.url = std::move(url);
    r.destinationFile = std::move(destinationFile);
    return Send(std::move(r), std::move(onDone), std::move(onProgress));
}

void Http::Poll(int waitMs) {
    auto& s = S();
    ProbeTick();
    if (!s.active.empty()) {
        // Waits only while a transfer is active, and returns early on network activity. Outcomes
        // that are merely queued are delivered without a wait.
        if (waitMs > 0) curl_multi_poll(s.multi, nullptr, 0, waitMs, nullptr);
        int running = 0;
        curl_multi_perform(s.multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(s.multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
            // Read before OnHopDone, which removes the handle from the multi handle and thereby
            // invalidates the message.
            CURLcode code = m->data.result;
            if (t) OnHopDone(*t, code);
        }
    }

    // Progress, then completions. Any callback may start or cancel requests, so nothing is held
    // across a call.
    std::vector<std::uint64_t> ids;
    // Ids are copied and looked up again one by one, because a progress callback may add or cancel
    // transfers and so upset an iteration over the map.
    for (auto& [id, t] : s.active) ids.push_back(id);
    for (auto id : ids) {
        auto it = s.active.find(id);
        if (it == s.active.end()) continue;
        Transfer& t = *it->second;
        HttpProgress p{t.received, t.announced};
        t.state->progress = p;
        if (t.onProgress && (p.received != t.reported.received || p.total != t.reported.total)) {
            t.reported = p;
            // Called through a copy, since the callback may cancel its own request and destroy the
            // Transfer that holds the original.
            HttpProgressCallback cb = t.onProgress;
            cb(p);
        }
    }
    std::deque<Finished> done;
    // Swapping gives this round a fixed batch. A completion callback that starts a request which
    // is refused at once adds to the new queue, which the next Poll delivers.
    done.swap(s.finished);
    for (auto& f : done) {
        if (f.state->done) continue;  // cancelled meanwhile
        f.state->result = std::move(f.response);
        // Set before the callback, so inside it isDone() is true and Cancel() has no effect on the
        // result being read.
        f.state->done = true;
        if (f.onDone) f.onDone(f.state->result);
    }
}

int Http::ActiveCount() { return static_cast<int>(S().active.size() + S().finished.size()); }

// The environment is read once, on the first query, and what it sets is kept as a forced value.
Reachability Http::InternetReachability() {
    auto& s = S();
    if (!s.envChecked) {
        s.envChecked = true;
        const char* off = std::getenv("KM_OFFLINE");
        if (off && std::string_view(off) == "1" && !s.forced) s.forced = Reachability::NotReachable;
    }
    if (s.forced) return *s.forced;
    if (s.probeAnswer) return *s.probeAnswer;
    return Reachability::Reachable;
}

void Http::SetReachabilityOverride(std::optional<Reachability> forced) {
    auto& s = S();
    // Marks the environment as read, so an explicit choice wins over it, even an empty one made
    // before the first query.
    s.envChecked = true;
    s.forced = forced;
}

void Http::SetReachabilityProbe(std::string url, std::chrono::milliseconds interval) {
    auto& s = S();
    // Drops the old probe together with its callback, which could otherwise store an answer for
    // the previous URL after the reset below.
    s.probe.Cancel();
    s.probe = {};
    s.probeUrl = std::move(url);
    s.probeInterval = interval;
    s.lastProbe.reset();
    s.probeAnswer.reset();
}

// The multi handle and any forced reachability are kept, so new requests can be sent afterwards.
// User callbacks are not called for what is cancelled here.
void Http::Shutdown() {
    auto& s = S();
    s.probe.Cancel();
    s.probe = {};
    s.probeUrl.clear();
    s.probeAnswer.reset();
    std::vector<std::uint64_t> ids;
    for (auto& [id, t] : s.active) ids.push_back(id);
    for (auto id : ids) {
        auto it = s.active.find(id);
        if (it == s.active.end()) continue;
        // Keeps the state alive past CancelTransfer, which destroys the Transfer that also holds
        // it.
        auto state = it->second->state;
        CancelTransfer(id);
        state->result = Failure(HttpError::Cancelled, "cancelled");
        state->done = true;
    }
    for (auto& f : s.finished) {
        f.state->result = Failure(HttpError::Cancelled, "cancelled");
        f.state->done = true;
    }
    s.finished.clear();
}

}  // namespace km
