#include "outpost/proxy.hpp"

#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "stack/env_text.hpp"
#include "stack/nginx.hpp"
#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/snapshot.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using stack::kEdge;
using text::cat;

const std::string kDirectory = kEdge.nginx_directory();
constexpr double kDockerSeconds = 120;

void say(std::string_view line) { functions::print_logging(line, kEdge.log); }

Site stripped(const Site& site) { return {text::strip(site.domain), text::strip(site.organization)}; }

std::string server_path(const std::string& name) { return cat(kDirectory, name, ".conf"); }

// The names of our server files whose domains are not among `sites`.
Strings other_sites(const Sites& sites) {
    Strings names;
    for (const auto& file : read_server_files()) {
        const auto is_this = [&](const Site& site) { return simplified(stripped(site).domain) == file.first; };
        if (std::none_of(sites.begin(), sites.end(), is_this)) names.push_back(file.first);
    }
    return names;
}

void remove_sites(const Strings& names) {
    for (const std::string& name : names) {
        // The stack is up by now: a file that stays is no reason to leave the proxy unconfigured.
        const std::string path = server_path(name);
        if (const auto error = errors::attempt(PyExc_OSError, [&] { files::remove(path); })) {
            say(cat("Could not remove ", path, ": ", error->text()));
            continue;
        }
        files::remove_directory_if_empty(cat(kDirectory, "cache_", name));
    }
}

// What a run may change, as it was before: the nginx files (nothing for those that were not there), and the
// certificate files that the TLS servers read, kept as each request begins.
struct Saved {
    std::vector<std::pair<std::string, std::optional<std::string>>> nginx;
    std::vector<files::Snapshot> certificates;
};

Saved saved_files(const Proxy& proxy, const Strings& leaving) {
    Strings paths{kDirectory + stack::kUpstreamsFile};
    for (const Site& site : proxy.sites) paths.push_back(server_path(simplified(stripped(site).domain)));
    for (const std::string& name : leaving) paths.push_back(server_path(name));
    Saved saved;
    for (const std::string& path : paths) saved.nginx.emplace_back(path, files::read_if_exists(path));
    return saved;
}

// Touches only what changed: a file that could not be removed may be one that can't be replaced either. Certificate
// files that were not there before stay: after a first issue, the server file put back has no TLS server to read them.
void put_back(const Saved& saved) {
    for (const auto& [path, content] : saved.nginx) {
        if (files::read_if_exists(path) == content) continue;
        if (content) {
            files::write(path, *content);
        } else {
            files::remove(path);
        }
    }
    // The latest first: a domain requested twice ends as it was before the first request.
    for (auto kept = saved.certificates.rbegin(); kept != saved.certificates.rend(); ++kept) kept->put_back();
}

// The proxy's own nginx judges: inside the container when it runs, else in a short-lived one from its image with
// its volumes. nginx's words when it refuses the files; nothing when it takes them, or when there is no proxy.
std::optional<std::string> refusal_of_proxy() {
    std::optional<std::string> refusal;
    const nb::tuple failures = nb::make_tuple(nb::handle(PyExc_OSError), py::from("subprocess", "TimeoutExpired"));
    const auto error = errors::attempt(failures, [&] {
        const process::Result proxy =
            process::run({"docker", "inspect", "--format", "{{.State.Running}} {{.State.Restarting}} {{.Config.Image}}",
                          "edge-proxy"},
                         process::capture_for(kDockerSeconds));
        const Strings state = text::words(proxy.out);
        if (!proxy.ok() || state.size() != 3) return;
        const Strings test = state[0] == "true" && state[1] == "false"
                                 ? Strings{"docker", "exec", "edge-proxy", "nginx", "-t"}
                                 : Strings{"docker",     "run",          "--rm",  "--network", "none", "--volumes-from",
                                           "edge-proxy", "--entrypoint", "nginx", state[2],    "-t"};
        const process::Result result = process::run(test, process::capture_for(kDockerSeconds));
        if (!result.ok()) refusal = text::strip(result.err + result.out);
    });
    if (error && !error->is(PyExc_FileNotFoundError)) return error->text();
    return refusal;
}

// The proxy goes on with the configuration it has when nginx would refuse the new one.
void restart_proxy(const Saved& before) {
    if (const auto refusal = refusal_of_proxy()) {
        put_back(before);
        for (const std::string& line : text::lines(*refusal)) say(line);
        say("nginx refused the new configuration: the files are as they were, and edge-proxy was not restarted");
        errors::exit(1);
    }
    functions::print_logging("Restarting edge-proxy");
    functions::os_system("sudo docker restart edge-proxy", "error on restart edge-proxy");
    functions::print_logging("Finished nginx configuration");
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

// The chain and the key, where the TLS server reads them; the proxy sees /etc/letsencrypt where we do.
Strings certificate_files(const std::string& host) {
    Strings paths;
    for (const std::string& line : functions::server443(host)) {
        const Strings words = text::words(line);
        if (words.size() == 2 && text::is_one_of(words[0], {"ssl_certificate", "ssl_certificate_key"}))
            paths.push_back(text::strip(words[1], ";\""));
    }
    return paths;
}

bool has_certificate_files(const std::string& host) {
    const Strings paths = certificate_files(host);
    return !paths.empty() && std::all_of(paths.begin(), paths.end(), files::is_file);
}

bool obtain_certificate(const Site& site, int issuer, Saved& saved) {
    say("Generating SSL certificate...");
    const std::string host = stack::without_scheme(site.domain);
    // The program may write through certbot's links, or point them elsewhere.
    for (const std::string& path : certificate_files(host)) saved.certificates.emplace_back(path);
    bool issued = false;
    const auto error = errors::attempt(PyExc_OSError, [&] { issued = functions::generate_ssl(host, issuer); });
    if (error) say(error->text());
    return issued && has_certificate_files(host);
}

// Until the certificate is there, the domain keeps the TLS server it had, or gets a plain one, but always with its
// new organisation: whenever the request fails or is interrupted, the proxy has a whole server, and the file, which
// is the only record of the organisation, has the current one.
bool write_server_file(const Site& site, const Issuer& issuer, Saved& saved) {
    const std::string name = simplified(site.domain);
    const std::string path = cat(kDirectory, name, ".conf");
    say(cat("Writing edge ", name, " file..."));
    const std::optional<std::string> old = issuer ? files::read_if_exists(path) : std::nullopt;
    const bool kept_tls = old && serves_tls(*old);
    files::write(path, render_server_file(site, kept_tls));
    if (issuer) {
        if (!obtain_certificate(site, *issuer, saved)) {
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
    // nginx refuses an upstream without an address, and the edge's own address is checked where it is typed.
    if (text::strip(proxy.ip_origin).empty())
        errors::raise(PyExc_ValueError, "No origin address for the upstreams: IP_ORIGIN is empty");
    if (!proxy.issuer) return;
    settings::require("CERT_EMAIL");
    if (*proxy.issuer == functions::cert_issuers().get("ZeroSSL")) settings::require("ZEROSSL_API_KEY");
}

namespace {

bool configure(const Proxy& proxy, const Strings& leaving) {
    require_valid(proxy);
    Saved before = saved_files(proxy, leaving);
    remove_sites(leaving);
    bool complete = true;
    for (const Site& given : proxy.sites) {
        const Site site = stripped(given);
        prepare_directories(simplified(site.domain));
        write_upstreams(proxy);
        complete &= write_server_file(site, proxy.issuer, before);
    }
    restart_proxy(before);
    return complete;
}

}  // namespace

bool write_sites(const Proxy& proxy) { return configure(proxy, {}); }

bool create_nginx_conf(const Proxy& proxy) { return configure(proxy, other_sites(proxy.sites)); }

}  // namespace kestro::outpost
