#include "harvester/collector.hpp"

#include "doctor/client.hpp"
#include "stack/layout.hpp"
#include "support/background.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace kestro::harvester {
namespace {

constexpr const char* kPrefix = "[KESTRO-DOCTOR] - ";

nb::dict installed_modes(nb::handle diagnosis) {
    const bool records = files::is_directory(stack::kEdge.directory) || files::is_directory(stack::kOrigin.directory);
    nb::dict modes;
    if (records) modes["vinto"] = doctor::recording_builder(diagnosis);
    if (!records || files::is_directory("/usr/local/etc/zemo")) modes["solvik"] = doctor::streaming_builder(diagnosis);
    return modes;
}

void log_with_time(std::string_view event) {
    log::info(text::cat(kPrefix, event, " - ", clock::format_now("%d/%m/%Y %H:%M:%S")));
}

void write_snapshot(nb::handle self, const std::string& mode, nb::handle builder) {
    // A builder that is still at work when the interpreter ends parks there.
    const nb::object result = py::call_blocking(builder, nb::make_tuple());
    const std::string snapshot = json::render(result, {.indent = 4, .others_as_text = true});
    const auto directory = nb::cast<std::string>(self.attr("DATA_DIR"));
    const std::string path = files::join(directory, text::cat("doctor-", mode, ".json"));
    files::write(path, snapshot);
    log::info(text::cat(kPrefix, text::upper(mode), " coletado em ", path));
}

// A builder ends a console run when it can't go on. Here that costs only its own snapshot.
void collect_mode(nb::handle self, const std::string& mode, nb::handle builder) {
    const nb::tuple survivable = nb::make_tuple(nb::handle(PyExc_Exception), nb::handle(PyExc_SystemExit));
    const auto error = errors::attempt(survivable, [&] { write_snapshot(self, mode, builder); });
    if (!error) return;
    const char* lead = error->is(PyExc_SystemExit) ? "diagnóstico encerrado com status " : "";
    log::error(text::cat(kPrefix, "Erro na coleta ", text::upper(mode), ": ", lead, error->text()));
}

void run_pass(nb::handle self) {
    log_with_time("Coleta Iniciada");
    for (const auto& [mode, builder] : nb::cast<OrderedMap<nb::object>>(self.attr("modes"))) {
        background::stop_if_exiting();
        collect_mode(self, mode, builder);
    }
    log_with_time("Coleta Finalizada");
}

}  // namespace

void initialise(nb::handle self, const char* doctor_class) {
    const nb::object diagnosis = doctor::make(doctor_class);
    self.attr("doctor") = diagnosis;
    self.attr("DATA_DIR") = "/usr/local/etc/kestro";
    self.attr("modes") = installed_modes(diagnosis);
}

void start(nb::handle self) {
    background::start([loop = nb::getattr(self, "collect")] { loop(); }, {.name = "kestro-collector"});
}

void collect(nb::handle self, const char* module_path) {
    while (true) {
        run_pass(self);
        background::pause(nb::cast<double>(py::from(module_path, "COLLECT_INTERVAL")));
    }
}

}  // namespace kestro::harvester
