// The diagnosis subcommands of `kestro`.
#include "casebook/client.hpp"
#include "disk/client.hpp"
#include "doctor/checks.hpp"
#include "hostprobe/client.hpp"
#include "reelprobe/client.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/json.hpp"
#include "support/machine.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

// No record at all stands for `doctor` without options.
nb::object option(nb::handle args, const char* name) { return args.is_none() ? nb::none() : nb::getattr(args, name); }

bool chosen(nb::handle args, const char* name) { return py::truthy(option(args, name)); }

[[noreturn]] void finish(bool succeeded) { errors::exit(succeeded ? 0 : 1); }

// The archive's builds give way to focal's local ones on focal only: elsewhere they are the node's PHP.
bool repair_php() {
    toolbelt::fix_php_repo();  // false only says that there was nothing to remove
    if (release("id") != "ubuntu" || release("codename") != "focal") return true;
    return toolbelt::fix_php_tivra_migration();
}

// A failure ends the run in `fix_mtu`.
[[noreturn]] void apply_mtu() {
    console::print("[Applying MTU optimized values...]");
    toolbelt::fix_mtu();
    console::print(py::repr(toolbelt::get_current_mtu_values()));
    finish(true);
}

void write_streaming_report(Self self) {
    self.attr("TESTING_MAIL") = true;
    const py::Finally stop_testing([&] { self.attr("TESTING_MAIL") = false; });
    const nb::dict result = get_solvik_json(self);
    casebook::write_streaming_report(result, self.attr("engine"));
}

bool succeeds_or_complains(const std::function<void()>& check) {
    if (!errors::attempt(check)) return true;
    log::info(text::cat("Kestro Services - FALHOU. Verifique a conectividade com ", settings::central_in_words(),
                        " e tente novamente"));
    return false;
}

nb::dict with_host_name(const char* label, nb::handle value) {
    nb::dict answer;
    answer["Hostname"] = machine::host_name();
    answer[label] = value;
    return answer;
}

}  // namespace

void run_doctor(Self self, nb::handle args) {
    if (chosen(args, "vod_check")) finish(show_missing_images(self));
    if (chosen(args, "php_check")) finish(repair_php());
    self.attr("dst_email") = option(args, "email");
    if (chosen(args, "fix")) fix_ubuntu_issues();
    if (chosen(args, "mtu")) apply_mtu();
    // A host's own record need not have these two.
    if (py::truthy(nb::getattr(args, "disk_fix", nb::none()))) return disk::run_repair_flow();
    if (py::truthy(nb::getattr(args, "disk_restore", nb::none()))) return disk::run_restore_flow();
    write_streaming_report(self);
}

void run_vinto(Self self, nb::handle) { casebook::write_recording_report(get_vinto_json(self)); }

nb::object show_services(Self self, nb::handle) {
    nb::object answer;
    const bool shown = succeeds_or_complains([&] {
        answer = with_host_name("Kestro Services", check_kestro_packages(self));
        log::info(json::render(answer, {.indent = 4}));
    });
    return shown ? answer : nb::none();
}

void show_peering(Self self, nb::handle) {
    succeeds_or_complains([&] { check_peering_ports(self, nb::none()); });
}

void show_peering_api(Self self, nb::handle) {
    succeeds_or_complains(
        [&] { log::info(py::repr(with_host_name("Check Peering", check_peering_ports(self, nb::bool_(true))))); });
}

// Ends with status 1 when a container, or docker itself, is not there.
void show_containers(Self self, nb::handle args) {
    bool all_found = true;
    const auto no_docker = errors::attempt(PyExc_AttributeError, [&] {
        const nb::object manager = self.attr("vinto");
        for (const std::string& name : nb::cast<Strings>(args.attr("vinto_container"))) {
            console::print("\n");
            const nb::object info = hostprobe::container_info(manager, name);
            all_found = all_found && !info.is_none();
            console::print(json::render(info, {.indent = 4}));
            console::print("\n");
        }
    });
    if (no_docker) log::info("Não é possível executar o Docker VINTO - Docker not Found");
    if (no_docker || !all_found) errors::exit(1);
}

bool show_missing_images(Self self) {
    const auto error = errors::attempt([&] {
        self.attr("client") = reelprobe::make_probe();
        log::info("[VOD-FILE-CHECK] - Collecting data...\n");
        log::info(py::repr(reelprobe::get_missing(self.attr("client"), text_attribute(self, "vod_image_path"))));
        log::info("\n");
    });
    if (error) log::info(error->text());
    return !error;
}

}  // namespace kestro::doctor
