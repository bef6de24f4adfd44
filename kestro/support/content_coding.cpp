#include "support/content_coding.hpp"

#include <cstring>

#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::http::coding {
namespace {

constexpr int kWindowBits = 15;  // zlib.MAX_WBITS
constexpr int kGzipHeader = 16;  // added to the window bits: a gzip member's header and trailer

std::size_t size_of(nb::handle data) { return static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr())); }

nb::object no_bytes() { return py::bytes(""); }

// As Python's `str.strip` takes them off, in the ASCII range.
std::string_view stripped(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r\v\f\x1c\x1d\x1e\x1f";
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == text.npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

bool is_gzip(std::string_view coding) { return coding == "gzip" || coding == "x-gzip"; }
// urllib3's `HTTPResponse.CONTENT_DECODERS` without the optional libraries: the request asks for no other.
bool is_known(std::string_view coding) { return is_gzip(coding) || coding == "deflate"; }

template <typename Each>
void for_each_listed(std::string_view content_encoding, Each&& each) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = content_encoding.find(',', start);
        each(stripped(content_encoding.substr(start, comma == content_encoding.npos ? comma : comma - start)));
        if (comma == content_encoding.npos) return;
        start = comma + 1;
    }
}

// Grows in place where it can: the allocator moves a large block by remapping it, and pages not yet written take
// no memory.
void resize(nb::object& bytes, std::size_t size) {
    PyObject* object = bytes.release().ptr();
    if (object == nullptr) {
        object = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    } else if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) {
        object = nullptr;
    }
    if (object == nullptr) throw nb::python_error();
    bytes = nb::steal(object);
}

[[noreturn]] void refuse(nb::handle reason) {
    errors::raise(py::from("requests.exceptions", "ContentDecodingError")(reason));
}

}  // namespace

void Body::append(const char* data, std::size_t size) {
    const std::size_t capacity = bytes_.is_valid() ? size_of(bytes_) : 0;
    if (size_ + size > capacity) resize(bytes_, std::max({size_ + size, 2 * capacity, kStep}));
    std::memcpy(PyBytes_AS_STRING(bytes_.ptr()) + size_, data, size);
    size_ += size;
}

nb::object Body::take() {
    if (!bytes_.is_valid()) return no_bytes();
    resize(bytes_, size_);
    size_ = 0;
    return std::move(bytes_);
}

// What the codings take of zlib, looked up once for each body.
struct Zlib {
    nb::object decompressobj = py::from("zlib", "decompressobj");
    nb::object error = py::from("zlib", "error");
    nb::object failures = nb::make_tuple(error, nb::handle(PyExc_OSError));  // urllib3's DECODER_ERROR_CLASSES
};

// One coding, undone a step at a time; what it has not taken yet waits in `pending`.
struct Coding {
    virtual ~Coding() = default;

    void give(nb::handle data) {
        pending = size_of(pending) == 0 ? nb::borrow(data) : nb::steal(PySequence_Concat(pending.ptr(), data.ptr()));
        if (!pending.is_valid()) throw nb::python_error();
    }
    bool has_more() const { return size_of(pending) > 0 || filled; }
    // At most `most` bytes.
    virtual nb::object step(std::size_t most) = 0;
    // What is left once the body has ended and every step has been taken.
    virtual nb::object flush() = 0;

    // One call of the decompressor, which keeps what it did not take.
    nb::object decompress(std::size_t most) {
        nb::object given = decompressor.attr("decompress")(pending, "max_length"_a = most);
        pending = decompressor.attr("unconsumed_tail");
        // zlib may hold more of its output than it gave.
        filled = size_of(given) == most;
        return given;
    }
    bool at_end() const { return py::truthy(decompressor.attr("eof")); }
    // Nothing more comes of it.
    nb::object stop() {
        pending = no_bytes();
        filled = false;
        return no_bytes();
    }

    nb::object decompressor;
    nb::object pending = no_bytes();
    bool filled = false;
};

namespace {

// urllib3's GzipDecoder: member after member; an error in a later member ends the body there.
struct Gzip final : Coding {
    explicit Gzip(const Zlib& zlib) : zlib(zlib) { decompressor = member(); }
    nb::object member() const { return zlib.decompressobj(kGzipHeader + kWindowBits); }

    nb::object step(std::size_t most) override {
        if (swallowing) return stop();
        nb::object given;
        const auto failure = errors::attempt(zlib.error, [&] { given = decompress(most); });
        if (failure) {
            if (!later_member) failure->rethrow();
            swallowing = true;
            return stop();
        }
        if (at_end()) {
            pending = decompressor.attr("unused_data");
            if (size_of(pending) > 0) {
                decompressor = member();
                later_member = true;
            }
        }
        return given;
    }

    nb::object flush() override { return swallowing ? no_bytes() : decompressor.attr("flush")(); }

    const Zlib& zlib;
    bool later_member = false;
    bool swallowing = false;
};

// urllib3's DeflateDecoder: zlib's format, or raw deflate where the first bytes are not zlib's. Nothing comes
// after the end of the stream.
struct Deflate final : Coding {
    explicit Deflate(const Zlib& zlib) : zlib(zlib) { decompressor = zlib.decompressobj(); }

    nb::object step(std::size_t most) override {
        if (at_end()) return stop();
        if (!first_try) return decompress(most);
        tried += py::as_bytes(pending);
        nb::object given;
        const auto failure = errors::attempt(zlib.error, [&] { given = decompress(most); });
        if (!failure) {
            if (size_of(given) > 0) {
                first_try = false;
                tried.clear();
            }
            return given;
        }
        first_try = false;
        decompressor = zlib.decompressobj(-kWindowBits);
        pending = py::bytes(tried);
        tried.clear();
        return decompress(most);
    }

    nb::object flush() override { return decompressor.attr("flush")(); }

    const Zlib& zlib;
    bool first_try = true;
    std::string tried;  // what the first try took without giving anything
};

}  // namespace

Decoding::Decoding(std::string_view content_encoding)
    : content_encoding_(content_encoding), zlib_(std::make_unique<Zlib>()) {
    Strings listed;
    if (is_known(content_encoding)) {
        listed.emplace_back(content_encoding);
    } else if (text::contains(content_encoding, ",")) {
        bool known = false;
        std::size_t count = 0;
        for_each_listed(content_encoding, [&](std::string_view coding) {
            known = known || is_known(coding);
            ++count;
        });
        if (!known) return;
        if (count > kLongestChain) {
            refuse(py::from("urllib3.exceptions", "DecodeError")(
                text::cat("Too many content encodings in the chain: ", count, " > ", kLongestChain)));
        }
        for_each_listed(content_encoding, [&](std::string_view coding) { listed.emplace_back(coding); });
    }
    for (auto coding = listed.rbegin(); coding != listed.rend(); ++coding) {
        if (is_gzip(*coding)) {
            codings_.push_back(std::make_unique<Gzip>(*zlib_));
        } else {
            codings_.push_back(std::make_unique<Deflate>(*zlib_));
        }
    }
    given_.assign(codings_.size(), 0);
}

Decoding::~Decoding() = default;

// A failure of zlib's is urllib3's `DecodeError`, with the same text.
void Decoding::undoing(const std::function<void()>& work) const {
    const auto failure = errors::attempt(zlib_->failures, work);
    if (!failure) return;
    refuse(py::from("urllib3.exceptions", "DecodeError")(
        text::cat("Received response with content-encoding: ", content_encoding_, ", but failed to decode it."),
        failure->value()));
}

void Decoding::add(nb::handle piece, Body& body, const Check& check) {
    wire_ += size_of(piece);
    check(wire_);
    pass(0, piece, body, check);
}

void Decoding::finish(Body& body, const Check& check) {
    for (std::size_t stage = 0; stage < codings_.size(); ++stage) {
        nb::object rest;
        undoing([&] { rest = codings_[stage]->flush(); });
        given_[stage] += size_of(rest);
        check(given_[stage]);
        if (size_of(rest) > 0) pass(stage + 1, rest, body, check);
    }
}

void Decoding::pass(std::size_t stage, nb::handle data, Body& body, const Check& check) {
    if (stage == codings_.size()) {
        body.append(PyBytes_AS_STRING(data.ptr()), size_of(data));
        check(body.size());
        return;
    }
    codings_[stage]->give(data);
    drain(stage, body, check);
}

// Each step's output goes all the way through before the next step, so no stage holds more than a step of it.
void Decoding::drain(std::size_t stage, Body& body, const Check& check) {
    Coding& coding = *codings_[stage];
    while (coding.has_more()) {
        nb::object given;
        undoing([&] { given = coding.step(kStep); });
        given_[stage] += size_of(given);
        check(given_[stage]);
        if (size_of(given) > 0) pass(stage + 1, given, body, check);
    }
}

}  // namespace kestro::http::coding
