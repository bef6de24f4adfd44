// Whether the platform's web services answer from this node.
#include "node/client.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/http.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

struct Service {
    const char* scheme;
    const char* host_setting;
    const char* rest = "";
};

std::optional<std::string> probe(const Service& service, const OrderedMap<std::string>& headers = {}) {
    const std::string host = settings::get(service.host_setting);
    if (host.empty()) return "FALHOU - " + settings::missing_text(service.host_setting);
    const std::string url = text::cat(service.scheme, "://", host, service.rest);
    int status = 0;
    const auto error = errors::attempt(
        [&] { status = http::get(url, {.headers = headers, .timeout = 10, .read_answer = false}).status(); });
    if (!error) return status == 200 ? "OK" : "PROBLEM";
    // A time-out while connecting is of both classes.
    if (error->is(http::error("Timeout"))) return "FALHOU - Timeout";
    if (error->is(http::error("ConnectionError"))) return "FALHOU - Not Answer";
    log::info(error->text());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_vod_api() {
    node::load();
    return probe({"http", "VOD_API_HOST", ":5124/categories"}, node::headers());
}

std::optional<std::string> check_shop_domain() { return probe({"https", "SHOP_HOST"}); }

}  // namespace kestro::toolbelt::operations
