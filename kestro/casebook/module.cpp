#include "support/module.hpp"

#include "casebook/report.hpp"

namespace {

struct Casebook {};

}  // namespace

KESTRO_MODULE(m) {
    m.doc() = "Writes a diagnosis to the console and to the diagnosis log.";
    nb::class_<Casebook>(m, "Casebook")
        .def_static("set_loggger", &casebook::route_logging)
        .def_static("get_casebook", &casebook::write_report, "doctor_result"_a, "engine"_a.none(),
                    "docker"_a = nb::none());
}
