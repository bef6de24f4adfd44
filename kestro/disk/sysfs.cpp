// A disk's attributes in the kernel's block-device tree.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "support/files.hpp"

namespace kestro::disk {
namespace {

std::string attribute_path(const std::string& disk_name, const std::string& attribute) {
    return files::join(sysfs_path(disk_name), attribute);
}

std::string existing_attribute(const std::string& disk_name, const std::string& attribute) {
    if (!has_attribute(disk_name, attribute))
        refuse("Attribute '", attribute, "' not found for disk '", disk_name, "'");
    return attribute_path(disk_name, attribute);
}

}  // namespace

std::string sysfs_path(const std::string& disk_name) { return files::join(kBlockDirectory, disk_name); }

bool disk_exists(const std::string& disk_name) {
    return files::is_single_component(disk_name) && files::exists(sysfs_path(disk_name));
}

void require_disk(const std::string& disk_name) {
    if (!disk_exists(disk_name)) exceptions::raise(kNotFound, text::cat("Disk '", disk_name, "' not found"));
}

bool has_attribute(const std::string& disk_name, const std::string& attribute) {
    return files::is_single_component(disk_name) && files::exists(attribute_path(disk_name, attribute));
}

std::string read_attribute(const std::string& disk_name, const std::string& attribute) {
    const std::string path = existing_attribute(disk_name, attribute);
    return explained(PyExc_OSError, text::cat("Failed to read '", attribute, "' for disk '", disk_name, "'"),
                     [&] { return text::strip(text::decode(files::read(path))); });
}

Number read_number(const std::string& disk_name, const std::string& attribute) {
    return py::as_integer(py::str(read_attribute(disk_name, attribute)));
}

Number kernel_number(const std::string& text, std::string_view source, Number most) {
    const nb::object number = py::from("builtins", "int")(py::str(text));
    if (number < nb::int_(0) || number > nb::int_(most)) {
        errors::raise(PyExc_ValueError, text::cat("'", source, "' holds ", text, ", which no kernel gives"));
    }
    return py::as_integer(number);
}

Number read_count(const std::string& disk_name, const std::string& attribute, Number most) {
    return kernel_number(read_attribute(disk_name, attribute), attribute, most);
}

void write_attribute(const std::string& disk_name, const std::string& attribute, const std::string& value) {
    const std::string path = existing_attribute(disk_name, attribute);
    explained(PyExc_OSError, text::cat("Failed to write '", attribute, "' for disk '", disk_name, "'"),
              [&] { files::write_in_place(path, value); });
}

}  // namespace kestro::disk
