#include "support/console.hpp"

#include "support/errors.hpp"

namespace kestro {
namespace {

// A strict UTF-8 stream refuses the bytes of a file name that is not UTF-8; they are shown as escapes.
nb::object printable(std::string_view text) { return py::bytes(text).attr("decode")("utf-8", "backslashreplace"); }

// Writing to a terminal, a pipe or a log file lets other threads run, and may wait; a thread of ours that is still
// writing when the interpreter ends must be parked there.
void show(const nb::dict& keywords, std::string_view text) {
    py::call_blocking(py::from("builtins", "print"), nb::make_tuple(printable(text)), keywords);
}

// Not `logging.info` and its like: those give the root logger a handler when the host has set none.
void emit(const char* level, std::string_view message, const nb::dict& keywords = nb::dict()) {
    py::call_blocking(py::from("logging", "getLogger")().attr(level), nb::make_tuple(printable(message)), keywords);
}

}  // namespace

void console::print(std::string_view line) { show(nb::dict(), line); }

void console::print_error(std::string_view line) {
    nb::dict keywords;
    keywords["file"] = py::from("sys", "stderr");
    show(keywords, line);
}

void console::write(std::string_view text) {
    nb::dict keywords;
    keywords["end"] = "";
    show(keywords, text);
}

void console::flush() {
    nb::dict keywords;
    keywords["end"] = "";
    keywords["flush"] = true;
    show(keywords, "");
}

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
    nb::dict keywords;
    keywords["exc_info"] = exception;
    emit("error", message, keywords);
}

}  // namespace kestro
