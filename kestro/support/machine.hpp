// What this machine is.
#pragma once

#include <unistd.h>

#include "support/python.hpp"

namespace kestro::machine {

constexpr const char* kIdentityFile = "/etc/kestro/node.uuid";
constexpr const char* kVodEngineFile = "/usr/local/etc/vod/engine.yml";

// The kernel's limit (HOST_NAME_MAX), below the 253 characters of a name in DNS.
constexpr size_t kLongestHostName = 64;

inline bool is_root() { return ::getuid() == 0; }

inline std::string host_name() { return py::as_text(py::from("socket", "gethostname")()); }

inline void set_host_name(std::string_view name) { py::from("socket", "sethostname")(name); }

// Every address of every interface, of any family.
inline Strings addresses() {
    Strings all;
    for (const nb::handle records : py::from("psutil", "net_if_addrs")().attr("values")()) {
        for (const nb::handle record : records) all.push_back(py::text(record.attr("address")));
    }
    return all;
}

}  // namespace kestro::machine
