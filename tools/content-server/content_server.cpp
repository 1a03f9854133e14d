/*
 * Runs an HTTP or HTTPS server on the loopback address for tests, which can make it slow, failing,
 * garbled or dead while a client talks to it. A GET is recorded, held for the delay or failed if
 * so set, then answered from the redirects, the documents put in memory or the files under a root
 * folder, in that order. A POST is read under a size cap, then recorded and acknowledged. Handler
 * threads and the test's calls share one state behind a mutex, and a condition variable wakes
 * delayed answers. Starting builds a new listener and stopping joins its thread, while documents,
 * settings and history outlive both.
 */
#include "content-server/content_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace km::test {
namespace fs = std::filesystem;

namespace {

// A document held in memory; chunked sends it in pieces without announcing a length.
struct Doc {
    std::string body;
    std::string contentType;
    bool chunked = false;
};

// The match is case-sensitive, so ".PNG" goes out as octet-stream. The JSON type matters beyond
// the header: Serve fills in the server's address in such bodies.
std::string ContentTypeFor(const fs::path& p) {
    std::string ext = p.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".mp4") return "video/mp4";
    return "application/octet-stream";
}

// Request paths arrive percent-decoded: a "%0a" would start a line of the client's choosing.
std::string EscapeForLog(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // The backslash is escaped as well, so a path that literally contains "\x0a" cannot be
        // mistaken for an escaped newline. The char is unsigned so that bytes from 0x80 up do not
        // count as below 0x20; they pass unchanged.
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// False when the file cannot be opened, and *out is then left as it was.
bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

// A throwaway certificate for 127.0.0.1, signed by itself: a client with certificate checks on
// must refuse it.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (!key || !cert) return;
        // Versions count from zero: 2 means X.509 v3, which extensions need.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago, which allows for small clock differences, until an hour after
        // it was made.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject being the same name is what makes it self-signed.
        X509_set_issuer_name(cert, name);
        // Clients look for an IP address among the alternative names, so without this the
        // certificate would fail on its name as well as its issuer. Adding copies the extension,
        // hence the free.
        if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name,
                                                      const_cast<char*>("IP:127.0.0.1"))) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers all the fields set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

}  // namespace

// Returns the canonical path of a regular file under root, or an empty string. "/a//./b.json"
// becomes a/b.json below root; a ".." segment is refused even where it would stay inside.
std::string ResolveInside(const std::string& root, std::string_view requestPath) {
    if (root.empty()) return {};
    // A backslash separates folders on some platforms, and a NUL would cut the path short in C
    // calls.
    if (requestPath.find('\\') != std::string_view::npos || requestPath.find('\0') != std::string_view::npos)
        return {};
    fs::path rel;
    size_t i = 0;
    // With <= a path ending in '/' yields one last empty segment, which is skipped; after the
    // final segment i is size + 1 and the loop ends.
    while (i <= requestPath.size()) {
        size_t j = requestPath.find('/', i);
        if (j == std::string_view::npos) j = requestPath.size();
        std::string_view seg = requestPath.substr(i, j - i);
        if (seg == "..") return {};
        if (!seg.empty() && seg != ".") rel /= std::string(seg);
        i = j + 1;
    }
    if (rel.empty()) return {};
    std::error_code ec;
    // Root is made canonical too, since it may itself be reached through a link and would then not
    // match the file's path.
    fs::path base = fs::canonical(root, ec);
    if (ec) return {};
    fs::path full = fs::canonical(base / rel, ec);  // follows links, so a link out of the folder is caught
    if (ec) return {};
    // Compares whole components: /srv/data-old does not pass as being inside /srv/data, as it
    // would with a plain string prefix.
    auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (b != base.end()) return {};
    if (!fs::is_regular_file(full, ec)) return {};
    return full.string();
}

struct ContentServer::Impl {
    ContentServerOptions opt;
    // Guards the options the setters change, stopping, the documents, the redirects and the
    // history with its byte count. The listener, its thread and dead are handled without it, so
    // starting and stopping belong to one controlling thread.
    mutable std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    std::map<std::string, Doc> docs;
    std::map<std::string, std::pair<std::string, int>> redirects;
    std::deque<ContentServerRequest> requests;

    std::unique_ptr<httplib::Server> svr;
    std::unique_ptr<SelfSigned> tlsCert;
    std::thread thread;
    // Kept after Halt, so SetDead(false) can come back on the same port.
    int port = 0;
    bool dead = false;

    // Sum of RecordedSize over requests; it has to change together with the deque.
    std::size_t recordedBytes = 0;

    // What a request brought, as the tests read it back. The history keeps the latest requests
    // within its count and byte budget, so a long run or a hostile client cannot grow it for ever.
    void Record(const httplib::Request& req, std::string body = {}, const httplib::MultipartFormDataItems& parts = {}) {
        ContentServerRequest r;
        r.method = req.method;
        r.path = req.path;
        r.contentType = req.get_header_value("Content-Type");
        for (auto& [k, v] : req.headers) r.headers.emplace(k, v);
        for (auto& [k, v] : req.params) r.fields.emplace(k, v);
        // A prefix test, as the header may go on with a charset.
        if (r.contentType.starts_with("application/x-www-form-urlencoded")) {
            httplib::Params form;
            httplib::detail::parse_query_text(body, form);
            for (auto& [k, v] : form) r.fields.emplace(k, v);
        }
        for (const auto& f : parts) {
            r.fields.emplace(f.name, f.content);
            if (!f.filename.empty()) r.fileNames[f.name] = f.filename;
        }
        r.body = std::move(body);
        // Measured before the move empties r.
        const std::size_t size = RecordedSize(r);
        std::lock_guard lock(m);
        requests.push_back(std::move(r));
        recordedBytes += size;
        // The new request is already in, so one bigger than the whole budget is dropped as well.
        // With a budget of 1000, three of 300 held and one of 400 added, 1300 falls to 1000 by
        // dropping the oldest, and that fits.
        while (requests.size() > opt.maxRecorded || (recordedBytes > opt.maxRecordedBytes && !requests.empty())) {
            recordedBytes -= RecordedSize(requests.front());
            requests.pop_front();
        }
    }

    // Has to give the same number when a request leaves as when it came. Form fields count beside
    // the body because both copies are held.
    static std::size_t RecordedSize(const ContentServerRequest& r) {
        std::size_t n = r.method.size() + r.path.size() + r.contentType.size() + r.body.size();
        for (auto& [k, v] : r.headers) n += k.size() + v.size();
        for (auto& [k, v] : r.fields) n += k.size() + v.size();
        return n;
    }

    // Applies the delay and the forced status. True when the answer is already made.
    bool Behave(httplib::Response& res) {
        std::unique_lock lock(m);
        // A delay set anew (SetDelay(0) between test cases) lets the answers it holds go at
        // once: handler threads left asleep for a client that gave up would keep the next
        // requests queued behind them.
        if (const int delay = opt.delayMs; delay > 0)
            cv.wait_for(lock, std::chrono::milliseconds(delay), [&] { return stopping || opt.delayMs != delay; });
        // Read after the wait, which gives up the mutex while it sleeps: a status set during the
        // delay applies to the answers being held.
        if (opt.failWith > 0) {
            res.status = opt.failWith;
            if (opt.failWith == 429) res.set_header("Retry-After", "60");
            res.set_content("failure on request", "text/plain");
            return true;
        }
        return false;
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        // Recorded ahead of everything else, so delayed, failed and missing requests show in the
        // history too.
        Record(req);
        if (Behave(res)) return;
        Doc doc;
        bool found = false, malformed = false;
        {
            std::lock_guard lock(m);
            malformed = opt.malformed;
            if (auto r = redirects.find(req.path); r != redirects.end()) {
                res.set_redirect(r->second.first, r->second.second);
                return;
            }
            if (auto d = docs.find(req.path); d != docs.end()) {
                // Copied under the lock, because Put or Remove may change the entry while this
                // answer is being built.
                doc = d->second;
                found = true;
            }
        }
        if (!found) {
            std::string file = ResolveInside(opt.root, req.path);
            if (!file.empty() && ReadFile(file, &doc.body)) {
                doc.contentType = ContentTypeFor(file);
                found = true;
            }
        }
        if (!found) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        if (doc.contentType.starts_with("application/json")) {
            // Lets a document link back to a server whose port is not known beforehand. The search
            // goes on behind the inserted text: a base of 21 characters put in at 10 continues
            // from 31.
            const std::string token = "${CONTENT_SERVER}", base = Base();
            for (size_t at = doc.body.find(token); at != std::string::npos; at = doc.body.find(token, at + base.size()))
                doc.body.replace(at, token.size(), base);
        }
        // Cut after the address is filled in, whatever the type: 9 bytes become the first 4, and a
        // body of 0 or 1 bytes becomes "{".
        if (malformed) doc.body = doc.body.size() < 2 ? std::string("{") : doc.body.substr(0, doc.body.size() / 2);
        if (doc.chunked) {
            // The provider runs after Serve has returned, so it shares ownership of the body.
            auto body = std::make_shared<std::string>(std::move(doc.body));
            res.set_chunked_content_provider(doc.contentType, [body](size_t offset, httplib::DataSink& sink) {
                const size_t piece = 16 * 1024;
                // 40,000 bytes go out as 16,384, 16,384 and 7,232, the last call also ending the
                // stream; an empty body ends at once.
                if (offset < body->size()) sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                if (offset + piece >= body->size()) sink.done();
                return true;
            });
        } else {
            res.set_content(std::move(doc.body), doc.contentType);
        }
    }

    std::string Base() const { return std::string(opt.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port); }

    // A posted body is read piece by piece and refused (413, nothing kept) once it passes the cap,
    // whether it came with a length or chunked without one.
    void Accept(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::size_t size = 0;
        bool tooLarge = false;
        // Counts content bytes over all parts together; exactly the cap still fits, and once
        // passed the answer stays no.
        auto fits = [&](std::size_t n) {
            size += n;
            tooLarge = tooLarge || size > kMaxRequestBody;
            return !tooLarge;
        };
        std::string body;
        httplib::MultipartFormDataItems parts;
        bool whole = false;
        if (req.is_multipart_form_data()) {
            whole = reader(
                [&](const httplib::MultipartFormData& part) {
                    parts.push_back(part);
                    return true;
                },
                [&](const char* data, std::size_t n) {
                    // Content belongs to the part announced last, so data ahead of any part is
                    // refused.
                    if (!fits(n) || parts.empty()) return false;
                    parts.back().content.append(data, n);
                    return true;
                });
        } else {
            whole = reader([&](const char* data, std::size_t n) {
                if (!fits(n)) return false;
                body.append(data, n);
                return true;
            });
        }
        // A body the server would not read (past the cap by its length) or that broke off is kept
        // no more than one that grew too large.
        if (tooLarge || !whole) {
            // The library can turn a body down by its declared length before a byte reaches fits,
            // so the header tells 413 from 400 here.
            tooLarge = tooLarge || req.get_header_value<uint64_t>("Content-Length") > kMaxRequestBody;
            res.status = tooLarge ? 413 : 400;
            res.set_content(tooLarge ? "request body too large" : "request body incomplete", "text/plain");
            return;
        }
        // Refused bodies have returned by now, so the history holds complete posts, including
        // those Behave then fails.
        Record(req, std::move(body), parts);
        if (Behave(res)) return;
        res.set_content("{\"ok\":true}", "application/json");
    }

    bool Listen(int wanted) {
        if (opt.tls) {
            // Made once and kept, so a restarted server shows the same certificate.
            if (!tlsCert) tlsCert = std::make_unique<SelfSigned>();
            svr = std::make_unique<httplib::SSLServer>(tlsCert->cert, tlsCert->key);
        } else {
            svr = std::make_unique<httplib::Server>();
        }
        // The handlers hold this; Halt joins the listen thread before Impl goes away.
        auto get = [this](const httplib::Request& q, httplib::Response& r) { Serve(q, r); };
        auto post = [this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& c) { Accept(q, r, c); };
        svr->Get(".*", get);
        svr->Post(".*", post);
        // No keep-alive and short reads, so Stop never waits on an idle client connection.
        svr->set_keep_alive_max_count(1);
        svr->set_read_timeout(1, 0);
        // Bodies past the cap are answered 413 before anything is kept of them. Only posts carry a
        // body here: any other request that announces one is refused before it is read.
        svr->set_payload_max_length(kMaxRequestBody);
        svr->set_pre_routing_handler([](const httplib::Request& q, httplib::Response& r) {
            // No document has a control character in its path.
            if (std::any_of(q.path.begin(), q.path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
                r.status = 404;
                r.set_content("not found", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            // A chunked body has no length, hence the test for Transfer-Encoding. What is answered
            // in this handler does not reach Serve or Accept and so is not recorded.
            const bool body = q.has_header("Transfer-Encoding") || q.get_header_value<uint64_t>("Content-Length") > 0;
            if (q.method == "POST" || !body) return httplib::Server::HandlerResponse::Unhandled;
            r.status = 413;
            r.set_content("this request takes no body", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        if (opt.logRequests)
            svr->set_logger([](const httplib::Request& q, const httplib::Response& r) {
                std::fprintf(stderr, "%s %s -> %d\n", EscapeForLog(q.method).c_str(), EscapeForLog(q.path).c_str(),
                             r.status);
            });
        // A wanted port of 0 leaves the choice to the system.
        int bound = wanted > 0 ? (svr->bind_to_port("127.0.0.1", wanted) ? wanted : -1)
                               : svr->bind_to_any_port("127.0.0.1");
        if (bound <= 0) {
            svr.reset();
            return false;
        }
        // Set before the thread starts, since handlers read it through Base.
        port = bound;
        {
            std::lock_guard lock(m);
            // Halt leaves this true, and delays would end at once if it stayed so.
            stopping = false;
        }
        httplib::Server* s = svr.get();
        thread = std::thread([s] { s->listen_after_bind(); });
        // Stop before the accept loop runs would be lost, so wait until it does (bounded: a listen
        // thread that ends at once must not hang the caller).
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!s->is_running()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                s->stop();
                // The thread still uses the server through s, so it is joined before the reset.
                if (thread.joinable()) thread.join();
                svr.reset();
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    // Handlers asleep in Behave are woken first; otherwise the join would last as long as their
    // delay. Does nothing when no server is up.
    void Halt() {
        if (!svr) return;
        {
            std::lock_guard lock(m);
            stopping = true;
        }
        cv.notify_all();
        svr->stop();
        if (thread.joinable()) thread.join();
        svr.reset();
    }
};

ContentServer::ContentServer(ContentServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
}

ContentServer::~ContentServer() { Stop(); }

// Does nothing if already running. With port 0 in the options, a start after Stop may land on
// another port, unlike SetDead(false).
bool ContentServer::Start() {
    if (impl_->svr) return true;
    impl_->dead = false;
    return impl_->Listen(impl_->opt.port);
}

void ContentServer::Stop() {
    impl_->Halt();
    impl_->dead = false;
}

bool ContentServer::running() const { return impl_->svr != nullptr; }

int ContentServer::port() const { return impl_->port; }

// Puts a missing slash in front: "a.json" and "/a.json" give the same address. The port is known
// once a start has succeeded.
std::string ContentServer::Url(std::string_view path) const {
    std::string p(path);
    if (p.empty() || p[0] != '/') p = "/" + p;
    return impl_->Base() + p;
}

void ContentServer::SetDelay(int ms) {
    {
        // Changed under the lock so that a handler about to wait cannot miss it. Setting the same
        // delay again leaves the waiting answers asleep.
        std::lock_guard lock(impl_->m);
        impl_->opt.delayMs = ms;
    }
    impl_->cv.notify_all();
}

void ContentServer::SetFailWith(int status) {
    std::lock_guard lock(impl_->m);
    impl_->opt.failWith = status;
}

void ContentServer::SetMalformed(bool on) {
    std::lock_guard lock(impl_->m);
    impl_->opt.malformed = on;
}

// Dead means nothing listens on the port; coming back binds that same port, so addresses handed
// out earlier hold again. False when the port cannot be bound.
bool ContentServer::SetDead(bool dead) {
    if (dead == impl_->dead) return true;
    if (dead) {
        impl_->Halt();
        impl_->dead = true;
        return true;
    }
    impl_->dead = false;
    return impl_->Listen(impl_->port);
}

// Replaces a document at the same path. The path is matched exactly as requested, so it needs its
// leading slash; Url adds one, this does not.
void ContentServer::Put(std::string path, std::string body, std::string contentType, bool chunked) {
    std::lock_guard lock(impl_->m);
    impl_->docs[std::move(path)] = Doc{std::move(body), std::move(contentType), chunked};
}

// A file at the same path under root shows through again once the document is gone.
void ContentServer::Remove(const std::string& path) {
    std::lock_guard lock(impl_->m);
    impl_->docs.erase(path);
}

// Comes before a document or file at the same path, and Remove does not take it away.
void ContentServer::Redirect(std::string from, std::string to, int status) {
    std::lock_guard lock(impl_->m);
    impl_->redirects[std::move(from)] = {std::move(to), status};
}

// A copy, oldest first, so the caller can read it while requests keep coming in.
std::vector<ContentServerRequest> ContentServer::Requests() const {
    std::lock_guard lock(impl_->m);
    return {impl_->requests.begin(), impl_->requests.end()};
}

// Counts what the history still holds: requests dropped for its limits are not in the number.
int ContentServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(impl_->m);
    int n = 0;
    for (auto& r : impl_->requests)
        if (r.path == path) ++n;
    return n;
}

}  // namespace km::test
