// The methods of `KestroDoctor`. Its state is the Python object's attributes, which a host may change between calls.
#pragma once

#include "support/python.hpp"

namespace kestro::doctor {

using Self = nb::handle;

void initialise(Self self);

inline std::string text_attribute(Self self, const char* name) { return nb::cast<std::string>(self.attr(name)); }
// An entry of the streaming engine's configuration; raises when there is none.
inline nb::object engine_entry(Self self, std::string_view key) { return py::at(self.attr("engine"), key); }
// A member of the `distro` package's record, such as "codename".
inline std::string release(const char* member) { return py::text(py::at(py::from("distro", "info")(), member)); }

// The result dictionaries.
nb::dict get_solvik_json(Self self);
nb::dict get_vinto_json(Self self);

// What each role of a streaming server adds to `doctor_result`.
void origin_section(Self self);
void distribution_section(Self self);
void edge_section(Self self);
void vod_section(Self self);

// A command that fails ends the run; a failed PHP migration does not.
void fix_ubuntu_issues();

// The commands. `args` is the parsed command line.
void run_doctor(Self self, nb::handle args);
void run_vinto(Self self, nb::handle args);
nb::object show_services(Self self, nb::handle args);
void show_peering(Self self, nb::handle args);
void show_peering_api(Self self, nb::handle args);
void show_containers(Self self, nb::handle args);
// False when the check could not be made.
bool show_missing_images(Self self);

}  // namespace kestro::doctor
