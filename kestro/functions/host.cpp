#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "functions/platform.hpp"
#include "support/coroutine.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/machine.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

using text::cat;

constexpr std::string_view kOwnAddress = "127.0.1.1";

// The name that the files hold: after a kill, or a full disk, between setting the kernel's name and writing them, the
// kernel already has the new one.
std::string old_host_name() {
    const Strings lines = text::lines(files::read_if_exists("/etc/hostname").value_or(""));
    const std::string name = lines.empty() ? "" : text::strip(lines.front());
    return name.empty() ? machine::host_name() : name;
}

// `label` as the whole word, or as the first label of a full name.
bool is_named(std::string_view word, std::string_view label) {
    return word.starts_with(label) && (word.size() == label.size() || word[label.size()] == '.');
}

// Renames the machine where it stands on its own lines of /etc/hosts; further names there, and every other line,
// stay. A file that names it nowhere gets a line of its own: added to another host's line, the name would take
// that host's full name.
std::string with_host_name(std::string_view hosts, const std::string& old_name, const std::string& name) {
    const std::string old_label = old_name.substr(0, old_name.find('.'));
    Strings lines = text::raw_lines(hosts);
    bool named = false;
    for (std::string& line : lines) {
        const size_t comment = std::min(line.find('#'), line.size());
        Strings words = text::words(line.substr(0, comment));
        if (words.empty() || words.front() != kOwnAddress) continue;
        bool renamed = false;
        for (auto word = words.begin() + 1; word != words.end(); ++word) {
            if (is_named(*word, old_label)) {
                *word = cat(name, word->substr(old_label.size()));
                renamed = true;
            }
            named = named || is_named(*word, name);
        }
        if (!renamed) continue;
        if (comment < line.size()) words.push_back(text::strip(line.substr(comment)));
        line = text::join(words, " ") + '\n';
    }
    if (named) return text::join(lines, "");
    return cat(hosts, hosts.empty() || hosts.ends_with('\n') ? "" : "\n", kOwnAddress, ' ', name, '\n');
}

// Only the directory itself: below it may lie terabytes. A share that is open already may refuse root's chmod.
void open_to_all(const std::string& directory) {
    files::make_directories(directory);
    const auto found = files::status(directory);
    if (!found || (found->st_mode & 0777) != 0777) files::change_mode(directory, 0777);
}

}  // namespace

void update_hostname(const std::string& hostname, const LogFile& log_file) {
    const std::string name = text::strip(hostname);
    if (!checkers::accepts("is_valid_hostname", name))
        errors::raise(PyExc_ValueError, cat("Invalid hostname '", name, "'"));
    if (name.size() > machine::kLongestHostName) {
        errors::raise(nb::handle(PyExc_OSError)(EINVAL, cat("Invalid hostname '", name, "': the kernel takes at most ",
                                                            machine::kLongestHostName, " characters")));
    }
    const std::string old_name = old_host_name();
    machine::set_host_name(name);
    files::write("/etc/hosts", with_host_name(files::read_if_exists("/etc/hosts").value_or(""), old_name, name));
    // Last: until it is written, a second run takes the old name from it.
    files::write("/etc/hostname", name + '\n');
    functions::print_logging("Hostname set to " + name, log_file);
}

bool is_apt_service_installed(const std::string& package) {
    const auto query =
        process::run({"dpkg-query", "-W", "-f", "${db:Status-Status}\n", process::operand(package)}, process::kCapture);
    return text::is_one_of("installed", text::lines(query.out));
}

std::optional<std::string> get_product_from_machine() {
    if (files::is_directory(stack::kOrigin.directory) || files::is_directory(stack::kEdge.directory)) return "vinto";
    if (files::is_file("/usr/local/etc/zemo/engine.yml") || files::is_file("/usr/local/etc/vod/engine.yml")) {
        return "solvik";
    }
    return std::nullopt;
}

void adjust_redis_data_permission() {
    for (const std::string& directory : stack::kRedisDirectories) open_to_all(directory);
}

nb::object check_storage_async() {
    return coroutine::make({[]() -> nb::object {
        open_to_all(stack::kStorageDirectory);
        return nb::none();
    }});
}

}  // namespace kestro::platform
