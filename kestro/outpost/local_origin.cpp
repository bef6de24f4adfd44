#include "outpost/origin_link.hpp"
#include "stack/record.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using stack::kOrigin;

stack::Values unquoted_values(std::string_view env_text) {
    stack::Values values;
    for (const std::string& line : text::lines(env_text)) {
        const auto pair = text::cut(text::strip(line), "=");
        if (pair) values.entry(pair->first) = text::strip(text::strip(text::strip(pair->second), "\""), "'");
    }
    return values;
}

nb::dict origin_info(nb::handle fields, nb::handle domains) {
    const auto field = [&](const char* key) { return py::get(fields, key, py::str("")); };
    nb::dict info;
    info["UUID"] = field("UUID");
    info["HOSTNAME"] = field("HOSTNAME");
    info["PROJECT_NAME"] = field(py::truthy(field("PROJECT_NAME")) ? "PROJECT_NAME" : "SERVER_NAME");
    info["IP_ORIGIN"] = field("IP_ORIGIN");
    info["SERVER_HOST"] = field("IP_ORIGIN");
    info["SECRET_KEY"] = field("SECRET_KEY");
    info["DOMAIN_LIST"] = domains;
    return info;
}

}  // namespace

nb::dict load_origin_info_if_same_host() {
    if (files::is_file(kOrigin.record_file())) {
        const nb::object record = stack::read_unverified_record(kOrigin);
        return origin_info(py::get(record, "env_fields", nb::dict()), py::get(record, "domain_list", nb::list()));
    }
    if (!files::is_file(kOrigin.env_file())) return {};
    return origin_info(nb::cast(unquoted_values(files::read(kOrigin.env_file()))), nb::list());
}

}  // namespace kestro::outpost
