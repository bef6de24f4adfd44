#include "functions/client.hpp"
#include "functions/platform.hpp"
#include "stack/code_host.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

using text::cat;

constexpr double kInspectSeconds = 60;
constexpr double kLoginSeconds = 60;

// An image that is pinned to a digest stays as it is.
std::string with_tag(std::string_view compose, const std::string& registry, const std::string& tag) {
    const std::string image_line = cat(R"((\s*(?:-\s+)?image:\s*["']?)", pattern::escape(registry),
                                       R"(/[\w./-]+)(?::[^\s"'@]+)?(["'\s][\s\S]*)?)");
    std::string result;
    for (const std::string& line : text::raw_lines(compose)) {
        const auto groups = pattern::full_match(image_line, line);
        result += groups ? cat((*groups)[1], ':', tag, (*groups)[2]) : line;
    }
    return result;
}

// The digests under which the engine knows the image; none when it doesn't have it.
Strings local_digests(const std::string& image) {
    const auto found = process::run({"docker", "image", "inspect", "--format",
                                     "{{range .RepoDigests}}{{println .}}{{end}}", process::operand(image)},
                                    process::capture_for(kInspectSeconds));
    if (!found.ok() && !text::contains(text::lower(found.err), "no such image")) {
        errors::raise(PyExc_RuntimeError, cat("Error on inspect image ", image, ": ", text::strip(found.err)));
    }
    Strings digests;
    for (const std::string& reference : text::words(found.out)) digests.push_back(text::split(reference, "@").back());
    return digests;
}

std::string shortened(const std::string& digest) { return text::split(digest, ":").back().substr(0, 12); }

OrderedMap<std::string> update_row(nb::handle tag) {
    const std::string published = py::as_text(py::at(tag, "digest"));
    const Strings local = local_digests(py::as_text(py::at(tag, "location")));
    const std::string name = text::split(py::as_text(py::at(tag, "path")), ":").front();
    if (text::is_one_of(published, local)) {
        return {{"name", name}, {"current", shortened(published)}, {"latest", "up-to-date"}};
    }
    const std::string current = local.empty() ? "not installed" : shortened(local.front());
    return {{"name", name}, {"current", current}, {"latest", shortened(published)}};
}

}  // namespace

// A login that hangs, on an engine that is stuck, fails: the installers then ask again.
bool gitlab_login(const std::string& user_gitlab, const std::string& pass_gitlab, const LogFile& log_file) {
    process::Result login;
    const auto stuck = errors::attempt(py::from("subprocess", "TimeoutExpired"), [&] {
        login = process::run({"docker", "login", "--username=" + user_gitlab, "--password-stdin", stack::registry()},
                             {.out = process::Stream::capture,
                              .err = process::Stream::merge,
                              .input = pass_gitlab,
                              .timeout = kLoginSeconds});
    });
    functions::print_logging(stuck ? stuck->text() : text::strip(login.out), log_file);
    return !stuck && login.ok();
}

void edit_docker_compose_tags(const std::string& compose_file, const std::string& tag) {
    if (!pattern::full_match("[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}", tag)) {
        errors::raise(PyExc_ValueError, cat("Invalid image tag '", tag, "'"));
    }
    files::write(compose_file, with_tag(files::read(compose_file), stack::registry(), tag));
}

std::vector<OrderedMap<std::string>> get_vinto_images_updates(const std::string& token, const Strings& repositories) {
    settings::require("CODE_HOST");
    if (token.empty()) errors::raise(PyExc_RuntimeError, settings::missing_text("GITLAB_TOKEN"));
    std::vector<OrderedMap<std::string>> rows;
    std::set<std::string> asked;
    for (const std::string& address : repositories) {
        if (asked.insert(address).second) rows.push_back(update_row(stack::ask_code_host(address, token).json()));
    }
    return rows;
}

}  // namespace kestro::platform
