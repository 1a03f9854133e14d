// Which URLs the client may fetch. Remote documents hand us addresses, so the rule is strict:
// https anywhere, plain http only when the peer is this machine.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/net/http.hpp"

namespace km {
namespace {

struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    std::string Get(CURLUPart part) const {
        char* out = nullptr;
        if (curl_url_get(h, part, &out, 0) != CURLUE_OK || !out) return {};
        std::string s(out);
        curl_free(out);
        return s;
    }
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// curl has already normalised IPv4 spellings ("127.1", "2130706433", "0x7f.0.0.1") to dotted form.
bool IsLoopbackHost(const std::string& host) {
    std::string h = Lower(host);
    if (h == "localhost" || h == "[::1]") return true;
    int parts = 0, first = -1;
    size_t i = 0;
    while (i <= h.size()) {
        size_t j = h.find('.', i);
        if (j == std::string::npos) j = h.size();
        if (j == i || j - i > 3) return false;
        int v = 0;
        for (size_t k = i; k < j; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(h[k]))) return false;
            v = v * 10 + (h[k] - '0');
        }
        if (v > 255) return false;
        if (parts == 0) first = v;
        ++parts;
        i = j + 1;
    }
    return parts == 4 && first == 127;
}

bool Parse(UrlHandle& u, std::string_view url) {
    if (!u.h) return false;
    std::string s(url);
    if (s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos) return false;
    // Car names with spaces end up in pack URLs; curl encodes them.
    return curl_url_set(u.h, CURLUPART_URL, s.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) == CURLUE_OK;
}

}  // namespace

bool Http::IsUrlAllowed(std::string_view url, std::string* why, std::string* normalized) {
    auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    UrlHandle u;
    if (url.empty()) return refuse("empty URL");
    if (!Parse(u, url)) return refuse("malformed URL");
    std::string scheme = u.Get(CURLUPART_SCHEME);
    std::string host = u.Get(CURLUPART_HOST);
    if (host.empty()) return refuse("URL has no host");
    if (scheme == "https") {
        // fine
    } else if (scheme == "http") {
        if (!IsLoopbackHost(host)) return refuse("plain http is allowed only to this machine; use https");
    } else {
        return refuse("scheme '" + scheme + "' is not allowed; use https");
    }
    if (normalized) *normalized = u.Get(CURLUPART_URL);
    return true;
}

std::string Http::RedactUrl(std::string_view url) {
    UrlHandle u;
    if (!Parse(u, url)) return "<malformed URL>";
    curl_url_set(u.h, CURLUPART_USER, nullptr, 0);
    curl_url_set(u.h, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(u.h, CURLUPART_QUERY, nullptr, 0);
    curl_url_set(u.h, CURLUPART_FRAGMENT, nullptr, 0);
    std::string s = u.Get(CURLUPART_URL);
    return s.empty() ? "<malformed URL>" : s;
}

namespace detail {
// Used by the client to keep loopback requests away from any configured proxy.
bool IsLoopbackUrlHost(std::string_view url) {
    UrlHandle u;
    return Parse(u, url) && IsLoopbackHost(u.Get(CURLUPART_HOST));
}
}  // namespace detail

}  // namespace km
