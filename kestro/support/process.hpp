// The one way to start a program.
#pragma once

#include "support/python.hpp"

namespace kestro::process {

enum class Stream : char {
    inherit,
    capture,
    discard,
    merge,  // standard error only: goes where standard output goes
};

struct Options {
    Stream out = Stream::inherit;
    Stream err = Stream::inherit;
    std::optional<std::string> input;     // fed to standard input
    Strings input_from;                   // or a program whose output is; it is ended with the child
    std::optional<double> timeout;        // seconds; then the child is killed and TimeoutExpired raised
    OrderedMap<std::string> environment;  // added to ours
    bool check = false;                   // a non-zero status raises CalledProcessError
    // While a `TerminationDeferred` holds a SIGTERM, the child is killed and KeyboardInterrupt raised.
    bool ends_on_termination = false;
};

// A SIGTERM ends the process where it stands, and leaves behind what a program was making for it. While one of
// these lives, a SIGTERM waits instead: the runs that end on it raise KeyboardInterrupt, so that their callers clean
// up, and when the last of these goes, the signal takes its course. A process that handles SIGTERM itself keeps its
// own way.
class TerminationDeferred {
public:
    TerminationDeferred();
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;
    ~TerminationDeferred();  // may end the process
};

inline const Options kCapture{.out = Stream::capture, .err = Stream::capture};
inline const Options kSilent{.out = Stream::discard, .err = Stream::discard};

inline Options capture_for(double seconds) {
    return {.out = Stream::capture, .err = Stream::capture, .timeout = seconds};
}

struct Result {
    int status = 0;  // negative after a signal
    std::string out;
    std::string err;

    bool ok() const { return status == 0; }
};

// A program that can't be started raises its OSError.
Result run(const Strings& arguments, const Options& options = {});
// The line holds only fixed text and what went through `quote`.
Result shell(const std::string& line, const Options& options = {});
// False also when the program can't be started.
bool succeeds(const Strings& arguments, const Options& options = {});
// Standard output; a failure raises CalledProcessError.
std::string output(const Strings& arguments, std::optional<double> timeout = {});
// A shell line in the foreground, as system(3) runs it: Ctrl-C ends the command alone. True for status 0.
bool system(const std::string& line);
// A shell line whose output nobody sees, and which reads no input. It returns true, or names the line and ends the
// run with status 1.
bool shell_or_exit(const std::string& line);

// Starts a program and leaves it running. With `log`, both its streams are appended to that file, it has no
// input, and it survives our terminal. Returns the `Popen`.
nb::object start(const Strings& arguments, const std::optional<std::string>& log = {});

std::string quote(std::string_view word);
std::string command_line(const Strings& arguments);
// An outside value on its way into an argument list: ValueError when the program would take it for an option.
std::string operand(std::string_view value);

void set_environment(const std::string& name, const std::string& value);

}  // namespace kestro::process
