// The nginx directives of both stacks, without indentation or enclosing braces.
#include "shellkit/shellkit.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::shellkit {
namespace {

using text::cat;

// Takes `first` by value, so `locations_edge` can extend the same headers for several locations
// without changing them.
Strings joined(Strings first, const Strings& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// ("origin.example", 7000) gives "server origin.example:7000;". Reusing the idle connections needs
// HTTP/1.1 and an empty Connection header, which `proxy_settings` sets.
Strings upstream(const std::string& address, int port) {
    return {cat("server ", address, ':', port, ';'), "keepalive 10;"};
}

Strings cors_headers() {
    return {"add_header Access-Control-Allow-Origin *;", "add_header Access-Control-Allow-Methods 'GET, OPTIONS';",
            "add_header Access-Control-Allow-Headers 'Accept, Content-Type';"};
}

// `return` answers within nginx, so a location made of these lines contacts no upstream.
Strings uncached_answer(int status) {
    return joined(cors_headers(), {"add_header Cache-Control 'max-age=0, no-cache';", cat("return ", status, ';')});
}

// A target without a path passes the request's path on unchanged. With one, as in
// "origin_play/assets/", that path replaces the part that the location matched.
std::string proxy_pass(const char* target) { return cat("proxy_pass         http://", target, ';'); }

// nginx drops the server's `proxy_set_header` lines in a location that has its own, which is why
// Host and X-Real-IP are repeated here.
Strings api_headers(const std::string& domain) {
    return {cat("proxy_set_header   Domain               \"", domain, "\";"),
            "proxy_set_header   Host                 $host;", "proxy_set_header   X-Real-IP            $remote_addr;",
            "proxy_set_header   X-Real-User-Agent    $http_user_agent;"};
}

Strings proxy_settings() {
    return {"root /var/www;",
            "proxy_redirect off;",
            "proxy_http_version 1.1;",
            "proxy_set_header Connection \"\";",
            "proxy_set_header   Host                 $host;",
            "proxy_set_header   X-Real-IP            $remote_addr;",
            "proxy_set_header   X-Forwarded-For      $proxy_add_x_forwarded_for;",
            "proxy_set_header   X-Forwarded-Proto    $scheme;"};
}

std::string server_name(const std::string& domain) { return cat("server_name ", domain, ';'); }

}  // namespace

Blocks upstreams_origin(const std::string& origin_ip) { return {{"origin_api", upstream(origin_ip, 7000)}}; }

// The keys must include each upstream name that `locations_edge` proxies to. Some share an address
// and port but remain separate names.
Blocks upstreams_edge(const std::string& edge_ip, const std::string& origin_ip) {
    return {
        {"origin_api", upstream(origin_ip, 7000)},     {"origin_aaa", upstream(origin_ip, 7000)},
        {"origin_nep_hls", upstream(origin_ip, 1973)}, {"origin_nep_mp4", upstream(origin_ip, 7077)},
        {"origin_msd", upstream(origin_ip, 2336)},     {"origin_play", upstream(origin_ip, 5173)},
        {"edge_api", upstream(edge_ip, 7005)},
    };
}

// The keys are what follows `location`. nginx prefers the regular expression to the plain prefix,
// so a path under /api/ that ends in .m3u8 gets the second block.
Blocks locations_origin() {
    return {
        {"/api/", {proxy_pass("origin_api")}},
        {"~\\.(m3u8)$", joined({"add_header Cache-Control 'max-age=2';"}, cors_headers())},
    };
}

// Locations that start with "@" can be reached only by a redirect inside nginx. For /media and
// /export the rewrite captures the rest of the path: "/media/live/a.m3u8" leaves "/live/a.m3u8" in
// `$1`, which `proxy_pass` appends to the upstream's name.
Blocks locations_edge(const std::string& domain, const std::string& organization) {
    const Strings headers = api_headers(domain);
    return {
        {"@_authoff", uncached_answer(200)},
        {"@_unauthorized", uncached_answer(401)},
        {"= /", {proxy_pass("origin_play")}},
        {"/assets/", {proxy_pass("origin_play/assets/")}},
        {"/api/der-irevoz/v1", joined(headers, {proxy_pass("origin_api/api/der-irevoz/v1")})},
        {"/api/outpost/v1", joined(headers, {proxy_pass("edge_api/api/outpost/v1")})},
        {"/media", {"rewrite ^/media(.*) /$1 break;", "proxy_pass     http://origin_nep_hls$1;"}},
        {"/export", {"rewrite ^/export(.*) /$1 break;", "proxy_pass     http://origin_nep_mp4$1;"}},
        {"/", {proxy_pass("origin_play")}},
        {"/auth", joined(headers, {cat("proxy_set_header org \"", organization, "\";"), proxy_pass("origin_aaa")})},
    };
}

Strings server80(const std::string& domain, bool ssl) {
    Strings lines = joined({"listen 80;", "listen [::]:80;", server_name(domain)}, proxy_settings());
    if (domain.empty() || !ssl) return lines;
    return joined(lines, {"location = / {", cat("    return 302 https://", domain, "$request_uri;"), "}"});
}

// The domain must be the bare name, as it is also certbot's directory name. Both certificate files
// must exist before nginx loads this server, or it rejects the configuration.
Strings server443(const std::string& domain) {
    return joined({"listen 443 ssl http2;", "listen [::]:443 ssl http2;",
                   cat("ssl_certificate /etc/letsencrypt/live/", domain, "/fullchain.pem;"),
                   cat("ssl_certificate_key /etc/letsencrypt/live/", domain, "/privkey.pem;"), server_name(domain)},
                  proxy_settings());
}

// `default_server` makes this block answer requests on 2336 whose host name matches no other
// server there.
Strings server2336() {
    return {"listen 2336 default_server;", "listen [::]:2336 default_server;", "root /var/www;",
            server_name(settings::require("BASE_DOMAIN"))};
}

}  // namespace kestro::shellkit
