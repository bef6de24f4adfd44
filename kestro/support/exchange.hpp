// The limits of one HTTP exchange, as a `requests` session and its hooks keep them.
#pragma once

#include "support/python.hpp"

namespace kestro::http::exchange {

// How the answers of an exchange are read.
struct Reading {
    std::size_t limit;  // of the decoded body, and of every stage of its decoding
    bool read;          // false: no body is read, and each answer gets an empty one
    // A weak reference to the session where it follows redirects, or None: the session's own
    // `get_redirect_target` tells which it follows.
    nb::object redirecting;
};

// Once `seconds` have passed, shuts down every connection that `session` has opened, so that a read blocked on a
// peer that sends a byte now and then returns, and refuses to open more. Made before the first request.
class Deadline {
public:
    Deadline(nb::handle session, double seconds);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    // Stops the timer and waits for it, so that nothing touches the connections afterwards.
    ~Deadline();

    bool passed() const;

private:
    friend nb::object answer_reader(const Deadline& deadline, Reading reading);

    std::shared_ptr<struct Connections> connections_;
    nb::object timer_;
};

// A response hook that reads the body of each answer that is not followed, up to the limit, and fails past it. It
// reads the wire itself and undoes the content codings a step at a time, so that neither a small body that unpacks
// in layers nor a long line of the chunked framing takes more than the limit, and the work ends with the exchange's
// time. A redirect that is followed keeps no body: a little of it is read, so that its connection can serve again,
// and the rest is left. The heads of those redirects, which the library keeps, count against the limit too.
nb::object answer_reader(const Deadline& deadline, Reading reading);

// Drops the head of a redirect that the library follows, once it has made the next request of it: else that head is
// still held while the next one is read. Where it led stays, and so does its request, which the library may read
// again.
void release_head(nb::handle response);

// Raises the error that `answer_reader` raises past the limit.
[[noreturn]] void refuse_as_too_large(nb::handle response, std::size_t limit);

// The error that `answer_reader` raises.
bool is_too_large(nb::handle error);

}  // namespace kestro::http::exchange
