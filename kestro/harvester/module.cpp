#include "support/module.hpp"

#include "harvester/collector.hpp"
#include "support/console.hpp"

namespace {

constexpr bool kIsCollector = std::string_view(KESTRO_MODULE_PATH) == "kestro.collector";

struct Harvester {};

void construct(nanobind::pointer_and_handle<Harvester> self) {
    new (self.p) Harvester;
    kestro::harvester::initialise(self.h, kIsCollector ? "DoctorManager" : "KestroDoctor");
}

}  // namespace

KESTRO_MODULE(m) {
    m.doc() = "Keeps a JSON snapshot of the diagnosis of each of the node's roles.";
    m.attr("logger") = log::configured_root();
    m.attr("COLLECT_INTERVAL") = 600;

    nb::class_<Harvester>(m, "Harvester", nb::dynamic_attr())
        .def("__init__", &construct)
        .def("init", &harvester::start, "Starts collecting in the background.")
        .def("collect", [](nb::handle self) { harvester::collect(self, KESTRO_MODULE_PATH); });
}
