/*
 * Builds a pydantic class at run time, as a class statement would. A Model gathers annotations,
 * defaults and decorated checks in two Python dicts, and define() hands them to pydantic's
 * metaclass. Each C++ check is first wrapped in a Method, which carries the name and signature
 * that pydantic inspects. prepare() has to run before the first check is added, because wrapping
 * needs the Python type that it registers.
 */
#include "disk/model.hpp"

namespace kestro::disk {
namespace {

// pydantic tells from a function's signature how to call it, and a compiled function shows none.
struct Method {
    nb::object function;
};

nb::object method(const char* name, const Strings& parameter_names, nb::object function) {
    const nb::object parameter = py::from("inspect", "Parameter");
    nb::list parameters;
    for (const std::string& each : parameter_names)
        parameters.append(parameter(each, parameter.attr("POSITIONAL_ONLY")));
    // The cast gives a Python object with room for attributes, thanks to `dynamic_attr`; the two
    // assignments below depend on that.
    const nb::object made = nb::cast(Method{std::move(function)});
    made.attr("__name__") = name;
    made.attr("__signature__") = py::from("inspect", "Signature")(parameters);
    return made;
}

// Does what a plain Python function does on lookup: through the class it gives itself, through a
// record it gives a method with that record as first argument.
nb::object bound(nb::object self, nb::handle instance, nb::handle /*owner*/) {
    return instance.is_none() ? self : py::from("types", "MethodType")(self, instance);
}

}  // namespace

void Model::prepare(nb::module_& module) {
    nb::class_<Method>(module, "_Method", nb::dynamic_attr())
        .def("__call__", [](const Method& self, const nb::args& arguments) { return self.function(*arguments); })
        .def("__get__", &bound, "instance"_a.none(), "owner"_a = nb::none());
}

Model::Model(nb::module_& module, const char* name) : module_(module), name_(name) {
    members_["__module__"] = module.attr("__name__");
    // The dict is shared, not copied, so what field() adds later shows up here too.
    members_["__annotations__"] = annotations_;
}

Model& Model::field(const char* name, nb::handle type, nb::handle fallback) {
    annotations_[name] = type;
    // Tests for a null handle. None is a real object, so it counts as a default and makes the
    // field optional to pass.
    if (fallback) members_[name] = fallback;
    return *this;
}

Model& Model::check_field(const char* name, const char* field, const char* mode, nb::object check) {
    // As a static method the check is never bound to a record, which leaves `v` as its one
    // argument.
    const nb::object function = py::from("builtins", "staticmethod")(method(name, {"v"}, std::move(check)));
    members_[name] = py::from("pydantic", "field_validator")(field, "mode"_a = mode)(function);
    return *this;
}

Model& Model::check_record(const char* name, nb::object check) {
    members_[name] =
        py::from("pydantic", "model_validator")("mode"_a = "after")(method(name, {"self"}, std::move(check)));
    return *this;
}

Model& Model::serialiser(nb::object dump) {
    const nb::object mapping =
        py::from("typing", "Dict")[nb::make_tuple(py::from("builtins", "str"), py::from("typing", "Any"))];
    // The return type is passed here because the signature made by method() states none.
    members_["ser_model"] = py::from(
        "pydantic", "model_serializer")("return_type"_a = mapping)(method("ser_model", {"self"}, std::move(dump)));
    return *this;
}

nb::object Model::define() {
    const nb::object base = py::from("pydantic", "BaseModel");
    // The type of BaseModel is its metaclass. It collects fields and checks during this call, so
    // they must all be added before it.
    const nb::object made = base.type()(name_, nb::make_tuple(base), members_);
    module_.attr(name_) = made;
    return made;
}

}  // namespace kestro::disk
