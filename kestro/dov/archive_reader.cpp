#include "dov/archive.hpp"
#include "support/errors.hpp"

namespace kestro::dov {
namespace {

constexpr size_t kTarBlock = 512;
constexpr int kReadSize = 1 << 16;

// Reading to the end is what checks gzip's checksum. And `tarfile` stops quietly at a bad or missing header,
// so only the closing zeros show that it saw every member.
void require_proper_end(const nb::object& stream) {
    size_t zeros = 0;
    bool only_zeros = true;
    for (std::string rest; !(rest = py::as_bytes(stream.attr("read")(kReadSize))).empty();) {
        only_zeros &= rest.find_first_not_of('\0') == rest.npos;
        zeros += rest.size();
        py::check_signals();
    }
    if (!only_zeros || zeros < kTarBlock)
        errors::raise(py::from("tarfile", "ReadError"), "the end of its members is missing");
}

}  // namespace

ArchiveReader::ArchiveReader(const std::string& path)
    : file_(py::from("builtins", "open")(path, "rb")), close_([this] { file_.attr("close")(); }) {
    const auto error = errors::attempt([&] {
        const nb::object stream = py::from("zlib_ng.gzip_ng", "GzipNGFile")("", "rb", "fileobj"_a = file_);
        tar_ = py::from("tarfile", "TarFile")("fileobj"_a = stream, "encoding"_a = "utf-8");
        tar_.attr("getmembers")();
        end_of_members_ = stream.attr("tell")();
        require_proper_end(stream);
    });
    if (!error) return;
    // Damage shows as one of four libraries' errors, depending on where it is.
    const bool of_the_disk = error->is(PyExc_OSError) && !error->value().attr("errno").is_none();
    if (of_the_disk) error->rethrow();
    errors::raise(py::from("tarfile", "ReadError"), path + " is not a whole tar.gz archive: " + error->text());
}

void ArchiveReader::for_each(const std::function<void(nb::handle archive, nb::handle member)>& take) const {
    for (const nb::handle member : tar_) take(tar_, member);
    // The file may have changed since the check.
    const nb::object stream = tar_.attr("fileobj");
    stream.attr("seek")(end_of_members_);
    require_proper_end(stream);
}

}  // namespace kestro::dov
