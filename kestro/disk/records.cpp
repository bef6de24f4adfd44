/*
 * Converts between the C++ structs and the Python records. Outwards, each to_record() calls the
 * Python class with the struct's members as keywords, so the class runs its own checks. Inwards,
 * values are tested for their exact type before they enter a struct, and a wrong one raises
 * TypeError naming the member. template_members() serves both directions: it supplies the keywords
 * for a template record, the names that template_of() reads, and the defaults that
 * parse_template() starts from.
 */
#include "disk/records.hpp"

#include "disk/client.hpp"
#include "disk/failures.hpp"

namespace kestro::disk {
namespace {

// Ties each member's name in Python to its place in the struct. Writing and parsing both walk this
// table, so a number added here is covered in both directions.
constexpr std::pair<const char*, Number Template::*> kTemplateNumbers[] = {
    {"nomerges", &Template::nomerges},           {"nr_requests", &Template::nr_requests},
    {"read_ahead_kb", &Template::read_ahead_kb}, {"dirty_background_ratio", &Template::dirty_background_ratio},
    {"dirty_ratio", &Template::dirty_ratio},
};

nb::object own(const char* name) { return py::from(kModule, name); }

// `convert` may be a C++ function or a Python callable; to_layers() passes a Python class.
template <typename Items, typename Convert>
nb::list each(const Items& items, const Convert& convert) {
    nb::list converted;
    for (const auto& item : items) converted.append(convert(item));
    return converted;
}

void expect(bool holds, std::string_view name, const char* kind) {
    if (!holds) errors::raise(PyExc_TypeError, text::cat(name, " must be ", kind));
}

}  // namespace

nb::object to_record(const DiskInfo& info) {
    // The path is derived from the name here, since the struct does not carry it.
    return own("DiskInfo")("name"_a = info.name, "device_path"_a = device_path(info.name),
                           "disk_type"_a = info.disk_type, "size_bytes"_a = info.size_bytes, "model"_a = info.model,
                           "intermediate_layers"_a = info.intermediate_layers, "is_rotational"_a = info.is_rotational);
}

nb::object to_record(const QueueSettings& settings) {
    const Tuning& tuning = settings.tuning;
    return own("QueueSettings")(
        "scheduler"_a = tuning.scheduler, "available_schedulers"_a = settings.available_schedulers,
        "nomerges"_a = tuning.nomerges, "nr_requests"_a = tuning.nr_requests, "read_ahead_kb"_a = tuning.read_ahead_kb);
}

// The members are spread as keywords, so their names must be those the Python class accepts.
nb::object to_record(const Template& target) { return own("DiskConfigTemplate")(**template_members(target)); }

nb::object to_record(const Diagnosis& diagnosis) {
    return own("DiskDiagnosis")(
        "disk_info"_a = to_record(diagnosis.disk_info), "current_settings"_a = to_record(diagnosis.current_settings),
        "warnings"_a = diagnosis.warnings, "recommendations"_a = diagnosis.recommendations,
        "is_optimal"_a = diagnosis.is_optimal(), "estimated_max_nr_requests"_a = diagnosis.estimated_max_nr_requests,
        "ideal_nr_requests"_a = diagnosis.ideal_nr_requests);
}

nb::list to_records(const std::vector<DiskInfo>& disks) {
    return each(disks, [](const DiskInfo& info) { return to_record(info); });
}

nb::object to_path(const std::string& path) { return py::from("pathlib", "Path")(path); }

nb::list to_paths(const Strings& paths) { return each(paths, to_path); }

nb::object to_disk_type(const std::string& value) { return own("DiskType")(value); }

nb::list to_layers(const Strings& values) { return each(values, own("IntermediateLayer")); }

// Reads just the four members that the selection menu uses. The others keep the defaults of
// DiskInfo, so the result is no full description of a disk.
std::vector<DiskInfo> listed_disks(nb::handle records) {
    std::vector<DiskInfo> disks;
    for (const nb::handle record : records) {
        disks.push_back({.name = py::as_text(record.attr("name")),
                         .disk_type = py::as_text(record.attr("disk_type")),
                         .size_bytes = py::as_integer(record.attr("size_bytes")),
                         .model = nb::cast<std::optional<std::string>>(record.attr("model"))});
    }
    return disks;
}

// Any object with the right attributes will do, not only a DiskConfigTemplate. A missing attribute
// or a wrong type comes out as a DiskConfigurationError that begins with "Invalid template".
Template template_of(nb::handle record) {
    const nb::object given = record.is_none() ? own("DEFAULT_TEMPLATE") : nb::borrow(record);
    return explained(either(PyExc_TypeError, PyExc_AttributeError), "Invalid template", [&] {
        const nb::dict members;
        for (const nb::handle name : template_members({}).keys()) members[name] = nb::getattr(given, name);
        return parse_template(members);
    });
}

nb::dict template_members(const Template& target) {
    nb::dict members;
    members["scheduler"] = target.scheduler;
    for (const auto& [name, field] : kTemplateNumbers) members[name] = target.*field;
    members["use_disk_type_scheduler"] = target.use_disk_type_scheduler;
    return members;
}

Template parse_template(nb::handle members) {
    // Starts from the defaults and lays the given members over them, so {"nomerges": 1} leaves the
    // rest at their defaults. Names that no line below asks for are ignored. The update fills our
    // own dict and leaves the caller's as it was.
    nb::dict all = template_members({});
    all.update(mapping_in(members, "a template"));

    Template target;
    // None leaves the scheduler as a fresh Template has it.
    if (!all["scheduler"].is_none()) target.scheduler = text_in(all["scheduler"], "scheduler");
    for (const auto& [name, field] : kTemplateNumbers) target.*field = number_in(all[name], name);
    const nb::object by_type = all["use_disk_type_scheduler"];
    // Only True and False pass. Truthiness alone would take a text such as "false" for true.
    expect(PyBool_Check(by_type.ptr()), "use_disk_type_scheduler", "true or false");
    target.use_disk_type_scheduler = py::truthy(by_type);
    return target;
}

nb::dict mapping_in(nb::handle value, std::string_view name) {
    expect(PyDict_Check(value.ptr()), name, "an object");
    return nb::borrow<nb::dict>(value);
}

std::string text_in(nb::handle value, std::string_view name) {
    std::string content;
    // The second test is needed too: a str with a lone surrogate is a text to Python but has no
    // UTF-8 form.
    expect(PyUnicode_Check(value.ptr()) && nb::try_cast(value, content), name, "a text");
    return content;
}

Number number_in(nb::handle value, std::string_view name) {
    // Far beyond what any kernel takes, and still safe to double or subtract.
    constexpr Number kLargest = Number{1} << 60;
    Number number = 0;
    // The exact check keeps out True and False, which Python counts as integers. The cast fails
    // for an integer that is too large for Number.
    const bool fits = PyLong_CheckExact(value.ptr()) && nb::try_cast(value, number);
    // Both bounds are exclusive, so the largest number accepted is 2^60 - 1. Negative ones pass:
    // this checks the type and size, while the setters check the range that fits each setting.
    expect(fits && number > -kLargest && number < kLargest, name, "a whole number");
    return number;
}

}  // namespace kestro::disk
