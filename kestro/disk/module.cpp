/*
 * Binds the disk functions to Python. Results that are C++ structs, paths or enumerated texts are
 * turned into Python objects on the way out, mostly by giving(), while templates and disk lists
 * that come in are read by template_of() and listed_disks(). Lambdas stand where an argument needs
 * such a conversion. The define_ functions group the bindings by topic, and the module body at the
 * end calls them after the exceptions and classes are in place.
 */
#include "support/module.hpp"

#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "disk/tuning.hpp"

namespace kestro::disk {
namespace {

using Text = const std::string&;

// `function`, with its result passed through `convert`.
template <typename Convert, typename Result, typename... Arguments>
auto giving(Convert convert, Result (*function)(Arguments...)) {
    return [=](Arguments... arguments) { return convert(function(arguments...)); };
}

// to_record is overloaded, so its bare name could not be passed to giving(). The lambda lets the
// result's type choose the overload.
constexpr auto record = [](const auto& value) { return to_record(value); };
// Drops the result, so that Python gets None.
constexpr auto nothing = [](const auto&) {};

constexpr auto disk_name = "disk_name"_a;

void define_detection(nb::module_& m) {
    // C++ handles the disk type as text; Python callers get a DiskType made from it.
    m.def("detect_disk_type", giving(to_disk_type, &detect_disk_type), disk_name);
    m.def("detect_all_disks", giving(to_records, &detect_all_disks));
    m.def("estimate_max_nr_requests", &estimate_max_nr_requests, disk_name);
    m.def("find_max_nr_requests", &find_max_nr_requests, disk_name);
    m.def("detect_disk_info", giving(record, &detect_disk_info), disk_name);
}

void define_live_settings(nb::module_& m) {
    m.def("get_current_config", giving(record, &get_current_config), disk_name);
    m.def("set_scheduler", &set_scheduler, disk_name, "scheduler"_a);
    m.def("set_nomerges", &set_nomerges, disk_name, "value"_a);
    m.def("get_nr_requests_info", &get_nr_requests_info, disk_name);
    m.def("set_nr_requests", &set_nr_requests, disk_name, "value"_a);
    m.def("set_read_ahead_kb", &set_read_ahead_kb, disk_name, "value"_a);
    m.def("get_current_dirty_ratios", &get_current_dirty_ratios);
    // The defaults 5 and 10 stand again at persist_dirty_ratios. They have to agree, or setting
    // and persisting without arguments would leave the running kernel and the file with different
    // values.
    m.def("set_dirty_ratios", &set_dirty_ratios, "dirty_background_ratio"_a = 5, "dirty_ratio"_a = 10);
}

void define_persistence(nb::module_& m) {
    // Holds a Python object as its default, so unlike `disk_name` it can't be a constant and is
    // built while the module loads. Sharing it makes persist, remove and check look in the same
    // directory by default.
    const auto rules_dir = "udev_rules_dir"_a = kRulesDirectory;
    m.def("persist_dirty_ratios", &persist_dirty_ratios, "dirty_background_ratio"_a = 5, "dirty_ratio"_a = 10,
          "sysctl_conf"_a = kSysctlFile);
    m.def(
        "persist_disk_config",
        [](Text name, Text scheduler, Number nomerges, Number nr_requests, Number read_ahead_kb, Text directory) {
            // The braces fill the members by position: scheduler, nomerges, nr_requests,
            // read_ahead_kb. The last three share one type, so a swapped pair would still compile.
            return to_path(persist_disk_config(name, {scheduler, nomerges, nr_requests, read_ahead_kb}, directory));
        },
        disk_name, "scheduler"_a, "nomerges"_a, "nr_requests"_a, "read_ahead_kb"_a, rules_dir);
    m.def("remove_persisted_disk_config", &remove_persisted_disk_config, disk_name, rules_dir);
    m.def("check_persisted_disk_config", &check_persisted_disk_config, disk_name, rules_dir);
}

// Argument names are matched to the C++ parameters by position. Several parameters here are plain
// texts, so names in the wrong order would compile and send a directory where a disk name belongs.
void define_backups(nb::module_& m, const nb::arg_v& backup_dir) {
    m.def("backup_current_config", giving(to_path, &backup_current_config), disk_name, backup_dir);
    m.def("list_backups", giving(to_paths, &list_backups), disk_name, backup_dir);
    m.def("restore_config_from_backup", giving(nothing, &restore_config_from_backup), disk_name, "backup_file"_a);
    m.def("restore_latest_backup", giving(to_path, &restore_latest_backup), disk_name, backup_dir);
    // `keep_last` comes before the directory, so a second positional argument is the number to
    // keep, unlike in the calls above.
    m.def("cleanup_old_backups", &cleanup_old_backups, disk_name, "keep_last"_a = kBackupsKept, backup_dir);
}

void define_templates(nb::module_& m, const nb::arg_v& backup_dir) {
    m.def("load_template_from_file", giving(record, &load_template_from_file), "file_path"_a);
    m.def(
        "save_template_to_file", [](nb::handle target, Text file) { save_template_to_file(template_of(target), file); },
        "template"_a, "file_path"_a);
    m.def(
        "build_template_for_disk",
        [](Text name, nb::handle base) { return to_record(build_template_for_disk(name, template_of(base))); },
        disk_name, "base_template"_a = nb::none());
    m.def(
        "apply_config_from_template",
        [](Text name, nb::handle target, Text directory, bool system_too, bool persist) {
            // The template is read and checked before apply_config_from_template starts, so an
            // invalid one is refused with no setting touched.
            return to_record(apply_config_from_template(name, template_of(target), directory, system_too, persist));
        },
        disk_name, "template"_a, backup_dir, "apply_system_settings"_a = true, "persist"_a = true);
    m.def("apply_recommended_config", giving(record, &apply_recommended_config), disk_name, backup_dir);
    m.def(
        "diagnose_disk",
        [](Text name, nb::handle target) { return to_record(diagnose_disk(name, template_of(target))); }, disk_name,
        "template"_a = nb::none());
}

void define_flows(nb::module_& m) {
    // Takes Python records, not names: listed_disks() reads the attributes that the menu shows.
    m.def(
        "select_disk_interactive", [](nb::handle disks) { return select_disk_interactive(listed_disks(disks)); },
        "all_disks"_a);
    m.def("disk_fix", &disk_fix);
    m.def("disk_restore", &disk_restore);
}

// Helpers under underscored names. They call the same C++ functions that the public ones are built
// on, so a change to a signature there shows here as well.
void define_internals(nb::module_& m, const nb::arg_v& backup_dir) {
    m.def("_get_sysfs_path", giving(to_path, &sysfs_path), disk_name);
    m.def("_disk_exists", &disk_exists, disk_name);
    m.def("_read_sysfs_value", &read_attribute, disk_name, "attribute"_a);
    m.def("_write_sysfs_value", &write_attribute, disk_name, "attribute"_a, "value"_a);
    m.def("_get_disk_size", &disk_size, disk_name);
    m.def("_is_rotational", &is_rotational, disk_name);
    m.def("_get_disk_model", &disk_model, disk_name);
    m.def("_detect_intermediate_layers", giving(to_layers, &detect_intermediate_layers), disk_name);
    m.def("_get_io_queue_depth", &io_queue_depth, disk_name);
    m.def("_get_current_scheduler", &current_scheduler, disk_name);
    m.def("_get_available_schedulers", &available_schedulers, disk_name);
    m.def("_get_nr_requests_limits", &nr_requests_limits, disk_name);
    m.def("_ensure_backup_dir", giving(to_path, &ensure_backup_dir), backup_dir);
}

}  // namespace
}  // namespace kestro::disk

KESTRO_MODULE(m) {
    using namespace disk;
    m.doc() = "Finds the node's disks, and diagnoses, tunes and restores their I/O settings.";
    // These are the names by which the C++ code raises, so callers can catch the errors from this
    // module without importing `kestro.exceptions`.
    py::reexport(m, "kestro.exceptions",
                 {kNotFound, kDetectionError, kInvalidName, kSchedulerNotAvailable, kConfigurationError});
    define_classes(m);

    // One default for backups, templates and internals: a backup made without naming a directory
    // is looked for in the same place by a restore.
    const auto backup_dir = "backup_dir"_a = kBackupDirectory;
    define_detection(m);
    define_live_settings(m);
    define_persistence(m);
    define_backups(m, backup_dir);
    define_templates(m, backup_dir);
    define_flows(m);
    define_internals(m, backup_dir);
}
