// The interpreter as the rest of the code sees it. This is the precompiled header.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/casters.hpp"

namespace kestro {
namespace nb = nanobind;
using namespace nb::literals;

using Strings = std::vector<std::string>;
}  // namespace kestro

namespace kestro::py {

nb::object module(const char* name);
// `from <module_name> import <name>`
nb::object from(const char* module_name, const char* name);
// For a module's load: fails when one of the libraries is missing.
void require(std::initializer_list<const char*> module_names);
// Binds names of another module in `target`; fails when one is missing.
void reexport(nb::handle target, const char* module_name, std::initializer_list<const char*> names);
// Without this, `help()` takes the functions of this module for data and shows no signatures.
void show_functions_in_help();

nb::object str(std::string_view text);
nb::object bytes(std::string_view data);
// `str(value)` of any object.
std::string text(nb::handle value);
std::string repr(nb::handle value);
// The content of a `str`, or of a `bytes`; anything else is a TypeError.
std::string as_text(nb::handle value);
std::string as_bytes(nb::handle value);
// For a decoded answer: a mapping or a text can be walked too, and would pass for a list when empty.
nb::list as_list(nb::handle value);
// `int(value)`, with its errors.
long long as_integer(nb::handle value);

bool truthy(nb::handle value);
bool is_instance(nb::handle value, nb::handle type);
// `item in container`
bool contains(nb::handle container, nb::handle item);
// `mapping.get(key, fallback)`; raises AttributeError for what is no mapping.
nb::object get(nb::handle mapping, std::string_view key, nb::handle fallback = nb::none());
// `mapping[key]`
nb::object at(nb::handle mapping, std::string_view key);
// `mapping[key] = value`, for a key that is not a literal.
void set(nb::handle mapping, std::string_view key, nb::handle value);

// Raises KeyboardInterrupt when Ctrl-C is pending; for long loops.
void check_signals();

// The interpreter ends a daemon thread that asks for the GIL during shutdown by unwinding its stack, which
// C++ frames holding Python objects don't survive. These two park such a thread instead, so every call that
// may block for long goes through one of them.
nb::object call_blocking(nb::handle callable, const nb::tuple& args, const nb::dict& keywords = nb::dict());
void without_gil(const std::function<void()>& work);

// Runs `exit` when the scope ends, however it ends. A Python error of the clean-up itself is dropped.
class Finally {
public:
    explicit Finally(std::function<void()> exit) : exit_(std::move(exit)) {}
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;
    ~Finally();

private:
    std::function<void()> exit_;
};

}  // namespace kestro::py
