#pragma once

#include <chrono>

#include "support/python.hpp"

namespace kestro::dirlogin {

// One connection to the directory server, over StartTLS with the certificate checked. It ends with the object.
class Session {
public:
    // Connects nothing yet. `client` is the ldap3 package, or what the host gave in its place.
    explicit Session(nb::object client);

    // Raises the client's `LDAPBindError` when the directory refuses.
    void bind(const std::string& user, const std::string& password);
    // The first `cn` of each entry found.
    Strings common_names(const std::string& base, const std::string& filter) const;

private:
    nb::object checking_tls() const;
    void close() const;

    nb::object client_;
    // Of the whole login.
    std::chrono::steady_clock::time_point end_;
    nb::list sockets_;
    nb::object server_;
    nb::object connection_;
    py::Finally close_{[this] { close(); }};
};

}  // namespace kestro::dirlogin
