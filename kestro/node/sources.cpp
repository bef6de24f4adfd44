// The `source` command: apt's source entries.
#include <unistd.h>

#include <climits>

#include "node/handlers.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr const char* kDirectory = "/etc/apt/sources.list.d/";
// apt's cache can't hold a value of some 66,000 bytes (every apt command then aborts), so a limit far below that.
constexpr std::size_t kLongestValue = 4096;
// apt keeps each index that it fetches in a file named after the index's address, and adds up to 12 bytes to that name
// on the way (".lzma" and mkstemp's ".XXXXXX", or ".FAILED"): a longer name fails every `apt-get update`.
constexpr std::size_t kLongestIndexName = NAME_MAX - 12;

// Empty when the option was not given.
std::string field(nb::handle args, const char* name) {
    if (!flag(args, name)) return "";
    std::string value = py::text(args.attr(name));
    if (text::has_control_character(value)) {
        console::fail(text::cat("The source's ", name, " must not hold a line break or another control character."));
    }
    return value;
}

// A value that stands for one word of the line must not end it: a blank ends it, and "#" begins a comment.
std::string word(nb::handle args, const char* name) {
    std::string value = field(args, name);
    if (value.find_first_of(" #") != std::string::npos) {
        console::fail(text::cat("The source's ", name, " must be one word, without a blank or \"#\"."));
    }
    return value;
}

void require_apt_limit(const char* name, const std::string& value) {
    if (value.size() > kLongestValue) {
        console::fail(text::cat("The source's ", name, " is ", value.size(),
                                " bytes long, longer than apt takes: give at most ", kLongestValue, "."));
    }
}

std::string own_architecture() { return text::strip(process::output({"dpkg", "--print-architecture"})); }

std::string own_release() {
    std::string codename = py::text(py::from("distro", "codename")());
    if (codename.empty()) console::fail("This machine does not tell its release: give it with --release.");
    return codename;
}

std::string source_line(nb::handle args) {
    const std::string arch = word(args, "arch");
    // Within the options, a bracket would end them.
    if (arch.find_first_of("[]") != std::string::npos) console::fail("The source's arch must not hold a bracket.");
    const std::string url = word(args, "url");
    const std::string release = word(args, "release");
    if (url.empty()) console::fail(settings::missing_text("CENTRAL") + ", or give an address with --url");
    const OrderedMap<std::string> values{{"arch", arch.empty() ? own_architecture() : arch},
                                         {"url", url},
                                         {"release", release.empty() ? own_release() : release},
                                         {"section", field(args, "section")}};
    for (const auto& [name, value] : values) require_apt_limit(name.c_str(), value);
    return text::cat("deb [ arch=", values.get("arch"), ", trusted=", flag(args, "trusted") ? "yes" : "no", " ] ",
                     values.get("url"), ' ', values.get("release"), ' ', values.get("section"));
}

// A file of the parts directory: its content, or with `link` the node's file that it stands for.
struct Part {
    std::string name;
    std::string content_or_target;
    bool link = false;
};

// What apt says of a source list.
struct Reading {
    bool ok = false;
    std::string said;          // apt's words, where the files of the parts directory have the node's names
    Strings index_file_names;  // the name under which apt would keep each index that it would fetch
};

// With --print-uris, apt reads a source list and names each index that it would fetch, on a line that begins with its
// quoted address, without fetching anything. A file that it skips for its name gives no such line, and no error either.
// Without `node_list` the main list is empty; with it, it is the node's own.
Reading read_with_apt(const std::vector<Part>& parts, bool node_list) {
    const std::string scratch = py::as_text(py::from("tempfile", "mkdtemp")("prefix"_a = "kestro-source-"));
    const py::Finally clean([&] { files::remove_tree(scratch); });
    const std::string directory = files::join(scratch, "sources.list.d");
    files::make_directories(directory);
    for (const Part& part : parts) {
        const std::string path = files::join(directory, part.name);
        if (!part.link) {
            files::write(path, part.content_or_target);
        } else if (::symlink(part.content_or_target.c_str(), path.c_str()) != 0) {
            errors::raise_os_error(path);
        }
    }
    Strings command{"apt-get", "--print-uris", "update", "-o", "Dir::Etc::SourceParts=" + directory};
    command.insert(command.end(), {"-o", "Dir::State::Lists=" + files::join(scratch, "lists")});
    if (!node_list) command.insert(command.end(), {"-o", "Dir::Etc::SourceList=/dev/null"});
    const process::Result apt =
        process::run(command, {.out = process::Stream::capture, .err = process::Stream::merge, .timeout = 60});
    Reading reading{.ok = apt.ok(),
                    .said = text::replace(text::strip(text::decode(apt.out)), directory + "/", kDirectory)};
    for (const std::string& output : text::lines(apt.out)) {
        // 'address' name size hash; the address holds no blank, since the line's words hold none.
        const std::size_t end = output.starts_with('\'') ? output.find("' ") : std::string::npos;
        if (end == std::string::npos) continue;
        reading.index_file_names.push_back(output.substr(end + 2, output.find(' ', end + 2) - (end + 2)));
    }
    return reading;
}

void judge_alone(const std::string& file_name, const std::string& line) {
    const Reading alone = read_with_apt({{.name = file_name, .content_or_target = line}}, false);
    if (!alone.ok) console::fail("The source is not added, since apt can't read it:\n" + alone.said);
    if (alone.index_file_names.empty()) {
        console::fail(
            text::cat("The source is not added, since apt skips a file named ", file_name,
                      ": its name may hold only letters, digits, \"_\", \"-\" and \".\", and not begin with \".\"."));
    }
    for (const std::string& name : alone.index_file_names) {
        if (name.size() > kLongestIndexName) {
            console::fail(
                text::cat("The source is not added, since apt could not keep what it fetches from it: it names a ",
                          "file ", name, " (", name.size(), " bytes), and keeps none longer than ", kLongestIndexName,
                          ". Give a shorter url, release, section or arch."));
        }
    }
}

// apt checks the entries of all the node's sources against each other, so the new file is judged with the main list and
// every other file of the parts directory; the file that it replaces is not one of them.
void judge_with_the_other_sources(const std::string& file_name, const std::string& line) {
    std::vector<Part> others;
    for (const std::string& name : files::list(kDirectory)) {
        // apt reads no other names.
        if (name != file_name && (name.ends_with(".list") || name.ends_with(".sources"))) {
            others.push_back({.name = name, .content_or_target = kDirectory + name, .link = true});
        }
    }
    std::vector<Part> all = others;
    all.push_back({.name = file_name, .content_or_target = line});
    const Reading together = read_with_apt(all, true);
    if (together.ok) return;
    const Reading without = read_with_apt(others, true);
    if (without.ok) console::fail("The source is not added, since apt can't read it:\n" + together.said);
    // A node that is broken elsewhere can still get its source, which apt read well alone.
    console::print("apt can't read the node's other sources, so this one was judged alone. apt says of the others:\n" +
                   without.said);
}

void list_sources() {
    for (const std::string& name : files::list(kDirectory)) {
        console::print(text::replace(name, ".list", ""));
        console::print(text::decode(files::read(kDirectory + name)));
    }
}

}  // namespace

void source(nb::handle args) {
    const std::string name = field(args, "name");
    if (name.empty()) return list_sources();
    if (!files::is_single_component(name)) console::fail("The source's name must be a plain file name: " + name);
    const std::string line = source_line(args);
    judge_alone(name + ".list", line);
    judge_with_the_other_sources(name + ".list", line);
    files::write(text::cat(kDirectory, name, ".list"), line);
    console::print(text::cat("Added ", name, " to the list of sources."));
}

}  // namespace kestro::agent
