// `kestro doctor --disk_fix`
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "disk/tuning.hpp"
#include "support/console.hpp"

namespace kestro::disk {
namespace {

void print_proposal(const Template& target) {
    console::print("\n[3] Configurações Sugeridas:");
    console::print("   scheduler: auto (baseado no tipo de disco)");
    console::print(text::cat("   nomerges: ", target.nomerges));
    console::print("   nr_requests: sera calculado baseado no hardware (metade do maximo)");
    console::print(text::cat("   read_ahead_kb: ", target.read_ahead_kb));
    console::print(text::cat("   dirty_background_ratio: ", target.dirty_background_ratio));
    console::print(text::cat("   dirty_ratio: ", target.dirty_ratio));
}

void print_verdict(const Diagnosis& diagnosis) {
    if (diagnosis.is_optimal()) return console::print("\nConfigurações ajustadas com sucesso.");
    console::print("\n    Algumas configuracoes ainda podem ser melhoradas:");
    for (const Strings& remarks : {diagnosis.warnings, diagnosis.recommendations}) {
        for (const std::string& remark : remarks) console::print("        - " + remark);
    }
}

void apply_and_report(const std::string& disk_name) {
    console::print(text::cat("\n[4] Aplicando configuracoes recomendadas para '", disk_name, "'..."));
    const Diagnosis diagnosis = apply_recommended_config(disk_name, kBackupDirectory);
    const QueueSettings now = get_current_config(disk_name);
    console::print("\n[5] Configuracao final:");
    print_tuning(now.tuning);
    for (const auto& [name, value] : get_current_dirty_ratios())
        console::print(text::cat("      vm.", name, ": ", value));
    print_verdict(diagnosis);
}

void repair(const std::string& disk_name) {
    console::print(text::cat("\n[2] Coletando informacoes detalhadas de '", disk_name, "'..."));
    const Template defaults = template_of(nb::none());
    diagnose_disk(disk_name, defaults);  // a disk that can't be examined gets no proposal
    print_proposal(defaults);
    if (text::lower(text::strip(console::input("\nDeseja aplicar as configuracoes recomendadas? (s/N): "))) != "s") {
        return console::print("\n    Configuracoes NAO foram aplicadas.");
    }
    const auto error = errors::attempt(either(exceptions::type(kNotFound), exceptions::type(kConfigurationError)),
                                       [&] { apply_and_report(disk_name); });
    if (error) console::fail("    Erro ao aplicar configuracoes: " + error->text());
}

}  // namespace

void disk_fix() { with_chosen_disk(repair); }

}  // namespace kestro::disk
