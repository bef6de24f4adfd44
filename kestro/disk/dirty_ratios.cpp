// The kernel's two thresholds for writing dirty pages back. They hold for every disk.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "support/files.hpp"
#include "support/process.hpp"

namespace kestro::disk {
namespace {

// Both keys are used twice over: as arguments to sysctl and as prefixes by which old lines in the
// file are recognised.
constexpr const char* kBackgroundKey = "vm.dirty_background_ratio";
constexpr const char* kRatioKey = "vm.dirty_ratio";
constexpr double kSysctlSeconds = 5;

// With 5 and 10 this gives "vm.dirty_background_ratio=5" and "vm.dirty_ratio=10". The same texts
// go to `sysctl -w` and into the file, so a change of form has to suit both.
Strings assignments(Number dirty_background_ratio, Number dirty_ratio) {
    return {text::cat(kBackgroundKey, '=', dirty_background_ratio), text::cat(kRatioKey, '=', dirty_ratio)};
}

std::string without_ratios(std::string_view configuration) {
    std::string kept;
    for (const std::string& line : text::raw_lines(configuration)) {
        const std::string setting = text::strip(line);
        // Stripping is for the test alone: an indented setting is dropped too, while a kept line
        // goes back with its own whitespace. Neither key is a prefix of the other, hence two
        // tests.
        if (!setting.starts_with(kBackgroundKey) && !setting.starts_with(kRatioKey)) kept += line;
    }
    return kept;
}

OrderedMap<Number> read_ratios() {
    const auto background = process::run({"sysctl", "-n", kBackgroundKey}, process::capture_for(kSysctlSeconds));
    const auto ratio = process::run({"sysctl", "-n", kRatioKey}, process::capture_for(kSysctlSeconds));
    if (!background.ok() || !ratio.ok()) refuse("Failed to read dirty ratios via sysctl");
    OrderedMap<Number> ratios;
    ratios.emplace_back("dirty_background_ratio", py::as_integer(py::str(background.out)));
    ratios.emplace_back("dirty_ratio", py::as_integer(py::str(ratio.out)));
    return ratios;
}

}  // namespace

OrderedMap<Number> get_current_dirty_ratios() {
    // A timeout, or output that is no number, reaches the caller as a DiskConfigurationError with
    // this heading.
    return explained(either(py::from("subprocess", "TimeoutExpired"), PyExc_ValueError), "Failed to get dirty ratios",
                     read_ratios);
}

void set_dirty_ratios(Number dirty_background_ratio, Number dirty_ratio) {
    process::Options options = process::capture_for(kSysctlSeconds);
    // Makes a non-zero exit an error. SubprocessError is the base class of that error and of the
    // timeout, so one class covers both.
    options.check = true;
    for (const std::string& assignment : assignments(dirty_background_ratio, dirty_ratio)) {
        explained(py::from("subprocess", "SubprocessError"), "Failed to set dirty ratios",
                  [&] { process::run({"sysctl", "-w", assignment}, options); });
    }
}

void persist_dirty_ratios(Number dirty_background_ratio, Number dirty_ratio, const std::string& file) {
    const std::string ours = text::join(assignments(dirty_background_ratio, dirty_ratio), "\n");
    explained(PyExc_OSError, text::cat("Failed to persist dirty ratios to '", file, "'"), [&] {
        files::require_regular(file);  // before the read, which a FIFO would hold
        // The first newline keeps our settings off a last line that ends without one. A missing
        // file counts as empty.
        files::write(file, text::cat(without_ratios(files::read_if_exists(file).value_or("")), '\n', ours, '\n'));
    });
}

}  // namespace kestro::disk
