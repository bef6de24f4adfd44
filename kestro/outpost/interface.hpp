// The operations whose arguments or results have another shape in Python than in here.
#pragma once

#include "support/python.hpp"

namespace kestro::outpost::interface {

using MaybeStrings = std::optional<std::vector<std::optional<std::string>>>;

nb::tuple confirm_or_edit_info(const nb::object& d, nb::handle info);
nb::tuple select_cert_issuer(const nb::object& d);
std::pair<Strings, Strings> handle_domains(const nb::object& d, const Strings& domain_list_from_origin,
                                           const std::optional<Strings>& domain_list,
                                           const MaybeStrings& organization_list);
void finalize_setup(nb::handle uuid, const std::string& hostname, const std::string& isp_name,
                    const std::string& ip_edge, const std::string& ip_origin, const std::string& secret_key,
                    const nb::object& docker_mtu, const Strings& domain_list, const Strings& organization_list,
                    bool ssl, nb::handle cert_issuer);
void create_nginx_conf(const std::string& ip, const Strings& domain_list, const std::string& ip_origin, bool ssl,
                       const Strings& organization_list, nb::handle cert_issuer);

}  // namespace kestro::outpost::interface
