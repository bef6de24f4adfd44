#include "casebook/report.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"

namespace kestro::casebook {

void route_logging() {
    const nb::object logging = py::module("logging");
    const nb::object root = logging.attr("getLogger")();
    for (const nb::handle handler : root.attr("handlers").attr("copy")()) root.attr("removeHandler")(handler);
    const auto failure = errors::attempt([&] {
        logging.attr("basicConfig")("level"_a = "DEBUG", "format"_a = "%(message)s",
                                    "filename"_a = "/var/log/kestro_doctor.log", "filemode"_a = "w");
        const nb::object terminal = logging.attr("StreamHandler")();
        terminal.attr("setLevel")("INFO");
        root.attr("addHandler")(terminal);
    });
    if (!failure) return;
    console::print("Kestro Doctor - Permission Denied");
    console::print("Try \"sudo kestro doctor\"");
}

}  // namespace kestro::casebook
