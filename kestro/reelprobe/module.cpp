/*
 * Offers the node's identity, the API client and the image check to Python as three classes, each
 * built around the one before. `define_record` gives them equality and a printed form based on a
 * list of field names. Those names are looked up as Python attributes when an object is compared
 * or printed, so each must also be bound with `def_rw`.
 */
#include "support/module.hpp"

#include "reelprobe/records.hpp"
#include "support/text.hpp"

namespace kestro {
namespace {

using Fields = std::vector<const char*>;

nb::list values_of(nb::handle record, const Fields& fields) {
    nb::list values;
    for (const char* field : fields) values.append(record.attr(field));
    return values;
}

// A class that compares and prints by its fields, as a data class does.
template <typename Record>
nb::class_<Record> define_record(nb::module_& module, const char* name, const Fields& fields) {
    nb::class_<Record> record(module, name);
    // The lambdas outlive this call, so they copy the list; the pointers in it stay valid because
    // callers pass string literals.
    const auto equal = [fields](nb::handle self, nb::handle other) -> nb::object {
        // Objects of different types, a subclass included, leave the answer to Python, which falls
        // back to identity.
        if (!self.type().is(other.type())) return nb::not_implemented();
        return nb::cast(values_of(self, fields).equal(values_of(other, fields)));
    };
    // Without `none()` a comparison with None would be refused before reaching the type test.
    record.def("__eq__", equal, "other"_a.none());
    // Equality depends on fields that can change, so the objects must not serve as dictionary
    // keys. Adding `__eq__` to a finished class doesn't do this by itself.
    record.attr("__hash__") = nb::none();
    record.def("__repr__", [name, fields](nb::handle self) {
        Strings shown;
        for (const char* field : fields) shown.push_back(text::cat(field, '=', py::repr(self.attr(field))));
        return text::cat(name, '(', text::join(shown, ", "), ')');
    });
    return record;
}

}  // namespace
}  // namespace kestro

KESTRO_MODULE(m) {
    using namespace reelprobe;

    m.doc() = "Finds the video-on-demand titles whose images are missing from this node.";
    py::require({"requests", "yaml"});

    // `conf` is bound but not in the list: two objects that differ only there are equal, and it
    // isn't printed.
    define_record<Env>(m, "Env", {"origin_host", "vod_host", "hostname", "uuid", "vod_api"})
        .def(nb::init<>())
        .def_rw("conf", &Env::conf)
        .def_rw("origin_host", &Env::origin_host)
        .def_rw("vod_host", &Env::vod_host)
        .def_rw("hostname", &Env::hostname)
        .def_rw("uuid", &Env::uuid)
        .def_rw("vod_api", &Env::vod_api);

    define_record<VodClientAPI>(m, "VodClientAPI", {"env"})
        .def(nb::init<nb::object>(), "env"_a)
        .def_rw("env", &VodClientAPI::env)
        .def("minimal", &VodClientAPI::minimal);

    define_record<VodsMissingImages>(m, "VodsMissingImages", {"vod_client"})
        .def(nb::init<nb::object>(), "vod_client"_a)
        .def_rw("vod_client", &VodsMissingImages::vod_client)
        .def("get_missing", &VodsMissingImages::get_missing, "from_dir"_a)
        .def("recognize_required_images", &VodsMissingImages::recognize_required_images)
        .def("recognize_local_images", &VodsMissingImages::recognize_local_images, "from_dir"_a)
        .def("process_ls_output", &VodsMissingImages::process_ls_output, "from_dir"_a)
        .def("_is_image", &VodsMissingImages::is_image, "file"_a)
        .def("_is_empty", &VodsMissingImages::is_empty, "file"_a);
}
