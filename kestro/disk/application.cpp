// Putting a template in force. A failure undoes nothing: the backup is the way back.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "disk/tuning.hpp"
#include "support/console.hpp"

namespace kestro::disk {
namespace {

// Only a configuration error becomes a warning; any other error leaves the function. The kernel
// already has the new values by then, so the caller goes on to its diagnosis.
void persist_or_warn(const std::string& disk_name, const Tuning& tuning) {
    const auto error = errors::attempt(exceptions::type(kConfigurationError), [&] {
        console::print("\t- Configuracao persistida: " + persist_disk_config(disk_name, tuning, kRulesDirectory));
    });
    if (error) console::print("   Aviso: Nao foi possivel persistir configuracao: " + error->text());
}

}  // namespace

Template build_template_for_disk(const std::string& disk_name, Template base) {
    const Number half = find_max_nr_requests(disk_name) / 2;
    const auto [least, most] = nr_requests_limits(disk_name);
    // The lower limit is applied last and so wins over the upper one. With a maximum of 1023 and
    // limits of 4 and 256, half is 511, which is cut to 256; a maximum of 1 halves to 0 and is
    // raised to 4.
    base.nr_requests = std::max({std::min(half, most), least, Number{1}});
    return base;
}

Diagnosis apply_config_from_template(const std::string& disk_name, const Template& target,
                                     const std::string& backup_dir, bool apply_system_settings, bool persist) {
    require_disk(disk_name);
    require_scheduler(target);
    // Both checks come before this and every write after it, so a refused template changes nothing
    // and the backup holds the old values.
    const std::string backup = backup_current_config(disk_name, backup_dir);
    console::print("\t- Backup criado: " + backup);
    rotate_backups(disk_name, backup_dir, backup);

    const Tuning tuning = tuning_for(detect_disk_info(disk_name), target);
    set_tuning(disk_name, tuning, Values::untried);
    if (apply_system_settings) {
        set_dirty_ratios(target.dirty_background_ratio, target.dirty_ratio);
        persist_dirty_ratios(target.dirty_background_ratio, target.dirty_ratio, kSysctlFile);
    }
    if (persist) persist_or_warn(disk_name, tuning);
    // Reads the disk again, so the result shows what the kernel holds now and not what was asked
    // for.
    return diagnose_disk(disk_name, target);
}

Diagnosis apply_recommended_config(const std::string& disk_name, const std::string& backup_dir) {
    // The search for the maximum writes to the live queue but puts the old number back before it
    // returns, so the backup taken next still records the original setting.
    const Template target = build_template_for_disk(disk_name, template_of(nb::none()));
    return apply_config_from_template(disk_name, target, backup_dir, true, true);
}

}  // namespace kestro::disk
