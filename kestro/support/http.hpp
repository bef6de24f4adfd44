// HTTP, by `requests`. Every request has a time-out for each wait and one for the whole exchange, and every answer
// a size limit.
#pragma once

#include "support/python.hpp"

namespace kestro::http {

constexpr std::size_t kMebibyte = 1024 * 1024;

enum class Redirects {
    follow,
    within_origin,  // a redirect to another scheme, host or port is the answer
    none,           // a redirect is the answer
};

struct Options {
    // They go only to the scheme, host and port of `url`: a redirect elsewhere is followed without them.
    OrderedMap<std::string> headers;
    OrderedMap<std::string> query;
    nb::object json;                        // sent as a JSON body when set
    std::optional<std::string> body;        // sent as it is
    double timeout = 30;                    // seconds to connect, and of silence after that
    std::optional<double> connect_timeout;  // where connecting has a limit of its own
    // False for the stacks' own services on private addresses: a proxy would see their secrets, or not reach them.
    // Loopback never goes through the environment's proxy. Either way the environment's certificate authorities
    // count.
    bool environment_proxies = true;
    // Of the decoded body, of each stage of its decoding and of the heads of the redirects followed before it.
    std::size_t answer_limit = 16 * kMebibyte;
    bool read_answer = true;  // false when only the status counts: each body is then empty
    Redirects redirects = Redirects::follow;
};

class Response {
public:
    explicit Response(nb::object response, std::size_t answer_limit = 16 * kMebibyte)
        : response_(std::move(response)), answer_limit_(answer_limit) {}

    int status() const { return nb::cast<int>(response_.attr("status_code")); }
    // Below 400.
    bool ok() const { return py::truthy(response_.attr("ok")); }
    std::string text() const { return py::as_text(response_.attr("text")); }
    std::string content() const { return py::as_bytes(response_.attr("content")); }
    // Past the answer's limit in what the decoded answer would hold, the same error as a body past it.
    nb::object json() const;
    const Response& raise_for_status() const;
    // For an operation that hands the `requests` answer to its caller.
    const nb::object& object() const { return response_; }

private:
    nb::object response_;
    std::size_t answer_limit_;
};

// Past the whole exchange's limit, `requests.exceptions.Timeout`; past the answer's, a `RequestException` that
// `is_too_large` recognises. No error text shows the user information of an address.
Response request(const char* method, const std::string& url, const Options& options = {});
inline Response get(const std::string& url, const Options& options = {}) { return request("GET", url, options); }
inline Response post(const std::string& url, const Options& options = {}) { return request("POST", url, options); }

// A class of `requests.exceptions`, such as "RequestException" or "Timeout".
nb::object error(const char* name);
bool is_too_large(nb::handle error);
// One segment of a path, with "/" escaped too.
std::string quote(std::string_view segment);

// Every address in `text` without its user information: "https://agent:pass@host/x" is "https://host/x".
std::string without_user_information(std::string_view text);

}  // namespace kestro::http
