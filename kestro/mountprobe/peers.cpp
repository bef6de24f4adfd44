// Chooses a CDN peer: the video-on-demand API lists them, and the origin ranks them.
#include "mountprobe/probe.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/http.hpp"
#include "support/json.hpp"
#include "support/machine.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "support/yaml.hpp"

namespace kestro::mountprobe {
namespace {

constexpr double kTimeout = 1800;

std::string refusal_text(const http::Response& answer) {
    const auto detail = errors::or_nothing([&] { return py::get(answer.json(), "detail"); });
    return text::cat("response ", answer.status(),
                     " detail: ", detail && py::truthy(*detail) ? py::text(*detail) : answer.text());
}

// The decoded answer; False after a warning.
nb::object ask(const std::function<http::Response()>& request) {
    nb::object decoded = nb::bool_(false);
    const auto error = errors::attempt([&] {
        const http::Response answer = request();
        if (!answer.ok()) return log::warning(refusal_text(answer));
        decoded = answer.json();
    });
    if (error) log::warning(error->text());
    return decoded;
}

std::string ranking_request(nb::handle peers) {
    nb::list candidates;
    for (const nb::handle peer : peers) {
        const nb::dict candidate;
        candidate["oid"] = py::at(peer, "id");
        candidate["host"] = py::at(peer, "ip");
        candidates.append(candidate);
    }
    const nb::dict body;
    body["cdns"] = candidates;
    return json::render(body);
}

nb::object first_ranked(nb::handle ranking, nb::handle peers, bool whole_record) {
    for (const nb::handle entry : ranking) {
        for (const nb::handle peer : peers) {
            if (py::at(entry, "id").equal(py::at(peer, "id")))
                return whole_record ? nb::borrow(peer) : py::at(peer, "ip");
        }
    }
    return nb::none();
}

nb::object first_available(nb::handle peers) {
    if (!py::truthy(peers)) errors::raise(PyExc_LookupError, "No peer is available");
    const nb::object peer = peers[0];
    nb::object address = py::at(peer, "ip");
    log::warning("Error in choosing the cdn,the first available will be used " + py::text(py::at(peer, "name")));
    return address;
}

}  // namespace

nb::object get_origin_ip() {
    nb::object origin = nb::none();
    const auto error =
        errors::attempt([&] { origin = py::at(yaml::parse(files::read(machine::kVodEngineFile)), "origin"); });
    if (error) console::print("Error on get origin ip: " + error->text());
    return origin;
}

nb::object get_available_peers() {
    return ask([] {
        return http::get(text::cat("http://", settings::require("VOD_API_HOST"), "/vod-cdns"), {.timeout = kTimeout});
    });
}

nb::object get_peer_ranks(nb::handle peers, nb::handle origin_ip) {
    return ask([&] {
        if (origin_ip.is_none()) errors::raise(PyExc_ValueError, "The origin's address is not known");
        const std::string port = py::text(py::from("kestro.mountprobe", "PEER_METRIC_PORT"));
        // The origin's own service: the environment's proxy may not reach it.
        const http::Options options{.headers = {{"Content-Type", "application/json"}},
                                    .body = ranking_request(peers),
                                    .timeout = kTimeout,
                                    .environment_proxies = false};
        return http::post(text::cat("http://", py::text(origin_ip), ':', port, "/metric/cdns"), options);
    });
}

nb::object get_best_peer(nb::handle whole_record) {
    const nb::object origin_ip = get_origin_ip();
    const nb::object peers = get_available_peers();
    const nb::object ranking = get_peer_ranks(peers, origin_ip);
    if (!py::truthy(ranking)) return first_available(peers);
    const auto best = errors::or_nothing([&] { return first_ranked(ranking, peers, py::truthy(whole_record)); });
    return best ? *best : first_available(peers);
}

}  // namespace kestro::mountprobe
