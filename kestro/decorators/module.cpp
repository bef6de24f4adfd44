#include "support/module.hpp"

#include "checkers/client.hpp"
#include "support/console.hpp"
#include "support/machine.hpp"
#include "support/text.hpp"

namespace kestro {
namespace {

// Keeps its handler as the attribute `__wrapped__`, where the garbage collector sees it.
struct Guarded {};

void require_valid_host_name() {
    const std::string name = machine::host_name();
    if (checkers::accepts("validate_hostname", name)) return;
    console::print(text::cat("Invalid hostname '", name, "': use only letters, digits and single hyphens, and do not ",
                             "begin with one of these words: ", text::join(checkers::forbidden_roots(), ", "), '.'));
    console::fail("Change it with \"hostnamectl set-hostname <name>\" and try again.");
}

nb::object call(nb::handle self, const nb::args& arguments, const nb::kwargs& keywords) {
    require_valid_host_name();
    return self.attr("__wrapped__")(*arguments, **keywords);
}

nb::object bind(nb::object self, nb::handle instance, nb::handle /*owner*/) {
    return instance.is_none() ? self : py::from("types", "MethodType")(self, instance);
}

nb::object require_valid_hostname(nb::handle func) {
    return py::from("functools", "update_wrapper")(nb::cast(Guarded{}), func);
}

}  // namespace
}  // namespace kestro

KESTRO_MODULE(m) {
    m.doc() = "The host-name guard of the command handlers.";
    nb::class_<Guarded>(m, "_Guarded", nb::dynamic_attr())
        .def("__call__", &call)
        .def("__get__", &bind, "instance"_a.none(), "owner"_a = nb::none());
    m.def("require_valid_hostname", &require_valid_hostname, "func"_a);
}
