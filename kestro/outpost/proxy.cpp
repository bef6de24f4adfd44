#include "outpost/proxy.hpp"

#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "stack/env_text.hpp"
#include "stack/nginx.hpp"
#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using stack::kEdge;
using text::cat;

const std::string kDirectory = kEdge.nginx_directory();

void say(std::string_view line) { functions::print_logging(line, kEdge.log); }

Site stripped(const Site& site) { return {text::strip(site.domain), text::strip(site.organization)}; }

void remove_other_sites(const Sites& sites) {
    for (const auto& file : read_server_files()) {
        const std::string& name = file.first;
        const auto is_this = [&](const Site& site) { return simplified(stripped(site).domain) == name; };
        if (std::any_of(sites.begin(), sites.end(), is_this)) continue;
        // The stack is up by now: a file that stays is no reason to leave the proxy unconfigured.
        const std::string path = cat(kDirectory, name, ".conf");
        if (const auto error = errors::attempt(PyExc_OSError, [&] { files::remove(path); })) {
            say(cat("Could not remove ", path, ": ", error->text()));
            continue;
        }
        files::remove_directory_if_empty(cat(kDirectory, "cache_", name));
    }
}

void prepare_directories(const std::string& name) {
    say("Creating NGINX config");
    stack::announced("Creating NGINX config directory", "Created NGINX config directory", kEdge.log, [&] {
        stack::make_directory(kDirectory, "Error on create NGINX config directory", kEdge.log);
        stack::or_fail("Error on create NGINX Cache directory", {},
                       [&] { files::make_directories(cat(kDirectory, "cache_", name)); });
    });
}

void write_upstreams(const Proxy& proxy) {
    say("Writing origin upstreams file...");
    const std::string path = kDirectory + stack::kUpstreamsFile;
    files::write(path, stack::render_upstreams(functions::upstreams_edge(proxy.ip, proxy.ip_origin)));
    say("File written in: " + path);
}

bool obtain_certificate(const Site& site, int issuer) {
    say("Generating SSL certificate...");
    bool issued = false;
    const auto error = errors::attempt(
        PyExc_OSError, [&] { issued = functions::generate_ssl(stack::without_scheme(site.domain), issuer); });
    if (error) say(error->text());
    return issued;
}

// Until the certificate is there, the domain keeps the TLS server it had, or gets a plain one, but always with its
// new organisation: whenever the request fails or is interrupted, the proxy has a whole server, and the file, which
// is the only record of the organisation, has the current one.
bool write_server_file(const Site& site, const Issuer& issuer) {
    const std::string name = simplified(site.domain);
    const std::string path = cat(kDirectory, name, ".conf");
    say(cat("Writing edge ", name, " file..."));
    const std::optional<std::string> old = issuer ? files::read_if_exists(path) : std::nullopt;
    const bool kept_tls = old && serves_tls(*old);
    files::write(path, render_server_file(site, kept_tls));
    if (issuer) {
        if (!obtain_certificate(site, *issuer)) {
            say(kept_tls ? "SSL Failed, file written with its previous TLS server"
                         : "SSL Failed, file written without TLS");
            return false;
        }
        files::write(path, render_server_file(site, true));
    }
    say(cat("File written in: ", kDirectory, name));
    return true;
}

}  // namespace

void require_valid(const Proxy& proxy) {
    for (const Site& site : proxy.sites) {
        if (!is_servable(text::strip(site.domain)))
            errors::raise(PyExc_ValueError, "Invalid domain: " + py::repr(py::str(site.domain)));
        if (!checkers::accepts("validate_organization", site.organization)) {
            errors::raise(PyExc_ValueError,
                          cat("Invalid organization for ", site.domain, ": ", py::repr(py::str(site.organization))));
        }
    }
    if (const auto pair = sharing_a_file(proxy.sites)) {
        errors::raise(PyExc_ValueError, cat("Invalid domains: ", py::repr(py::str(pair->first)), " and ",
                                            py::repr(py::str(pair->second)), " would share one server file"));
    }
    if (!proxy.issuer) return;
    settings::require("CERT_EMAIL");
    if (*proxy.issuer == functions::cert_issuers().get("ZeroSSL")) settings::require("ZEROSSL_API_KEY");
}

bool write_sites(const Proxy& proxy) {
    require_valid(proxy);
    bool complete = true;
    for (const Site& given : proxy.sites) {
        const Site site = stripped(given);
        prepare_directories(simplified(site.domain));
        write_upstreams(proxy);
        complete &= write_server_file(site, proxy.issuer);
    }
    functions::print_logging("Restarting edge-proxy");
    functions::os_system("sudo docker restart edge-proxy", "error on restart edge-proxy");
    functions::print_logging("Finished nginx configuration");
    return complete;
}

bool create_nginx_conf(const Proxy& proxy) {
    require_valid(proxy);
    remove_other_sites(proxy.sites);
    return write_sites(proxy);
}

}  // namespace kestro::outpost
