#include "casebook/report.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"

namespace kestro::casebook {

constexpr const char* kLog = "/var/log/kestro_doctor.log";

void route_logging() {
    const nb::object logging = py::module("logging");
    const nb::object root = logging.attr("getLogger")();
    for (const nb::handle handler : root.attr("handlers").attr("copy")()) root.attr("removeHandler")(handler);
    // Each command empties the log, while the collector and the daemon write on for hours: all write at the end.
    const auto failure = errors::attempt([&] {
        files::empty(kLog);
        logging.attr("basicConfig")("level"_a = "DEBUG", "format"_a = "%(message)s", "filename"_a = kLog,
                                    "filemode"_a = "a");
        const nb::object terminal = logging.attr("StreamHandler")();
        terminal.attr("setLevel")("INFO");
        root.attr("addHandler")(terminal);
    });
    if (!failure) return;
    console::print("Kestro Doctor - Permission Denied");
    console::print("Try \"sudo kestro doctor\"");
}

}  // namespace kestro::casebook
