// The video-on-demand API, and what the node needs to ask it.
#include "reelprobe/records.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/http.hpp"
#include "support/machine.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "support/yaml.hpp"

namespace kestro::reelprobe {
namespace {

http::Response request_titles(nb::handle env) {
    const std::string api = py::as_text(env.attr("vod_api"));
    // Only now, and not in `Env`: a diagnosis makes one without asking the API anything.
    if (api.starts_with(':')) errors::raise(PyExc_RuntimeError, settings::missing_text("VOD_API_HOST"));
    const http::Options options{
        .headers = {{"uuid", py::as_text(env.attr("uuid"))}, {"hostname", py::as_text(env.attr("hostname"))}},
        .timeout = 600,
        // The catalogue: 100,000 titles are some 8 MiB.
        .answer_limit = 256 * http::kMebibyte};
    return http::get(text::cat("http://", api, "/info/minimal"), options).raise_for_status();
}

}  // namespace

Env::Env()
    : conf(yaml::parse(files::read(machine::kVodEngineFile))),
      origin_host(py::at(conf, "origin")),
      hostname(machine::host_name()),
      uuid(text::strip(text::split(files::read(machine::kIdentityFile), "\n").front())),
      vod_api(settings::get("VOD_API_HOST") + ":5124") {}

nb::object VodClientAPI::minimal() const {
    std::optional<http::Response> answer;
    const auto error = errors::attempt(http::error("RequestException"), [&] { answer = request_titles(env); });
    if (!error) return answer->json();
    log::error(error->is(http::error("Timeout")) ? "Timeout error in VodClientAPI.minimal"
                                                 : "Error in VodClientAPI.minimal: " + error->text());
    error->rethrow();
}

}  // namespace kestro::reelprobe
