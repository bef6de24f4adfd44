// Where a disk's settings differ from a template. This only reads.
#include <cstdlib>

#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/tuning.hpp"

namespace kestro::disk {
namespace {

std::string nomerges_in_words(Number value) {
    constexpr const char* kMeanings[] = {"full merge habilitado", "apenas simple merges", "merge desabilitado"};
    // The range is tested before the table is indexed, so any other number is shown as `unknown`
    // and does not read past the table.
    return text::cat(value, " (", value >= 0 && value <= 2 ? kMeanings[value] : "unknown", ')');
}

void compare(Diagnosis& diagnosis, const Tuning& wanted) {
    const Tuning& live = diagnosis.current_settings.tuning;
    // Adds one entry to each list, so a warning and its remedy share an index. The note on
    // intermediate layers is added after these and has no remedy, so the warnings can be one
    // longer.
    const auto report = [&](std::string warning, std::string recommendation) {
        diagnosis.warnings.push_back(std::move(warning));
        diagnosis.recommendations.push_back(std::move(recommendation));
    };
    if (live.scheduler != wanted.scheduler) {
        const std::string type = text::upper(diagnosis.disk_info.disk_type);
        report(text::cat("Scheduler atual '", live.scheduler, "' nao e ideal para ", type),
               text::cat("Alterar scheduler para '", wanted.scheduler, "' (recomendado pela documentacao para ", type,
                         ')'));
    }
    if (live.nomerges != wanted.nomerges) {
        report("Nomerges configurado como " + nomerges_in_words(live.nomerges),
               "Alterar nomerges para " + nomerges_in_words(wanted.nomerges));
    }
    // A difference of up to a tenth is tolerated, with the tenth rounded down. For a wanted 128
    // that is 12, so 116 to 140 pass and 115 is reported. Below 10 the tolerance is zero and any
    // difference counts.
    if (std::abs(live.nr_requests - wanted.nr_requests) > wanted.nr_requests / 10) {
        report(text::cat("Nr_requests esta em ", live.nr_requests, ", ideal seria ~", wanted.nr_requests,
                         " (estimado baseado em queue depth)"),
               text::cat("Ajustar nr_requests para ~", wanted.nr_requests,
                         " (valor equilibrado entre performance e latencia)"));
    }
    // Only too small a value is reported; reading further ahead than the template asks is
    // accepted.
    if (live.read_ahead_kb < wanted.read_ahead_kb) {
        report(
            text::cat("Read_ahead_kb esta em ", live.read_ahead_kb, " KB, abaixo do recomendado"),
            text::cat("Aumentar read_ahead_kb para ", wanted.read_ahead_kb, " KB para otimizar leituras sequenciais"));
    }
}

}  // namespace

// Has to run before `tuning_for`, which takes the template's scheduler with `value()` and would
// throw a bare C++ exception if there were none.
void require_scheduler(const Template& target) {
    if (!target.use_disk_type_scheduler && !target.scheduler) {
        refuse("Template has use_disk_type_scheduler=False but scheduler is None");
    }
}

Tuning tuning_for(const DiskInfo& info, const Template& target) {
    return {target.use_disk_type_scheduler ? recommended_scheduler(info.disk_type) : target.scheduler.value(),
            target.nomerges, target.nr_requests, target.read_ahead_kb};
}

Diagnosis diagnose_disk(const std::string& disk_name, const Template& target) {
    require_disk(disk_name);
    require_scheduler(target);
    Diagnosis diagnosis{.disk_info = detect_disk_info(disk_name)};
    diagnosis.current_settings = get_current_config(disk_name);

    // The default template's value stands for "half of what the hardware offers".
    const bool by_hardware = target.nr_requests == template_of(nb::none()).nr_requests;
    // For a template with its own number, the maximum is set to twice that number so that halving
    // gives it back: 64 becomes 128 and then 64. With the default number the hardware decides: an
    // estimate of 1023 makes 511 the ideal.
    diagnosis.estimated_max_nr_requests = by_hardware ? estimate_max_nr_requests(disk_name) : 2 * target.nr_requests;
    diagnosis.ideal_nr_requests = diagnosis.estimated_max_nr_requests / 2;

    Tuning wanted = tuning_for(diagnosis.disk_info, target);
    // Replaces the template's number, which in the default case only marks the choice and must not
    // be compared with the live value.
    wanted.nr_requests = diagnosis.ideal_nr_requests;
    compare(diagnosis, wanted);
    if (const Strings& layers = diagnosis.disk_info.intermediate_layers; !layers.empty()) {
        diagnosis.warnings.push_back(text::cat("Disco possui camadas intermediarias: ", text::join(layers, ", "),
                                               ". Considere tambem otimizar as configuracoes dessas camadas."));
    }
    return diagnosis;
}

}  // namespace kestro::disk
