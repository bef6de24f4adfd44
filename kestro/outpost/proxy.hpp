// The configuration of the container `edge-proxy`.
#pragma once

#include "outpost/server_file.hpp"

namespace kestro::outpost {

// The value of a `CertIssuer`; nothing for plain HTTP.
using Issuer = std::optional<int>;

struct Proxy {
    std::string ip;
    std::string ip_origin;
    Sites sites;
    Issuer issuer;
};

// Raises for a domain or an organisation that the validators refuse, and for a missing setting of the issuer.
void require_valid(const Proxy& proxy);
// Writes the upstreams and the given sites and restarts the proxy. False when a certificate was not issued.
[[nodiscard]] bool write_sites(const Proxy& proxy);
// The same, and the sites that are not given go.
[[nodiscard]] bool create_nginx_conf(const Proxy& proxy);

}  // namespace kestro::outpost
