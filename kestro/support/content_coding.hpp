// The content codings of an HTTP answer, undone as its body comes, with a bound on what each step gives: a few
// bytes can't unpack to more than that before the caller has looked.
#pragma once

#include "support/python.hpp"

namespace kestro::http::coding {

// What one step of one coding gives at most.
constexpr std::size_t kStep = std::size_t{64} * 1024;
// The longest chain that urllib3 takes (2.x: `MultiDecoder.max_decode_links`).
constexpr std::size_t kLongestChain = 5;

// Runs after each step with the bytes that the busiest stage has given so far (the wire, a coding or the body), and
// may raise.
using Check = std::function<void(std::size_t most_given)>;

struct Coding;
struct Zlib;

// A body as it grows, in a Python `bytes` from its first byte on, so that nothing copies it whole at the end.
class Body {
public:
    void append(const char* data, std::size_t size);
    std::size_t size() const { return size_; }
    // The bytes, of their own size; the body is then empty.
    nb::object take();

private:
    nb::object bytes_;
    std::size_t size_ = 0;
};

// The codings that a Content-Encoding value lists, undone as urllib3 2.x undoes them: "gzip" and "x-gzip" member
// after member, "deflate" in zlib's format or else raw; a value of one other coding leaves the body as it is, and in
// a list with a known coding any other counts as "deflate". Errors are urllib3's, as `requests` gives them:
// `ContentDecodingError`.
class Decoding {
public:
    // `content_encoding` as urllib3 reads it: every line of the head, joined. A list of more than kLongestChain
    // codings fails as in urllib3 2.x, before anything is made for it.
    explicit Decoding(std::string_view content_encoding);
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    ~Decoding();

    // Undoes `piece`, the next bytes of the body as they came, onto the end of `body`.
    void add(nb::handle piece, Body& body, const Check& check);
    // After the last piece.
    void finish(Body& body, const Check& check);

private:
    void pass(std::size_t stage, nb::handle data, Body& body, const Check& check);
    void drain(std::size_t stage, Body& body, const Check& check);
    void undoing(const std::function<void()>& work) const;

    std::string content_encoding_;
    std::unique_ptr<Zlib> zlib_;
    std::vector<std::unique_ptr<Coding>> codings_;  // the last applied first: the order of undoing
    std::vector<std::size_t> given_;                // by each coding so far
    std::size_t wire_ = 0;
};

}  // namespace kestro::http::coding
