#include "support/process.hpp"

#include <atomic>
#include <csignal>
#include <limits>

#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::process {
namespace {

nb::object redirection(Stream stream) {
    switch (stream) {
        case Stream::capture: return py::from("subprocess", "PIPE");
        case Stream::discard: return py::from("subprocess", "DEVNULL");
        case Stream::merge: return py::from("subprocess", "STDOUT");
        case Stream::inherit: break;
    }
    return nb::none();
}

nb::dict keywords_for(const Options& options) {
    nb::dict keywords;
    keywords["stdout"] = redirection(options.out);
    keywords["stderr"] = redirection(options.err);
    keywords["timeout"] = options.timeout;
    if (options.input) keywords["input"] = py::bytes(*options.input);
    if (!options.environment.empty()) {
        const nb::object environment = py::from("os", "environ").attr("copy")();
        environment.attr("update")(options.environment);
        keywords["env"] = environment;
    }
    return keywords;
}

// A program that runs for as long as another needs its output.
class Feeder {
public:
    explicit Feeder(const Strings& arguments)
        : child_(py::from("subprocess", "Popen")(arguments, "stdout"_a = redirection(Stream::capture))) {}

    nb::object output() const { return child_.attr("stdout"); }

private:
    nb::object child_;
    py::Finally end_{[this] {
        child_.attr("kill")();
        output().attr("close")();
        py::call_blocking(child_.attr("wait"), nb::make_tuple());
    }};
};

std::string captured(const nb::object& stream) { return stream.is_none() ? "" : py::as_bytes(stream); }

// Set by the signal handler, on whichever thread it runs.
std::atomic<bool> terminated = false;
static_assert(std::atomic<bool>::is_always_lock_free);

void note_termination(int /*signal*/) { terminated = true; }

// Guarded by the GIL.
struct Deferral {
    int holders = 0;
    bool ours = false;
    struct sigaction before{};
};

Deferral& deferral() {
    static Deferral the_deferral;
    return the_deferral;
}

constexpr double kWatchSeconds = 0.05;

double monotonic() { return nb::cast<double>(py::from("time", "monotonic")()); }

// `subprocess.run`, waiting in short steps so that a deferred SIGTERM is seen.
nb::object run_watched(const nb::object& command, const nb::dict& keywords) {
    const nb::object timeout = keywords.attr("pop")("timeout");
    nb::object input = keywords.attr("pop")("input", nb::none());
    if (!input.is_none()) keywords["stdin"] = redirection(Stream::capture);
    const nb::object child = py::call_blocking(py::from("subprocess", "Popen"), nb::make_tuple(command), keywords);
    bool reaped = false;
    const py::Finally reap([&] {
        if (reaped) return;
        child.attr("kill")();
        py::call_blocking(child.attr("__exit__"), nb::make_tuple(nb::none(), nb::none(), nb::none()));
    });
    const double end =
        monotonic() + (timeout.is_none() ? std::numeric_limits<double>::infinity() : nb::cast<double>(timeout));
    const nb::object expired = py::from("subprocess", "TimeoutExpired");
    nb::object outputs;
    for (;;) {
        nb::dict step;
        step["timeout"] = std::clamp(end - monotonic(), 0.0, kWatchSeconds);
        const auto waiting = errors::attempt(
            expired, [&] { outputs = py::call_blocking(child.attr("communicate"), nb::make_tuple(input), step); });
        if (!waiting) break;
        input = nb::none();
        if (terminated) errors::raise(PyExc_KeyboardInterrupt);
        if (monotonic() >= end) errors::raise(expired(command, timeout));
    }
    reaped = true;
    if (terminated) errors::raise(PyExc_KeyboardInterrupt);
    return py::from("subprocess", "CompletedProcess")(command, child.attr("returncode"), outputs[0], outputs[1]);
}

Result execute(const nb::object& command, bool through_shell, const Options& options) {
    const nb::dict keywords = keywords_for(options);
    keywords["shell"] = through_shell;
    std::optional<Feeder> feeder;
    if (!options.input_from.empty()) keywords["stdin"] = feeder.emplace(options.input_from).output();
    console::flush();
    const nb::object done = options.ends_on_termination
                                ? run_watched(command, keywords)
                                : py::call_blocking(py::from("subprocess", "run"), nb::make_tuple(command), keywords);
    Result result{nb::cast<int>(done.attr("returncode")), captured(done.attr("stdout")), captured(done.attr("stderr"))};
    if (options.check && !result.ok()) {
        errors::raise(py::from("subprocess", "CalledProcessError")(result.status, command, result.out, result.err));
    }
    return result;
}

}  // namespace

TerminationDeferred::TerminationDeferred() {
    Deferral& held = deferral();
    if (held.holders++ > 0) return;
    struct sigaction current{};
    if (sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction noting{};
    noting.sa_handler = note_termination;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    held.ours = sigaction(SIGTERM, &noting, &held.before) == 0;
}

TerminationDeferred::~TerminationDeferred() {
    Deferral& held = deferral();
    if (--held.holders > 0 || !std::exchange(held.ours, false)) return;
    sigaction(SIGTERM, &held.before, nullptr);
    if (terminated.exchange(false)) std::raise(SIGTERM);
}

Result run(const Strings& arguments, const Options& options) { return execute(nb::cast(arguments), false, options); }

Result shell(const std::string& line, const Options& options) { return execute(py::str(line), true, options); }

bool succeeds(const Strings& arguments, const Options& options) {
    bool ok = false;
    return !errors::attempt(PyExc_OSError, [&] { ok = run(arguments, options).ok(); }) && ok;
}

std::string output(const Strings& arguments, std::optional<double> timeout) {
    return run(arguments, {.out = Stream::capture, .timeout = timeout, .check = true}).out;
}

bool system(const std::string& line) {
    console::flush();
    return !py::truthy(py::call_blocking(py::from("os", "system"), nb::make_tuple(line)));
}

bool shell_or_exit(const std::string& line) {
    // Nobody sees a question that the command asks (dpkg's, about a changed configuration file), so it gets the end
    // of the input rather than waiting for an answer.
    Options silent = kSilent;
    silent.input = "";
    if (!shell(line, silent).ok()) console::fail("Erro ao executar o comando: " + line);
    return true;
}

nb::object start(const Strings& arguments, const std::optional<std::string>& log) {
    const nb::object popen = py::from("subprocess", "Popen");
    console::flush();
    if (!log) return popen(arguments);
    const nb::object file = py::from("builtins", "open")(*log, "ab");
    const py::Finally close([&] { file.attr("close")(); });
    return popen(arguments, "stdin"_a = redirection(Stream::discard), "stdout"_a = file, "stderr"_a = file,
                 "start_new_session"_a = true);
}

std::string quote(std::string_view word) { return py::as_text(py::from("shlex", "quote")(word)); }

std::string command_line(const Strings& arguments) { return py::as_text(py::from("shlex", "join")(arguments)); }

std::string operand(std::string_view value) {
    if (value.starts_with('-')) errors::raise(PyExc_ValueError, text::cat("A value must not begin with '-': ", value));
    return std::string(value);
}

void set_environment(const std::string& name, const std::string& value) {
    py::set(py::from("os", "environ"), name, py::str(value));
}

}  // namespace kestro::process
