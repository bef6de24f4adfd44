#include "support/console.hpp"

#include "support/errors.hpp"

namespace kestro {
namespace {

// A strict UTF-8 stream refuses the bytes of a file name that is not UTF-8; they are shown as escapes.
nb::object printable(std::string_view text) { return py::bytes(text).attr("decode")("utf-8", "backslashreplace"); }

// Not `logging.info` and its like: those give the root logger a handler when the host has set none.
void emit(const char* level, std::string_view message) {
    py::from("logging", "getLogger")().attr(level)(printable(message));
}

}  // namespace

void console::print(std::string_view line) { py::from("builtins", "print")(printable(line)); }

void console::print_error(std::string_view line) {
    py::from("builtins", "print")(printable(line), "file"_a = py::from("sys", "stderr"));
}

void console::write(std::string_view text) { py::from("builtins", "print")(printable(text), "end"_a = ""); }

void console::flush() { py::from("builtins", "print")("end"_a = "", "flush"_a = true); }

std::string console::input(std::string_view prompt) {
    return py::as_text(py::call_blocking(py::from("builtins", "input"), nb::make_tuple(printable(prompt))));
}

void console::fail(std::string_view line, int status) {
    print(line);
    errors::exit(status);
}

nb::object log::configured_root() {
    py::from("logging", "basicConfig")();
    return py::from("logging", "getLogger")();
}

void log::debug(std::string_view message) { emit("debug", message); }

void log::info(std::string_view message) { emit("info", message); }

void log::warning(std::string_view message) { emit("warning", message); }

void log::error(std::string_view message) { emit("error", message); }

void log::error_with_traceback(std::string_view message, nb::handle exception) {
    py::from("logging", "getLogger")().attr("error")(printable(message), "exc_info"_a = exception);
}

}  // namespace kestro
