// The enumerations and record classes that the host sees.
#include "disk/failures.hpp"
#include "disk/model.hpp"
#include "disk/records.hpp"

namespace kestro::disk {
namespace {

nb::object builtin(const char* name) { return py::from("builtins", name); }
nb::object optional(nb::handle type) { return py::from("typing", "Optional")[type]; }
nb::object list_of(nb::handle type) { return py::from("typing", "List")[type]; }

template <typename... Keywords>
nb::object field(Keywords&&... keywords) {
    return py::from("pydantic", "Field")(std::forward<Keywords>(keywords)...);
}

// A factory, so each record gets a list of its own.
nb::object new_list() { return field("default_factory"_a = builtin("list")); }

// A member's name is its text in capitals.
void define_enumeration(nb::module_& m, const char* name, const Strings& values) {
    OrderedMap<std::string> members;
    // For example, `dm-crypt` becomes the member `DM_CRYPT`. With `str` as the base type, members
    // compare equal to their plain text, which lets the C++ side pass and receive strings.
    for (const std::string& value : values) members.emplace_back(text::replace(text::upper(value), "-", "_"), value);
    m.attr(name) = py::from("enum", "Enum")(name, members, "module"_a = m.attr("__name__"), "type"_a = builtin("str"));
}

void define_template(nb::module_& m) {
    nb::list fields;
    // Each field takes its type from its default value. A default of None tells no type, so such a
    // field is declared as optional text; a new member whose empty value is not text would need a
    // case of its own.
    for (const auto [name, value] : template_members({})) {
        fields.append(
            nb::make_tuple(name, value.is_none() ? optional(builtin("str")) : nb::borrow(value.type()), value));
    }
    const nb::object type = py::from("dataclasses", "make_dataclass")("DiskConfigTemplate", fields);
    // Pickling finds a class by its module and name, so the class has to name the module that
    // holds it.
    type.attr("__module__") = m.attr("__name__");
    m.attr("DiskConfigTemplate") = type;
    m.attr("DEFAULT_TEMPLATE") = type();
}

// Runs before pydantic's own check: text becomes a `Path`, and anything else goes on unchanged for
// pydantic to accept or refuse.
nb::object validate_device_path(nb::object value) {
    return nb::isinstance<nb::str>(value) ? py::from("pathlib", "Path")(value) : value;
}

// Looks at the beginning of the name alone: `sda` and `nvme0n1` pass, while `sr0` raises.
// Detection relies on this to drop devices of other kinds.
std::string validate_disk_name(const std::string& name) {
    if (name.empty()) exceptions::raise(kInvalidName, "Disk name cannot be empty");
    for (const char* prefix : {"sd", "nvme", "vd", "hd"}) {
        if (name.starts_with(prefix)) return name;
    }
    exceptions::raise(kInvalidName, "Invalid disk name format: " + name);
}

// `info` holds the other fields: a mapping, or pydantic's object with one as its `data`.
nb::object validate_scheduler(nb::object scheduler, nb::handle info) {
    // A missing or empty list means that nothing is known about the choices, so any scheduler
    // passes. With `none` and `kyber` listed, `bfq` raises.
    const nb::object available = py::get(nb::getattr(info, "data", info), "available_schedulers");
    if (!py::truthy(available) || py::contains(available, scheduler)) return scheduler;
    exceptions::raise(kSchedulerNotAvailable, text::cat("Scheduler '", py::as_text(scheduler),
                                                        "' not in available schedulers: ", py::repr(available)));
}

// Iterating over a pydantic record gives pairs of name and value, so this is a shallow copy:
// nested values keep their Python types.
nb::dict fields_of(nb::handle record) { return nb::cast<nb::dict>(builtin("dict")(record)); }

// A check of the field itself would run before the list that follows it is known.
nb::object check_queue_settings(nb::object record) {
    validate_scheduler(record.attr("scheduler"), fields_of(record));
    return record;
}

// The path and the enumeration members become plain text, so that the dump holds simple values.
// The changes go into a new dictionary and the record itself stays as it was.
nb::dict dump_disk_info(nb::handle record) {
    Strings layers;
    for (const nb::handle layer : record.attr("intermediate_layers")) layers.push_back(py::as_text(layer));
    nb::dict dump = fields_of(record);
    dump["device_path"] = py::text(record.attr("device_path"));
    dump["disk_type"] = py::as_text(record.attr("disk_type"));
    dump["intermediate_layers"] = layers;
    return dump;
}

void define_disk_info(nb::module_& m) {
    // The field types are taken from the module's attributes, so the enumerations must be there
    // already. The device path is converted before its type is checked, whereas the name is
    // checked once it is known to be text.
    const nb::object type =
        Model(m, "DiskInfo")
            .field("name", builtin("str"), field("description"_a = "Nome do device (ex: sda, nvme0n1)"))
            .field("device_path", py::from("pathlib", "Path"), field("description"_a = "Path completo (/dev/sda)"))
            .field("disk_type", m.attr("DiskType"))
            .field("size_bytes", builtin("int"), field("ge"_a = 0))
            .field("model", optional(builtin("str")), nb::none())
            .field("intermediate_layers", list_of(m.attr("IntermediateLayer")), new_list())
            .field("is_rotational", builtin("bool"))
            .check_field("validate_device_path", "device_path", "before",
                         nb::cpp_function(&validate_device_path, "v"_a.none()))
            .check_field("validate_disk_name", "name", "after", nb::cpp_function(&validate_disk_name))
            .serialiser(nb::cpp_function(&dump_disk_info))
            .define();
    // Added once the class exists. `nb::is_method` is what makes Python pass the record as the
    // first argument.
    type.attr("get_recommended_scheduler") = nb::cpp_function(
        [](nb::handle self) { return recommended_scheduler(py::as_text(self.attr("disk_type"))); }, nb::is_method());
    // The same for every disk: 2 turns merging off.
    type.attr("get_recommended_nomerges") = nb::cpp_function([](nb::handle) { return 2; }, nb::is_method());
}

void define_queue_settings(nb::module_& m) {
    // The bounds here are also what `to_record` enforces on values read from a disk. The scheduler
    // is compared with its list in a check of the whole record, when both fields are present.
    const nb::object type = Model(m, "QueueSettings")
                                .field("scheduler", builtin("str"))
                                .field("available_schedulers", list_of(builtin("str")))
                                .field("nomerges", builtin("int"),
                                       field("ge"_a = 0, "le"_a = 2, "description"_a = "0=full, 1=simple, 2=disabled"))
                                .field("nr_requests", builtin("int"), field("gt"_a = 0))
                                .field("read_ahead_kb", builtin("int"), field("ge"_a = 0))
                                .check_record("_check_scheduler", nb::cpp_function(&check_queue_settings))
                                .serialiser(nb::cpp_function(&fields_of))
                                .define();
    // Without `nb::is_method` it receives no instance, so it is called with just the value and the
    // other fields, like a static method.
    type.attr("validate_scheduler") = nb::cpp_function(&validate_scheduler, "v"_a, "info"_a);
}

void define_diagnosis(nb::module_& m) {
    Model(m, "DiskDiagnosis")
        .field("disk_info", m.attr("DiskInfo"))
        .field("current_settings", m.attr("QueueSettings"))
        .field("warnings", list_of(builtin("str")), new_list())
        .field("recommendations", list_of(builtin("str")), new_list())
        .field("is_optimal", builtin("bool"), nb::bool_(false))
        .field("estimated_max_nr_requests", optional(builtin("int")), nb::none())
        .field("ideal_nr_requests", optional(builtin("int")), nb::none())
        .define();
}

}  // namespace

// The order is part of the design: the disk record looks up both enumerations on the module, and
// the diagnosis looks up the disk and queue records, so each has to be defined before its user.
void define_classes(nb::module_& module) {
    define_enumeration(module, "DiskType", {"hdd", "ssd", "nvme", "unknown"});
    define_enumeration(module, "IntermediateLayer", {"lvm", "raid", "dm-crypt", "device-mapper"});
    define_enumeration(module, "Scheduler", {"none", "mq-deadline", "bfq", "kyber"});
    define_template(module);
    Model::prepare(module);
    define_disk_info(module);
    define_queue_settings(module);
    define_diagnosis(module);
}

}  // namespace kestro::disk
