// Makes a pydantic model out of C++ functions.
#pragma once

#include "support/python.hpp"

namespace kestro::disk {

class Model {
public:
    // Once, before the first model of the module.
    static void prepare(nb::module_& module);

    Model(nb::module_& module, const char* name);

    // `fallback` is a default value or a `Field`; without one the field is required.
    Model& field(const char* name, nb::handle type, nb::handle fallback = {});
    // Takes the field's value and returns it. `mode` is "before" or "after" the field's type check.
    Model& check_field(const char* name, const char* field, const char* mode, nb::object check);
    // Takes the whole record and returns it.
    Model& check_record(const char* name, nb::object check);
    // `ser_model`, which takes the record and returns what a dump of it holds.
    Model& serialiser(nb::object dump);
    // Makes the class, which the module gets under its name.
    nb::object define();

private:
    nb::module_ module_;
    const char* name_;
    nb::dict annotations_;
    nb::dict members_;
};

}  // namespace kestro::disk
