#include "outpost/interface.hpp"

#include "outpost/domain_editor.hpp"
#include "outpost/flows.hpp"

namespace kestro::outpost {
namespace {

// Without `ssl`, callers pass the empty text for the issuer.
Issuer issuer_from(bool ssl, nb::handle cert_issuer) { return ssl ? Issuer(nb::cast<int>(cert_issuer)) : std::nullopt; }

}  // namespace

nb::tuple interface::confirm_or_edit_info(const nb::object& d, nb::handle info) {
    const stack::Identity node = outpost::confirm_or_edit_info(Dialog(d), info);
    return nb::make_tuple(node.uuid, node.hostname, node.isp_name, node.ip_origin, node.ip_edge);
}

nb::tuple interface::select_cert_issuer(const nb::object& d) {
    const Issuer issuer = outpost::select_cert_issuer(Dialog(d));
    return issuer ? nb::make_tuple(*issuer, true) : nb::make_tuple("", false);
}

std::pair<Strings, Strings> interface::handle_domains(const nb::object& d, const Strings& domain_list_from_origin,
                                                      const std::optional<Strings>& domain_list,
                                                      const MaybeStrings& organization_list) {
    Sites sites = without_organizations(domain_list.value_or(domain_list_from_origin));
    for (size_t i = 0; domain_list && organization_list && i < sites.size(); ++i) {
        sites[i].organization = organization_list->at(i).value_or("");
    }
    std::pair<Strings, Strings> lists;
    for (const Site& site : outpost::handle_domains(Dialog(d), domain_list_from_origin, sites)) {
        lists.first.push_back(site.domain);
        lists.second.push_back(site.organization);
    }
    return lists;
}

void interface::finalize_setup(nb::handle uuid, const std::string& hostname, const std::string& isp_name,
                               const std::string& ip_edge, const std::string& ip_origin, const std::string& secret_key,
                               const nb::object& docker_mtu, const Strings& domain_list,
                               const Strings& organization_list, bool ssl, nb::handle cert_issuer) {
    (void)outpost::finalize_setup({{py::text(uuid), hostname, isp_name, ip_origin, ip_edge},
                                   secret_key,
                                   docker_mtu,
                                   paired(domain_list, organization_list),
                                   issuer_from(ssl, cert_issuer)});
}

void interface::create_nginx_conf(const std::string& ip, const Strings& domain_list, const std::string& ip_origin,
                                  bool ssl, const Strings& organization_list, nb::handle cert_issuer) {
    (void)outpost::create_nginx_conf(
        {ip, ip_origin, paired(domain_list, organization_list), issuer_from(ssl, cert_issuer)});
}

}  // namespace kestro::outpost
