#include "dov/mount_unit.hpp"
#include "dov/rclone.hpp"
#include "support/clock.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

constexpr double kSecondsToPrintAddress = 2;
constexpr double kLookupSeconds = 20;

[[noreturn]] void raise_unauthorized() {
    errors::raise(PyExc_Exception, "Failed authorization. Please authorize again via /vinto/authorize-dropbox");
}

std::string in_home(const char* name) { return py::as_text(py::from("os.path", "expanduser")(text::cat("~/", name))); }

// The listener only: the port lies in the range of outgoing connections, so any service may be using it. lsof
// looks at every open file, and blocks on a share whose server has gone: one past its time has listed nothing.
void free_authorization_port() {
    process::Result listeners;
    (void)errors::attempt(py::from("subprocess", "TimeoutExpired"), [&] {
        listeners =
            process::run({"sudo", "lsof", "-t", "-iTCP:53682", "-sTCP:LISTEN"}, process::capture_for(kLookupSeconds));
    });
    for (const std::string& pid : text::words(listeners.out)) {
        if (text::is_decimal(pid)) process::run({"sudo", "kill", "-9", pid});
    }
}

std::optional<nb::object> stored_token() {
    const nb::object parser =
        py::from("configparser", "ConfigParser")("strict"_a = false, "interpolation"_a = nb::none());
    const std::string path = in_home(".config/rclone/rclone.conf");
    // The parser's own text quotes the line, which may hold a token.
    if (const auto error =
            errors::attempt(py::from("configparser", "Error"), [&] { parser.attr("read")(path, "utf-8"); })) {
        errors::raise(py::from("configparser", "Error"), path + " is not a valid INI file");
    }
    const std::string token = py::as_text(parser.attr("get")("dropbox", "token", "fallback"_a = ""));
    return errors::or_nothing([&] { return json::parse(token); });
}

// Seconds since the epoch.
double parse_rfc3339(const std::string& moment) {
    const auto groups =
        pattern::full_match(R"(([0-9-]{10}T[0-9:]{8})(\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2}))", text::upper(moment));
    if (!groups) errors::raise(PyExc_ValueError, "Invalid expiry of the Dropbox token: " + moment);
    const nb::object whole_seconds =
        clock::parse((*groups)[1] + (*groups)[3], "%Y-%m-%dT%H:%M:%S%z").attr("timestamp")();
    return nb::cast<double>(whole_seconds + nb::float_(py::str('0' + (*groups)[2])));
}

}  // namespace

void mount_dropbox_storage(const std::string& local_directory, const std::string& remote_directory) {
    if (!is_dropbox_authorized()) raise_unauthorized();
    add_rclone_mount_to_startup("dropbox:" + remote_directory, local_directory);
}

OrderedMap<std::string> authorize_dropbox() {
    free_authorization_port();
    // rclone prints the token into this file, so it does not keep an older one's mode.
    const std::string log = in_home("authorization_url.log");
    files::remove_if_exists(log);
    files::write(log, "", files::kSecret);
    process::start({"sudo", "nohup", "rclone", "config", "create", "dropbox", "dropbox", "--config", kRcloneConfig},
                   log);
    clock::sleep(kSecondsToPrintAddress);
    const auto address = pattern::search(R"(http://127\.0\.0\.1:\d+/auth\?state=[^\s]+)", files::read(log));
    if (!address) raise_unauthorized();
    return {{"auth_url", address->front()}};
}

bool is_dropbox_authorized() {
    const auto token = stored_token();
    const nb::object expiry = token ? py::get(*token, "expiry") : nb::none();
    return py::truthy(expiry) && clock::now() < parse_rfc3339(py::as_text(expiry));
}

}  // namespace kestro::dov
