#include <fcntl.h>
#include <sys/file.h>

#include "dov/archive.hpp"
#include "dov/gzip_writer.hpp"
#include "support/background.hpp"
#include "support/descriptor.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"

namespace kestro::dov {
namespace {

constexpr int kReadSize = 1 << 16;

// A file that went after the listing is left out, as GNU tar does: redis and SQLite remove their temporary files
// at any moment, and one of them must not cost the whole backup.
void add_file(const nb::object& tar, const std::string& path, bool is_regular) {
    const std::string name = path.substr(1);
    if (!is_regular) {
        (void)errors::attempt(PyExc_FileNotFoundError, [&] { tar.attr("add")(path, name, "recursive"_a = false); });
        return;
    }
    // Size and content come from one open file: redis renames a new dump over the old one at any moment.
    std::optional<files::Descriptor> opened;
    if (errors::attempt(PyExc_FileNotFoundError, [&] { opened.emplace(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK); })) {
        return;
    }
    const files::Descriptor& file = *opened;
    const nb::object content = py::from("builtins", "open")(file.number(), "rb", "closefd"_a = false);
    const py::Finally close([&] { content.attr("close")(); });
    const nb::object member = tar.attr("gettarinfo")("arcname"_a = name, "fileobj"_a = content);
    py::call_blocking(tar.attr("addfile"), nb::make_tuple(member, content));
}

// A directory that is missing or closed to us adds nothing; a failing disk must not pass for an empty one.
nb::list entries_of(const std::string& directory) {
    nb::list entries;
    const auto absent = nb::make_tuple(nb::handle(PyExc_FileNotFoundError), nb::handle(PyExc_NotADirectoryError),
                                       nb::handle(PyExc_PermissionError));
    (void)errors::attempt(absent, [&] { entries = nb::list(py::from("os", "scandir")(directory)); });
    return entries;
}

void add_tree(const nb::object& tar, const Tree& tree) {
    Strings subdirectories;
    for (const nb::handle entry : entries_of(tree.directory)) {
        background::stop_if_exiting();
        const std::string name = py::as_text(entry.attr("name"));
        const std::string path = files::join(tree.directory, name);
        const bool is_link = py::truthy(entry.attr("is_symlink")());
        // A link to a directory is stored as the link, as GNU tar does, and not entered.
        if (!is_link && py::truthy(entry.attr("is_dir")())) {
            if (name != tree.left_out) subdirectories.push_back(path);
        } else if (!name.ends_with(".bkp") && !files::is_unfinished_write(name)) {
            add_file(tar, path, !is_link && py::truthy(entry.attr("is_file")()));
        }
    }
    for (const std::string& path : subdirectories) add_tree(tar, {path, tree.left_out});
}

void write_members(const files::Descriptor& file, const std::vector<Tree>& trees) {
    GzipWriter compressed(file);
    const nb::object stream = py::from("types", "SimpleNamespace")(
        "write"_a = nb::cpp_function([&](const nb::bytes& data) { compressed.write({data.c_str(), data.size()}); }),
        "tell"_a = nb::cpp_function([&] { return compressed.size(); }));
    // An error's traceback may keep the stream for longer than the writer lives.
    const py::Finally detach([&] { stream.attr("__dict__").attr("clear")(); });
    const nb::object tar =
        py::from("tarfile", "TarFile")("fileobj"_a = stream, "mode"_a = "w", "encoding"_a = "utf-8",
                                       "format"_a = py::from("tarfile", "PAX_FORMAT"), "copybufsize"_a = kReadSize);
    for (const Tree& tree : trees) add_tree(tar, tree);
    tar.attr("close")();
    compressed.finish();
}

}  // namespace

void write_archive(const std::string& path, const std::vector<Tree>& trees) {
    files::Descriptor file(path, O_WRONLY | O_CREAT | O_NOFOLLOW, files::kSecret);
    // Another process that chose the same second would write into the same file.
    files::system_call(path, [&] { return ::flock(file.number(), LOCK_EX | LOCK_NB); });
    bool whole = false;
    const py::Finally discard([&] {
        if (!whole) ::unlink(path.c_str());
    });
    files::change_mode(path, files::kSecret);
    files::system_call(path, [&] { return ::ftruncate(file.number(), 0); });
    write_members(file, trees);
    file.sync();
    file.close();
    whole = true;
}

}  // namespace kestro::dov
