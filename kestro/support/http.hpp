// HTTP, by `requests`. Every request has a time-out.
#pragma once

#include "support/python.hpp"

namespace kestro::http {

struct Options {
    OrderedMap<std::string> headers;
    OrderedMap<std::string> query;
    nb::object json;                        // sent as a JSON body when set
    std::optional<std::string> body;        // sent as it is
    double timeout = 30;                    // seconds to connect, and of silence after that
    std::optional<double> connect_timeout;  // where connecting has a limit of its own
    // False for the stacks' own services on private addresses: a proxy would see their secrets, or not reach them.
    bool environment_proxies = true;
};

class Response {
public:
    explicit Response(nb::object response) : response_(std::move(response)) {}

    int status() const { return nb::cast<int>(response_.attr("status_code")); }
    // Below 400.
    bool ok() const { return py::truthy(response_.attr("ok")); }
    std::string text() const { return py::as_text(response_.attr("text")); }
    std::string content() const { return py::as_bytes(response_.attr("content")); }
    nb::object json() const { return response_.attr("json")(); }
    const Response& raise_for_status() const;
    // For an operation that hands the `requests` answer to its caller.
    const nb::object& object() const { return response_; }

private:
    nb::object response_;
};

Response request(const char* method, const std::string& url, const Options& options = {});
inline Response get(const std::string& url, const Options& options = {}) { return request("GET", url, options); }
inline Response post(const std::string& url, const Options& options = {}) { return request("POST", url, options); }

// A class of `requests.exceptions`, such as "RequestException" or "Timeout".
nb::object error(const char* name);
// One segment of a path, with "/" escaped too.
std::string quote(std::string_view segment);

}  // namespace kestro::http
