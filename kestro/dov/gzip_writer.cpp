#include "dov/gzip_writer.hpp"

#include "support/errors.hpp"

namespace kestro::dov {
namespace {

constexpr int kLevel = 9;
constexpr int kWindowBits = 15;
constexpr size_t kWindowSize = size_t{1} << kWindowBits;
// Larger blocks are no faster, and leave holes in the heap that grow with the file.
constexpr size_t kBlockSize = 4 * kWindowSize;
// No more, since the machine goes on recording.
constexpr size_t kWorkers = 2;
constexpr size_t kJobsAhead = 2 * kWorkers;
// Deflate, no name, no time, best compression, Unix.
constexpr std::string_view kHeader{"\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10};

nb::object zlib(const char* name) { return py::from("zlib_ng.zlib_ng", name); }

std::string little_endian(uint32_t number) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(number >> shift);
    return bytes;
}

}  // namespace

GzipWriter::GzipWriter(const files::Descriptor& file)
    : file_(file),
      workers_(py::from("concurrent.futures", "ThreadPoolExecutor")(kWorkers)),
      dismiss_([this] { workers_.attr("shutdown")("wait"_a = false); }) {
    file_.write(kHeader);
}

void GzipWriter::write(std::string_view data) {
    block_ += data;
    size_ += data.size();
    if (block_.size() >= kBlockSize) submit_block();
    // A sync flush ends on a whole byte and leaves the stream open, so the next block's output can follow.
    if (jobs_.size() > kJobsAhead) write_oldest("Z_SYNC_FLUSH");
}

void GzipWriter::finish() {
    submit_block();
    while (!jobs_.empty()) write_oldest(jobs_.size() > 1 ? "Z_SYNC_FLUSH" : "Z_FINISH");
    file_.write(little_endian(checksum_) + little_endian(static_cast<uint32_t>(size_)));
}

void GzipWriter::submit_block() {
    const nb::object block = py::bytes(block_);
    checksum_ = nb::cast<uint32_t>(py::call_blocking(zlib("crc32"), nb::make_tuple(block, checksum_)));
    const nb::object compressor =
        zlib("compressobj")(kLevel, "wbits"_a = -kWindowBits, "zdict"_a = py::bytes(history_));
    jobs_.push_back({compressor, submitted(compressor.attr("compress"), block)});
    history_ = block_.substr(block_.size() - std::min(block_.size(), kWindowSize));
    block_.clear();
}

// The pool takes no more work once the interpreter has begun to exit, a moment before the exit interrupts this
// thread. The block is then compressed here, so that the run ends as an interrupted one.
nb::object GzipWriter::submitted(const nb::object& compress, const nb::object& block) {
    nb::object future;
    const auto refused = errors::attempt(PyExc_RuntimeError, [&] {
        future = py::call_blocking(workers_.attr("submit"), nb::make_tuple(compress, block));
    });
    if (!refused) return future;
    future = py::from("concurrent.futures", "Future")();
    future.attr("set_result")(py::call_blocking(compress, nb::make_tuple(block)));
    return future;
}

void GzipWriter::write_oldest(const char* flush_mode) {
    const Job& job = jobs_.front();
    file_.write(py::as_bytes(py::call_blocking(job.future.attr("result"), nb::make_tuple())));
    file_.write(py::as_bytes(py::call_blocking(job.compressor.attr("flush"), nb::make_tuple(zlib(flush_mode)))));
    jobs_.pop_front();
}

}  // namespace kestro::dov
