// A domain's nginx file, which is also the only record of the domain and its organisation.
#pragma once

#include "support/python.hpp"

namespace kestro::outpost {

struct Site {
    std::string domain;  // as the origin announced it, with or without a scheme
    std::string organization;
};
using Sites = std::vector<Site>;

// IndexError when a domain has no organisation.
Sites paired(const Strings& domains, const Strings& organizations);

// The domain without scheme and dots: the name of its file and of its caches.
std::string simplified(const std::string& domain);
// False for a domain that the validator refuses, or whose file would be one of the proxy's others.
bool is_servable(const std::string& domain);
// Two domains of other hosts that would have one file, where the later one would hide the first.
std::optional<std::pair<std::string, std::string>> sharing_a_file(const Sites& sites);
std::string render_server_file(const Site& site, bool with_tls);
// Whether a file that `render_server_file` made has its TLS server.
bool serves_tls(const std::string& content);

// The sites of the files that `render_server_file` made, by file name without ".conf". Other files are the host's.
OrderedMap<Site> read_server_files();
Sites installed_sites();
std::pair<Strings, Strings> get_domain_and_org_list();

}  // namespace kestro::outpost
