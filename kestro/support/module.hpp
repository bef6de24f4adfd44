// For a module's `module.cpp`, which the build compiles with KESTRO_MODULE_NAME set to the module's name.
#pragma once

#include "support/python.hpp"
#include "support/settings.hpp"

// A type registry for each module, so that two builds of one class can be loaded together. Setting NB_DOMAIN
// on the command line instead would cost the precompiled header.
#undef NB_DOMAIN_STR
#define NB_DOMAIN_STR "kestro_" NB_TOSTRING(KESTRO_MODULE_NAME)

// The path by which this build is imported.
#define KESTRO_MODULE_PATH "kestro." NB_TOSTRING(KESTRO_MODULE_NAME)

#define KESTRO_MODULE_NAMED(name, variable)           \
    namespace kestro {                                \
    static void define_module(nb::module_& variable); \
    }                                                 \
    NB_MODULE(name, created) {                        \
        nanobind::set_leak_warnings(false);           \
        kestro::py::show_functions_in_help();         \
        kestro::settings::load();                     \
        kestro::define_module(created);               \
    }                                                 \
    void kestro::define_module(nb::module_& variable)

// Opens the body that fills the module; the body is in namespace `kestro`.
#define KESTRO_MODULE(variable) KESTRO_MODULE_NAMED(KESTRO_MODULE_NAME, variable)
