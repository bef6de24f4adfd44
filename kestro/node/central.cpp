#include "node/central.hpp"

#include "exceptions/client.hpp"
#include "node/client.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/http.hpp"
#include "support/json.hpp"
#include "support/machine.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

[[noreturn]] void fetching_failed(std::string_view reason) {
    exceptions::raise("CentralError", text::cat("Central fetching error: ", reason));
}

std::string compressed(std::string_view data) { return py::as_bytes(py::from("gzip", "compress")(py::bytes(data))); }

http::Response patch(std::string_view path, const http::Options& options) {
    const std::string address = central_address();
    if (address.empty()) fetching_failed(settings::missing_text("CENTRAL"));
    std::optional<http::Response> response;
    const auto error = errors::attempt(http::error("RequestException"), [&] {
        response = http::request("PATCH", text::cat(address, path), options).raise_for_status();
    });
    if (error) fetching_failed(error->text());
    return *response;
}

}  // namespace

std::string central_address() { return py::as_text(node::get("CENTRAL")); }

OrderedMap<std::string> initial_headers(std::string_view version) {
    return {
        {"uuid", ""},
        {"Hostname", machine::host_name()},
        {"Authorization", ""},
        {"Content-Encoding", "gzip"},
        {"Content-Type", "application/octet-stream"},
        {"Product-Type", ""},
        {"User-Agent", text::cat("kestro/", version, " (", py::as_text(py::from("platform", "platform")()), ')')},
    };
}

void load_identity(const std::string& conf) {
    const auto error = errors::attempt([&] {
        const std::string first_line = text::split(text::decode(files::read(conf + "/node.uuid")), "\n").front();
        node::get("HEADERS")["uuid"] = text::strip(first_line);
    });
    if (error) console::print("Node unregistered " + error->text());
}

nb::object report_inventory(nb::handle index, Timeout timeout) {
    const http::Response response = patch("/api/node/update", {.headers = node::headers(),
                                                               .body = compressed(json::render(index)),
                                                               .timeout = timeout.second,
                                                               .connect_timeout = timeout.first,
                                                               .redirects = http::Redirects::none});
    nb::object answer;
    const auto error = errors::attempt([&] { answer = response.json(); });
    if (error && http::is_too_large(error->value())) fetching_failed(error->text());
    if (error && error->is(PyExc_ValueError))
        exceptions::raise("CentralError", "Central response is not a valid JSON.");
    if (error) error->rethrow();
    return answer;
}

}  // namespace kestro::agent
