// The limits of one HTTP exchange, as a `requests` session and its hooks keep them.
#pragma once

#include "support/python.hpp"

namespace kestro::http::exchange {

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
    std::shared_ptr<struct Connections> connections_;
    nb::object timer_;
};

// A response hook that reads the body of each answer, redirects included, up to `limit` decoded bytes, and fails
// past it. Without `read`, it reads no body and gives each answer an empty one.
nb::object answer_reader(std::size_t limit, bool read);

// The error that `answer_reader` raises.
bool is_too_large(nb::handle error);

}  // namespace kestro::http::exchange
