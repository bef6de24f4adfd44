#include "support/http.hpp"

#include <cmath>

#include "support/errors.hpp"
#include "support/exchange.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace kestro::http {
namespace {

constexpr double kLeastExchangeSeconds = 30;
// A decoded value holds some 50 to 100 bytes, however few it took in the text: 16 MiB of "[],", decoded, hold some
// 400 MiB. So an answer may have as many values as a sixteenth of its limit, which any usual answer is far from.
constexpr std::size_t kBytesPerValue = 16;

double exchange_seconds(const Options& options) { return std::max(3 * options.timeout, kLeastExchangeSeconds); }

nb::object parts_of(std::string_view url) { return py::from("urllib.parse", "urlsplit")(py::str(url)); }

// "https://Host" and "https://host:443" are one origin. Nothing for an address that can't be read.
std::optional<std::string> origin_of(std::string_view url) {
    return errors::or_nothing([&] {
        const nb::object parts = parts_of(url);
        const std::string scheme = py::as_text(parts.attr("scheme"));
        const nb::object port = parts.attr("port");
        const char* usual_port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
        return text::cat(scheme, "://", py::text(parts.attr("hostname")), ':',
                         port.is_none() ? usual_port : py::text(port));
    });
}

bool same_origin(std::string_view url, const std::optional<std::string>& origin) {
    const auto other = origin_of(url);
    return origin && other && *other == *origin;
}

bool is_loopback(std::string_view url) {
    const auto loopback = errors::or_nothing([&] {
        const nb::object host = parts_of(url).attr("hostname");
        if (host.is_none()) return false;
        if (text::lower(py::as_text(host)) == "localhost") return true;
        return py::truthy(py::from("ipaddress", "ip_address")(host).attr("is_loopback"));
    });
    return loopback.value_or(false);
}

// On a redirect off the request's origin the caller's headers stay behind, as the library leaves Authorization.
// The session lives as long as this function, which it holds: a reference to it would be a cycle.
void keep_headers_at_home(nb::handle session, const std::optional<std::string>& origin,
                          const OrderedMap<std::string>& headers) {
    Strings names;
    for (const auto& [name, value] : headers) names.push_back(name);
    const nb::object rebuild_auth = session.type().attr("rebuild_auth");
    session.attr("rebuild_auth") =
        nb::cpp_function([session, rebuild_auth, origin, names](nb::handle next, nb::handle response) {
            rebuild_auth(session, next, response);
            exchange::release_head(response);
            if (same_origin(py::as_text(next.attr("url")), origin)) return;
            for (const std::string& name : names) next.attr("headers").attr("pop")(name, nb::none());
        });
}

// A redirect elsewhere ends the exchange, and is its answer.
void stay_at_home(nb::handle session, const std::optional<std::string>& origin) {
    const nb::object target_of = session.type().attr("get_redirect_target");
    session.attr("get_redirect_target") = nb::cpp_function([session, target_of, origin](nb::handle response) {
        nb::object target = target_of(session, response);
        if (target.is_none()) return target;
        const nb::object address = py::from("urllib.parse", "urljoin")(response.attr("url"), target);
        return same_origin(py::as_text(address), origin) ? target : nb::none();
    });
}

nb::dict keywords_of(const Options& options) {
    const nb::dict keywords;
    keywords["headers"] = options.headers;
    keywords["params"] = options.query;
    keywords["timeout"] = options.timeout;
    if (options.connect_timeout) keywords["timeout"] = nb::make_tuple(*options.connect_timeout, options.timeout);
    if (options.json) keywords["json"] = options.json;
    if (options.body) keywords["data"] = py::bytes(*options.body);
    keywords["allow_redirects"] = options.redirects != Redirects::none;
    keywords["stream"] = true;
    return keywords;
}

// The environment's proxies stay out, and the rest of what the library takes from it stays: the certificate
// authorities of REQUESTS_CA_BUNDLE or CURL_CA_BUNDLE, and .netrc. The session lives as long as these functions,
// which it holds: a reference to it would be a cycle.
void without_environment_proxies(nb::handle session) {
    const auto copy_of = [](nb::handle proxies) -> nb::object {
        return proxies.is_none() ? nb::dict() : proxies.attr("copy")();
    };
    const nb::object merge = session.type().attr("merge_environment_settings");
    // Called as (url, proxies, stream, verify, cert).
    session.attr("merge_environment_settings") = nb::cpp_function([session, merge, copy_of](const nb::args& arguments) {
        // The library adds the environment's proxies to the caller's own, in place.
        const nb::object own = copy_of(arguments[1]);
        nb::object settings = merge(session, *arguments);
        settings["proxies"] = py::from("requests.sessions", "merge_setting")(own, session.attr("proxies"));
        return settings;
    });
    // On a redirect, as the library's own with `trust_env` off: it would look the environment up again.
    session.attr("rebuild_proxies") = nb::cpp_function([copy_of](const nb::args& arguments) {
        arguments[0].attr("headers").attr("pop")("Proxy-Authorization", nb::none());
        return copy_of(arguments[1]);
    });
}

// The library's own texts show the whole address, with a user and password where it has them.
void hide_user_information(nb::handle exception) {
    nb::list arguments;
    for (const nb::handle argument : exception.attr("args")) {
        const std::string shown = py::text(argument);
        const std::string hidden = without_user_information(shown);
        arguments.append(hidden == shown ? nb::borrow(argument) : py::str(hidden));
    }
    exception.attr("args") = nb::tuple(arguments);
}

[[noreturn]] void time_out(const std::string& url, double seconds) {
    errors::raise(error("Timeout"), text::cat(without_user_information(url), ": no whole answer within ",
                                              static_cast<long long>(std::ceil(seconds)), " seconds"));
}

}  // namespace

nb::object Response::json() const {
    const nb::object body = response_.attr("content");
    if (nb::isinstance<nb::bytes>(body) &&
        json::values_in({PyBytes_AS_STRING(body.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(body.ptr()))}) >
            answer_limit_ / kBytesPerValue) {
        exchange::refuse_as_too_large(response_, answer_limit_);
    }
    return response_.attr("json")();
}

const Response& Response::raise_for_status() const {
    const auto refused = errors::attempt(error("HTTPError"), [&] { response_.attr("raise_for_status")(); });
    if (refused) {
        hide_user_information(refused->value());
        refused->rethrow();
    }
    return *this;
}

Response request(const char* method, const std::string& url, const Options& options) {
    const nb::object session = py::from("requests", "Session")();
    const py::Finally close([&] { session.attr("close")(); });
    if (!options.environment_proxies || is_loopback(url)) without_environment_proxies(session);
    // The codings that the answer reader undoes: urllib3's own, without its optional libraries.
    py::set(session.attr("headers"), "Accept-Encoding", py::str("gzip, deflate"));
    const auto origin = origin_of(url);
    keep_headers_at_home(session, origin, options.headers);
    if (options.redirects == Redirects::within_origin) stay_at_home(session, origin);
    const nb::dict keywords = keywords_of(options);
    const double seconds = exchange_seconds(options);
    nb::object response;
    std::optional<errors::Error> failure;
    bool late = false;
    {
        const exchange::Deadline deadline(session, seconds);
        const nb::dict hooks;
        // The reader lives as long as the answer, and the session is done with first.
        const nb::object redirecting = options.redirects == Redirects::none ? nb::none() : nb::weakref(session);
        hooks["response"] = exchange::answer_reader(deadline, {options.answer_limit, options.read_answer, redirecting});
        keywords["hooks"] = hooks;
        failure = errors::attempt(
            [&] { response = py::call_blocking(session.attr("request"), nb::make_tuple(method, url), keywords); });
        late = deadline.passed();
    }
    if (late) time_out(url, seconds);
    if (!failure) return Response(response, options.answer_limit);
    // The library's own text quotes the header's value, which may be a token.
    if (failure->is(error("InvalidHeader")))
        errors::raise(error("InvalidHeader"), "Invalid header in the request to " + without_user_information(url));
    if (failure->is(error("RequestException"))) hide_user_information(failure->value());
    failure->rethrow();
}

nb::object error(const char* name) { return py::from("requests.exceptions", name); }

bool is_too_large(nb::handle error) { return exchange::is_too_large(error); }

std::string quote(std::string_view segment) {
    return py::as_text(py::from("urllib.parse", "quote")(py::bytes(segment), "safe"_a = ""));
}

std::string without_user_information(std::string_view text) {
    std::string result;
    for (std::size_t start = 0;;) {
        const std::size_t scheme_end = text.find("://", start);
        if (scheme_end == text.npos) return result.append(text.substr(start));
        const std::size_t authority = scheme_end + 3;
        const std::size_t authority_end = std::min(text.find_first_of("/?#\\ \t\r\n'\"<>", authority), text.size());
        const std::size_t at = text.substr(authority, authority_end - authority).rfind('@');
        result.append(text.substr(start, authority - start));
        start = at == text.npos ? authority : authority + at + 1;
    }
}

}  // namespace kestro::http
