// What is stacked on a disk.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"

namespace kestro::disk {
namespace {

struct Tool {
    Strings command;
    const char* package;
    const char* subject;
};

// Holders "md0", "dm-0" and "dm-1" give "raid" and "device-mapper", each once and in the order of
// the listing. When the directory can't be listed, `holders` stays empty and the disk counts as
// having no such layer.
Strings holder_layers(const std::string& disk_name) {
    Strings holders;
    if (has_attribute(disk_name, "holders")) {
        (void)errors::attempt([&] { holders = files::list_unsorted(files::join(sysfs_path(disk_name), "holders")); });
    }
    Strings layers;
    for (const std::string& holder : holders) {
        const char* layer = holder.starts_with("md") ? "raid" : holder.starts_with("dm-") ? "device-mapper" : nullptr;
        if (layer && !text::is_one_of(layer, layers)) layers.emplace_back(layer);
    }
    return layers;
}

// A missing pvdisplay, for example, gives "Error: pvdisplay not found (lvm2 package missing)".
std::string complaint(const Tool& tool, const std::string& disk_name, const errors::Error& error) {
    const std::string& program = tool.command.front();
    if (error.is("subprocess", "TimeoutExpired")) return text::cat("Warning: ", program, " timeout for ", disk_name);
    if (error.is(PyExc_FileNotFoundError)) {
        return text::cat("Error: ", program, " not found (", tool.package, " package missing)");
    }
    return text::cat("Warning: ", tool.subject, " detection failed for ", disk_name, ": ", error.text());
}

// What the tool says of the disk, when it knows it.
std::optional<std::string> ask(const Tool& tool, const std::string& disk_name) {
    Strings command = tool.command;
    command.push_back(device_path(disk_name));
    std::optional<std::string> output;
    const auto error = errors::attempt([&] {
        // The exit status decides, not the text: a tool that succeeds without printing still gives
        // an engaged, empty result. A non-zero exit gives nothing and prints no complaint.
        if (const auto answer = process::run(command, process::capture_for(10)); answer.ok()) output = answer.out;
    });
    // The error ends here, so a missing or slow tool costs its own answer and the detection goes
    // on.
    if (error) console::print_error(complaint(tool, disk_name, *error));
    return output;
}

}  // namespace

Strings detect_intermediate_layers(const std::string& disk_name) {
    Strings layers = holder_layers(disk_name);
    if (ask({{"pvdisplay"}, "lvm2", "LVM"}, disk_name)) layers.emplace_back("lvm");
    const auto status = ask({{"cryptsetup", "status"}, "cryptsetup-bin", "dm-crypt"}, disk_name);
    // The word boundary matters: "inactive" contains "active", but with no boundary before it, so
    // it does not match.
    if (status && pattern::search(R"(\bactive\b)", *status)) layers.emplace_back("dm-crypt");
    return layers;
}

}  // namespace kestro::disk
