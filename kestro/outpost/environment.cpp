#include "outpost/environment.hpp"

#include "outpost/compose.hpp"
#include "stack/env_file.hpp"
#include "stack/record.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using text::cat;

struct Replica {
    const char* key;
    const char* host;
    const char* port;
};

constexpr Replica kReplicas[] = {
    {"REDIS_BUFFET", "dov-redis-buffet-slave", "6383"},
    {"REDIS_MICROWAVE", "dov-redis-microwave-slave", "6385"},
    {"REDIS_KIOSK", "dov-redis-kiosk-slave", "6388"},
};

std::string password_of(const Replica& replica) { return settings::require(cat(replica.key, "_PASSWORD")); }

// The replicas' entries are not read back: they follow the settings.
nb::object rebuilt(const nb::object& stored) {
    const nb::object fields = py::at(stored, "env_fields");
    const auto field = [&](const char* key) { return py::at(fields, key); };
    nb::object record = get_data(field("UUID"), field("HOSTNAME"), field("PROJECT_NAME"), field("SERVER_HOST"),
                                 py::as_text(field("IP_ORIGIN")), field("SECRET_KEY"), field("DOCKER_MTU"));
    console::print(stack::masked(record));
    return record;
}

stack::Filler filler(nb::handle info_data) {
    return [values = stack::env_fields(info_data)](const std::string& content) {
        return stack::with_values(content, values);
    };
}

}  // namespace

nb::dict get_data(nb::handle uuid, nb::handle hostname, nb::handle isp_name, nb::handle ip,
                  const std::string& ip_origin, nb::handle secret_key, nb::handle docker_mtu) {
    const nb::dict fields;
    fields["UUID"] = py::text(uuid);
    fields["HOSTNAME"] = hostname;
    fields["PROJECT_NAME"] = isp_name;
    fields["IP_ORIGIN"] = stack::without_scheme(ip_origin);
    fields["SERVER_NAME"] = hostname;
    fields["SERVER_HOST"] = ip;
    for (const Replica& replica : kReplicas) {
        py::set(fields, cat(replica.key, "_TO_GET_IP_HOST"), py::str(replica.host));
        py::set(fields, cat(replica.key, "_TO_GET_PORT"), py::str(replica.port));
        py::set(fields, cat(replica.key, "_TO_GET_PASSWORD"), py::str(password_of(replica)));
    }
    fields["SECRET_KEY"] = secret_key;
    fields["DOCKER_MTU"] = docker_mtu;

    nb::dict record;
    record["env_fields"] = fields;
    record["hostname"] = hostname;
    record["isp_name"] = isp_name;
    record["ip_origin"] = ip_origin;
    return record;
}

nb::dict record_of(const stack::Identity& node, const std::string& secret_key, nb::handle docker_mtu) {
    using py::str;
    return get_data(str(node.uuid), str(node.hostname), str(node.isp_name), str(node.ip_edge), node.ip_origin,
                    str(secret_key), docker_mtu);
}

void require_record_prerequisites() {
    for (const Replica& replica : kReplicas) password_of(replica);
    stack::jwt_key();
}

void generate_jwt_from_env() {
    const stack::Values env = stack::required_values(
        kEdge, files::read(kEdge.env_file()),
        {"UUID", "HOSTNAME", "PROJECT_NAME", "IP_ORIGIN", "SERVER_HOST", "SECRET_KEY", "DOCKER_MTU"});
    stack::save_jwt_with_info(
        kEdge, record_of(stack::identity_of(env), env.get("SECRET_KEY"), py::str(env.get("DOCKER_MTU"))));
}

nb::object get_jwt_with_info() { return stack::get_jwt_with_info(kEdge, generate_jwt_from_env, rebuilt); }

void configure_env(nb::handle info_data) { stack::configure_env(kEdge, info_data, filler(info_data)); }

void setup_env(nb::handle info_data) { stack::setup_env(kEdge, info_data, filler(info_data), true); }

void configure_docker_mtu(long long docker_mtu) {
    const auto recreate = [] {
        down_containers_edge();
        up_containers_edge();
    };
    require_record_prerequisites();
    stack::configure_docker_mtu(kEdge, docker_mtu, {generate_jwt_from_env, recreate});
}

}  // namespace kestro::outpost
