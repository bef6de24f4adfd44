#pragma once

#include "support/python.hpp"

namespace kestro::errors {

[[noreturn]] void raise(nb::handle type, std::string_view message);
// Raises a ready exception object, or a class without a message.
[[noreturn]] void raise(nb::handle exception);
// The OSError subclass that `errno` stands for.
[[noreturn]] void raise_os_error(std::string_view path);
// Ends the run through SystemExit.
[[noreturn]] void exit(int status);

// Gives the module a new class derived from Exception.
void define_class(nb::module_& module, const char* name);

// A caught exception.
class Error {
public:
    explicit Error(const std::exception& caught);

    bool is(nb::handle type) const { return py::is_instance(value_, type); }
    bool is(const char* module_name, const char* type) const { return is(py::from(module_name, type)); }
    std::string text() const { return py::text(value_); }
    const nb::object& value() const { return value_; }
    [[noreturn]] void rethrow() const { raise(value_); }

private:
    nb::object value_;
};

// Runs `work` and returns the error of class `type` (or tuple of classes) that ended it; others pass on.
[[nodiscard]] std::optional<Error> attempt(nb::handle type, const std::function<void()>& work);
// The same for any ordinary error: SystemExit and KeyboardInterrupt pass on.
[[nodiscard]] std::optional<Error> attempt(const std::function<void()>& work);

// The result of `work`, or nothing after any ordinary error.
template <typename Work>
auto or_nothing(Work&& work) {
    std::optional<std::decay_t<decltype(work())>> result;
    (void)attempt([&] { result = work(); });
    return result;
}

// Runs `work`. An ordinary error that ends it passes on as the same error, with `path` named in its text where the
// text leaves it out: in the message of an error that is its message, or in the reason of a decoding error.
void naming_file(const std::string& path, const std::function<void()>& work);

// Runs `work`; Ctrl-C ends the run with `status` and no traceback.
void exit_on_interrupt(int status, const std::function<void()>& work);

}  // namespace kestro::errors
