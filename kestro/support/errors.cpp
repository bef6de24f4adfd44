#include "support/errors.hpp"

#include "support/text.hpp"

namespace kestro::errors {
namespace {

nb::handle python_type_of(const std::exception& caught) {
    if (dynamic_cast<const nb::cast_error*>(&caught)) return PyExc_TypeError;
    if (dynamic_cast<const std::out_of_range*>(&caught)) return PyExc_IndexError;
    if (dynamic_cast<const std::invalid_argument*>(&caught)) return PyExc_ValueError;
    if (dynamic_cast<const std::bad_alloc*>(&caught)) return PyExc_MemoryError;
    return PyExc_RuntimeError;
}

// Before Python 3.12, an error raised by C code is only its class and arguments until someone asks for the object.
nb::object exception_of(const nb::python_error& caught) {
    PyObject* type = caught.type().inc_ref().ptr();
    PyObject* value = caught.value().inc_ref().ptr();
    PyObject* traceback = nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return nb::steal(value);
}

}  // namespace

void raise(nb::handle type, std::string_view message) { raise(type(message)); }

void raise(nb::handle exception) {
    if (PyExceptionClass_Check(exception.ptr())) {
        PyErr_SetNone(exception.ptr());
    } else {
        PyErr_SetObject(exception.type().ptr(), exception.ptr());
    }
    throw nb::python_error();
}

void raise_os_error(std::string_view path) {
    const int error_number = errno;
    const nb::object name = py::str(path);
    errno = error_number;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw nb::python_error();
}

void exit(int status) { raise(nb::handle(PyExc_SystemExit)(status)); }

void define_class(nb::module_& module, const char* name) {
    const nb::dict members;
    members["__module__"] = module.attr("__name__");
    module.attr(name) = py::from("builtins", "type")(name, nb::make_tuple(nb::handle(PyExc_Exception)), members);
}

Error::Error(const std::exception& caught) {
    const auto* from_python = dynamic_cast<const nb::python_error*>(&caught);
    value_ = from_python ? exception_of(*from_python) : python_type_of(caught)(std::string_view(caught.what()));
}

std::optional<Error> attempt(nb::handle type, const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (const std::exception& caught) {
        Error error(caught);
        if (!error.is(type)) throw;
        return error;
    }
}

std::optional<Error> attempt(const std::function<void()>& work) { return attempt(PyExc_Exception, work); }

void naming_file(const std::string& path, const std::function<void()>& work) {
    const auto error = attempt(work);
    if (!error) return;
    const std::string said = error->text();
    const nb::object& value = error->value();
    if (text::contains(said, path)) {
        error->rethrow();
    } else if (error->is(PyExc_UnicodeError)) {
        value.attr("reason") = text::cat(py::text(value.attr("reason")), " in ", path);
    } else if (value.type().attr("__str__").is(nb::handle(PyExc_BaseException).attr("__str__"))) {
        value.attr("args") = nb::make_tuple(text::cat(path, ": ", said));
    }
    error->rethrow();
}

void exit_on_interrupt(int status, const std::function<void()>& work) {
    if (attempt(PyExc_KeyboardInterrupt, work)) exit(status);
}

}  // namespace kestro::errors
