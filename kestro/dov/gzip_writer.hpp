// One gzip stream whose blocks are compressed side by side, as pigz does it.
#pragma once

#include <deque>

#include "support/descriptor.hpp"
#include "support/python.hpp"

namespace kestro::dov {

// The workers only compress. The caller's thread does all the writing, so a full disk is its error.
class GzipWriter {
public:
    explicit GzipWriter(const files::Descriptor& file);

    void write(std::string_view data);
    // How much was written, before compression.
    uint64_t size() const { return size_; }
    void finish();

private:
    struct Job {
        nb::object compressor;
        nb::object future;
    };

    void submit_block();
    nb::object submitted(const nb::object& compress, const nb::object& block);
    void write_oldest(const char* flush_mode);

    const files::Descriptor& file_;
    nb::object workers_;
    py::Finally dismiss_;
    std::deque<Job> jobs_;
    std::string block_;
    std::string history_;  // the end of the block before, to which the next one may refer
    uint64_t size_ = 0;
    uint32_t checksum_ = 0;
};

}  // namespace kestro::dov
