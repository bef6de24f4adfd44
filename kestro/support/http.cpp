#include "support/http.hpp"

#include "support/errors.hpp"

namespace kestro::http {

const Response& Response::raise_for_status() const {
    response_.attr("raise_for_status")();
    return *this;
}

Response request(const char* method, const std::string& url, const Options& options) {
    const nb::dict keywords;
    keywords["headers"] = options.headers;
    keywords["params"] = options.query;
    keywords["timeout"] = options.timeout;
    if (options.connect_timeout) keywords["timeout"] = nb::make_tuple(*options.connect_timeout, options.timeout);
    if (options.json) keywords["json"] = options.json;
    if (options.body) keywords["data"] = py::bytes(*options.body);
    nb::object send = py::from("requests", "request");
    std::optional<py::Finally> close;
    if (!options.environment_proxies) {
        const nb::object session = py::from("requests", "Session")();
        session.attr("trust_env") = false;
        send = session.attr("request");
        close.emplace([session] { session.attr("close")(); });
    }
    nb::object response;
    const auto refused = errors::attempt(
        error("InvalidHeader"), [&] { response = py::call_blocking(send, nb::make_tuple(method, url), keywords); });
    // The library's own text quotes the header's value, which may be a token.
    if (refused) errors::raise(error("InvalidHeader"), "Invalid header in the request to " + url);
    return Response(response);
}

nb::object error(const char* name) { return py::from("requests.exceptions", name); }

std::string quote(std::string_view segment) {
    return py::as_text(py::from("urllib.parse", "quote")(py::bytes(segment), "safe"_a = ""));
}

}  // namespace kestro::http
