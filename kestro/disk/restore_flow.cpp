// `kestro doctor --disk_restore`
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "disk/tuning.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace kestro::disk {
namespace {

void print_backup(size_t number, const std::string& file) {
    const std::string title = text::cat("\t[", number, "] ", files::base_name(file));
    const auto error = errors::attempt([&] {
        const nb::object backup = json::parse(text::decode(files::read_regular(file)));
        const std::string date = py::text(py::at(py::at(backup, "metadata"), "timestamp"));
        const nb::object config = py::at(backup, "config");
        console::print("\n" + title);
        console::print("\t    Data: " + date);
        Strings settings;
        for (const char* name : kTuningNames) settings.push_back(text::cat(name, '=', py::text(py::at(config, name))));
        console::print("\t    " + text::join(settings, ", "));
    });
    if (error) console::print(title + " (erro ao ler)");
}

std::optional<std::string> choose_backup(const std::string& disk_name) {
    console::print(text::cat("\n[3] Backups disponiveis para '", disk_name, "':"));
    const Strings backups = list_backups(disk_name, kBackupDirectory);
    if (backups.empty()) {
        console::print("\tNenhum backup encontrado.");
        return std::nullopt;
    }
    for (size_t i = 0; i < backups.size(); ++i) print_backup(i + 1, backups[i]);

    const std::string answer = text::strip(console::input(
        text::cat("\nDigite o numero do backup para restaurar (1-", backups.size(), ") ou 0 para cancelar: ")));
    if (answer == "0") {
        console::print("\nOperacao cancelada.");
        return std::nullopt;
    }
    const auto position = chosen_position(answer, backups.size(), "\n");
    return position ? std::optional(backups[*position]) : std::nullopt;
}

void restore_and_report(const std::string& disk_name, const std::string& file) {
    const Tuning restored = restore_config_from_backup(disk_name, file);
    console::print("\tBackup restaurado com sucesso!");
    const auto error = errors::attempt(exceptions::type(kConfigurationError),
                                       [&] { persist_disk_config(disk_name, restored, kRulesDirectory); });
    if (error) console::print("\tAviso: Nao foi possivel persistir: " + error->text());
    const QueueSettings now = get_current_config(disk_name);
    console::print("\n[5] Configuracao restaurada:");
    print_tuning(now.tuning);
}

void restore(const std::string& disk_name) {
    console::print(text::cat("\n[2] Configuracao atual de '", disk_name, "':"));
    print_tuning(get_current_config(disk_name).tuning);
    const auto file = choose_backup(disk_name);
    if (!file) return;
    console::print("\n[4] Restaurando backup: " + files::base_name(*file));
    const auto error =
        errors::attempt(exceptions::type(kConfigurationError), [&] { restore_and_report(disk_name, *file); });
    if (error) console::fail("\tErro ao restaurar backup: " + error->text());
}

}  // namespace

void disk_restore() {
    with_chosen_disk([](const std::string& disk_name) { exit_if_cancelled([&] { restore(disk_name); }); });
}

}  // namespace kestro::disk
