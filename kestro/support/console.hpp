#pragma once

#include "support/python.hpp"

namespace kestro::console {

// One line on `sys.stdout`.
void print(std::string_view line = "");
// One line on `sys.stderr`.
void print_error(std::string_view line);
// Text on `sys.stdout` as it is.
void write(std::string_view text);
void flush();
// Raises EOFError at the end of the input.
std::string input(std::string_view prompt = "");
// Prints the line and ends the run.
[[noreturn]] void fail(std::string_view line, int status = 1);

}  // namespace kestro::console

// The root logger.
namespace kestro::log {

// The logger itself, after giving it the default handler if it has none.
nb::object configured_root();

void debug(std::string_view message);
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void error_with_traceback(std::string_view message, nb::handle exception);

}  // namespace kestro::log
