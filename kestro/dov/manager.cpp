#include "dov/manager.hpp"

#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "stack/env_file.hpp"
#include "support/errors.hpp"
#include "support/http.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using functions::print_logging;
using text::cat;

constexpr double kTimeoutSeconds = 180;

std::string address(std::string_view host, std::string_view endpoint) {
    return cat("http://", host, ":7000/api/der-irevoz/v1/", endpoint);
}

http::Options request_options() {
    return {.headers = {{"Content-Type", "application/json"},
                        {"manager-token", stack::get_env_variable_value(kOrigin, "MANAGER_TOKEN")}},
            .timeout = kTimeoutSeconds,
            .environment_proxies = false,
            .redirects = http::Redirects::within_origin};
}

nb::object error_detail(const http::Response& answer) {
    const auto detail = errors::or_nothing([&] { return py::get(answer.json(), "detail"); });
    return detail && py::truthy(*detail) ? *detail : py::str(answer.text());
}

void register_edge(const std::string& ip_origin, const nb::object& edge) {
    const nb::object organizations = get_info_from_dov(kOrganizationsEndpoint);
    if (!py::truthy(organizations)) {
        print_logging("organization not found");
        return;
    }
    edge["organization_id"] = py::at(organizations[nb::int_(0)], "id");
    http::Options options = request_options();
    options.body = json::render(edge);
    const http::Response answer = http::post(address(ip_origin, "edges/manager/"), options);
    if (!answer.ok()) print_logging(cat("status: ", answer.status(), ", detail: ", py::text(error_detail(answer))));
}

}  // namespace

nb::object http_exception(int status, nb::handle detail) {
    return py::from("fastapi", "HTTPException")("status_code"_a = status, "detail"_a = detail);
}

nb::object get_info_from_dov(const std::string& endpoint) {
    const std::string url = address(stack::get_env_variable_value(kOrigin, "IP_ORIGIN"), endpoint);
    const http::Response answer = http::get(url, request_options());
    const auto refused = errors::attempt(http::error("HTTPError"), [&] { answer.raise_for_status(); });
    if (!refused) return answer.json();
    const nb::object error = http_exception(answer.status(), error_detail(answer));
    error.attr("__cause__") = refused->value();
    errors::raise(error);
}

void add_edge_info_to_dov(const std::string& ip_origin, const std::string& ip_edge, const std::string& domain,
                          const std::string& label) {
    const stack::Values edge{{"host", ip_edge}, {"domain", domain}, {"label", label}};
    if (errors::attempt([&] { register_edge(ip_origin, nb::cast(edge)); })) {
        print_logging("erro inesperado ao adicionar informações do Edge no manager");
    }
}

}  // namespace kestro::dov
