#include "disk/failures.hpp"
#include "disk/stored.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace kestro::disk {

Template load_template_from_file(const std::string& file) {
    if (!files::exists(file)) refuse("Template file '", file, "' not found");
    return explained(PyExc_Exception, text::cat("Failed to load template from '", file, "'"),
                     [&] { return parse_template(json::parse(text::decode(files::read(file)))); });
}

void save_template_to_file(const Template& target, const std::string& file) {
    explained(PyExc_OSError, text::cat("Failed to save template to '", file, "'"), [&] {
        files::make_directories(files::parent(file));
        files::write(file, json::render(template_members(target), {.indent = 2}));
    });
}

}  // namespace kestro::disk
