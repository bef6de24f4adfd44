#include "outpost/server_file.hpp"

#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "stack/env_text.hpp"
#include "stack/nginx.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using stack::without_scheme;
using text::cat;

constexpr std::string_view kSuffix = ".conf";

std::string cache_path(const std::string& directory) {
    return cat("proxy_cache_path /etc/nginx/conf.d/cache_", directory, "/ levels=1:2 keys_zone=");
}

// Zones are global to the proxy, so each file has its own. A colon would end the name.
std::string zone(std::string_view kind, const std::string& name) {
    return cat(kind, '_', text::replace(name, ":", "_"));
}

functions::Blocks locations(const Site& site) {
    functions::Blocks blocks = functions::locations_edge(site.domain, site.organization);
    for (auto& block : blocks) {
        for (std::string& line : block.second) {
            if (!line.starts_with("proxy_cache ")) continue;
            for (const char* kind : {"thumbnail_cache", "public_auth_cache"}) {
                line = text::replace(line, cat(' ', kind, ';'), cat(' ', zone(kind, simplified(site.domain)), ';'));
            }
        }
    }
    return blocks;
}

std::string header_value(const std::string& line) {
    const Strings pieces = text::split(line, "\"");
    return pieces.size() > 1 ? text::strip(pieces[1]) : "";
}

Site parse_server_file(const std::string& content) {
    std::string server_name;
    Site site;
    for (const std::string& line : text::lines(content)) {
        const Strings words = text::words(line);
        if (words.size() < 2) continue;
        if (words[0] == "server_name" && server_name.empty()) server_name = text::strip(words[1], ";");
        if (words[0] != "proxy_set_header") continue;
        if (words[1] == "Domain") site.domain = header_value(line);
        if (text::contains(words[1], "org") && site.organization.empty()) site.organization = header_value(line);
    }
    // Only the header has kept the scheme, and writing the file again must not change what it passes on.
    if (without_scheme(site.domain) != server_name) site.domain = server_name;
    return site;
}

}  // namespace

Sites paired(const Strings& domains, const Strings& organizations) {
    Sites sites;
    for (const std::string& domain : domains) {
        if (sites.size() == organizations.size())
            errors::raise(PyExc_IndexError, "No organization for the domain " + domain);
        sites.push_back({domain, organizations[sites.size()]});
    }
    return sites;
}

std::string simplified(const std::string& domain) { return text::replace(without_scheme(domain), ".", ""); }

bool is_servable(const std::string& domain) {
    return checkers::accepts("validate_domain", domain) &&
           !text::is_one_of(simplified(domain), {"", "upstreams", "hls-v6"});
}

std::optional<std::pair<std::string, std::string>> sharing_a_file(const Sites& sites) {
    std::map<std::string, std::string> hosts;
    for (const Site& site : sites) {
        const std::string domain = text::strip(site.domain);
        const auto [known, is_new] = hosts.try_emplace(simplified(domain), without_scheme(domain));
        if (!is_new && known->second != without_scheme(domain)) return std::pair{known->second, without_scheme(domain)};
    }
    return std::nullopt;
}

std::string render_server_file(const Site& site, bool with_tls) {
    const std::string name = simplified(site.domain);
    const std::string host = without_scheme(site.domain);
    const std::string caches =
        cat(cache_path(name), zone("thumbnail_cache", name), ":10m max_size=100m inactive=1440m;\n",
            cache_path(name + "_publicauth"), zone("public_auth_cache", name), ":10m max_size=100m inactive=30s;\n");
    const functions::Blocks all = locations(site);
    if (!with_tls) return cat(caches, stack::render_server(functions::server80(host, false), all), '\n');

    // The port-80 server has a "= /" of its own, which redirects.
    functions::Blocks plain = all;
    plain.erase_keys({"/auth", "/", "= /"});
    return cat(caches, stack::render_server(functions::server80(host, true), plain), "\n\n",
               stack::render_server(functions::server443(host), all));
}

bool serves_tls(const std::string& content) {
    const Strings lines = text::lines(content);
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        const Strings words = text::words(line);
        return words.size() > 1 && words[0] == "listen" && words[1] == "443";
    });
}

OrderedMap<Site> read_server_files() {
    const std::string directory = stack::kEdge.nginx_directory();
    OrderedMap<Site> sites;
    if (!files::is_directory(directory)) return sites;
    for (const std::string& entry : files::list(directory)) {
        if (!entry.ends_with(kSuffix) || !files::is_file(directory + entry)) continue;
        const std::string name = entry.substr(0, entry.size() - kSuffix.size());
        const std::string content = files::read(directory + entry);
        if (content.starts_with(cache_path(name))) sites.emplace_back(name, parse_server_file(content));
    }
    return sites;
}

Sites installed_sites() {
    Sites sites;
    for (const auto& file : read_server_files()) sites.push_back(file.second);
    return sites;
}

std::pair<Strings, Strings> get_domain_and_org_list() {
    std::pair<Strings, Strings> lists;
    for (const Site& site : installed_sites()) {
        lists.first.push_back(without_scheme(site.domain));
        lists.second.push_back(site.organization);
    }
    return lists;
}

}  // namespace kestro::outpost
