#include "support/process.hpp"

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

Result execute(const nb::object& command, bool through_shell, const Options& options) {
    const nb::dict keywords = keywords_for(options);
    keywords["shell"] = through_shell;
    std::optional<Feeder> feeder;
    if (!options.input_from.empty()) keywords["stdin"] = feeder.emplace(options.input_from).output();
    console::flush();
    const nb::object done = py::call_blocking(py::from("subprocess", "run"), nb::make_tuple(command), keywords);
    Result result{nb::cast<int>(done.attr("returncode")), captured(done.attr("stdout")), captured(done.attr("stderr"))};
    if (options.check && !result.ok()) {
        errors::raise(py::from("subprocess", "CalledProcessError")(result.status, command, result.out, result.err));
    }
    return result;
}

}  // namespace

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
