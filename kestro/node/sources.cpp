// The `source` command: apt's source entries.
#include "node/handlers.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr const char* kDirectory = "/etc/apt/sources.list.d/";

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
    return text::cat("deb [ arch=", arch.empty() ? own_architecture() : arch,
                     ", trusted=", flag(args, "trusted") ? "yes" : "no", " ] ", url, ' ',
                     release.empty() ? own_release() : release, ' ', field(args, "section"));
}

// With --print-uris, apt reads a source list and names each index that it would fetch, on a line that begins with a
// quote, without fetching anything. A file that it skips for its name gives no such line, and no error either.
void judge_with_apt(const std::string& file_name, const std::string& line) {
    const std::string scratch = py::as_text(py::from("tempfile", "mkdtemp")("prefix"_a = "kestro-source-"));
    const py::Finally clean([&] { files::remove_tree(scratch); });
    const std::string parts = files::join(scratch, "sources.list.d");
    files::make_directories(parts);
    files::write(files::join(parts, file_name), line);
    const process::Result apt =
        process::run({"apt-get", "--print-uris", "update", "-o", "Dir::Etc::SourceList=/dev/null", "-o",
                      "Dir::Etc::SourceParts=" + parts, "-o", "Dir::State::Lists=" + files::join(scratch, "lists")},
                     {.out = process::Stream::capture, .err = process::Stream::merge, .timeout = 60});
    if (!apt.ok()) {
        const std::string said = text::replace(text::strip(text::decode(apt.out)), parts + "/", kDirectory);
        console::fail("The source is not added, since apt can't read it:\n" + said);
    }
    for (const std::string& output : text::lines(apt.out)) {
        if (output.starts_with('\'')) return;
    }
    console::fail(
        text::cat("The source is not added, since apt skips a file named ", file_name,
                  ": its name may hold only letters, digits, \"_\", \"-\" and \".\", and not begin with \".\"."));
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
    judge_with_apt(name + ".list", line);
    files::write(text::cat(kDirectory, name, ".list"), line);
    console::print(text::cat("Added ", name, " to the list of sources."));
}

}  // namespace kestro::agent
