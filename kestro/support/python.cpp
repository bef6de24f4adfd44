#include "support/python.hpp"

#include <unistd.h>

#include "support/errors.hpp"

namespace kestro::py {
namespace {

nb::object owned(PyObject* result) {
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

bool answer(int result) {
    if (result < 0) throw nb::python_error();
    return result != 0;
}

[[noreturn]] void wrong_type(const char* expected, nb::handle value) {
    errors::raise(PyExc_TypeError, std::string("expected ") + expected + ", not " + Py_TYPE(value.ptr())->tp_name);
}

// Stands around one call of the C interface, which can only be unwound by the interpreter ending the thread.
struct ParkIfEnded {
    bool returned = false;

    ~ParkIfEnded() {
        while (!returned) pause();
    }
};

}  // namespace

nb::object module(const char* name) { return nb::module_::import_(name); }

nb::object from(const char* module_name, const char* name) { return module(module_name).attr(name); }

void require(std::initializer_list<const char*> module_names) {
    for (const char* name : module_names) module(name);
}

void reexport(nb::handle target, const char* module_name, std::initializer_list<const char*> names) {
    const nb::object source = module(module_name);
    for (const char* name : names) {
        if (!nb::hasattr(source, name)) {
            errors::raise(PyExc_ImportError,
                          std::string("cannot import name '") + name + "' from '" + module_name + "'");
        }
        target.attr(name) = source.attr(name);
    }
}

// `inspect` counts as a routine whatever has a `__get__`. This one binds nothing, like that of a static method.
void show_functions_in_help() {
    const auto itself = [](nb::object function, const nb::args&) { return function; };
    nb::cpp_function(itself).type().attr("__get__") = nb::cpp_function(itself, nb::is_method());
}

nb::object str(std::string_view text) { return nb::cast(text); }

nb::object bytes(std::string_view data) { return nb::bytes(data.data(), data.size()); }

std::string text(nb::handle value) { return as_text(owned(PyObject_Str(value.ptr()))); }

std::string repr(nb::handle value) { return as_text(owned(PyObject_Repr(value.ptr()))); }

std::string as_text(nb::handle value) {
    if (!PyUnicode_Check(value.ptr())) wrong_type("str", value);
    return as_bytes(owned(PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape")));
}

std::string as_bytes(nb::handle value) {
    if (!PyBytes_Check(value.ptr())) wrong_type("bytes", value);
    return {PyBytes_AS_STRING(value.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(value.ptr()))};
}

nb::list as_list(nb::handle value) {
    if (!PyList_Check(value.ptr())) wrong_type("list", value);
    return nb::borrow<nb::list>(value);
}

long long as_integer(nb::handle value) {
    const long long number = PyLong_AsLongLong(owned(PyNumber_Long(value.ptr())).ptr());
    if (number == -1 && PyErr_Occurred()) throw nb::python_error();
    return number;
}

bool truthy(nb::handle value) { return answer(PyObject_IsTrue(value.ptr())); }

bool is_instance(nb::handle value, nb::handle type) { return answer(PyObject_IsInstance(value.ptr(), type.ptr())); }

bool contains(nb::handle container, nb::handle item) {
    return answer(PySequence_Contains(container.ptr(), item.ptr()));
}

nb::object get(nb::handle mapping, std::string_view key, nb::handle fallback) {
    return mapping.attr("get")(key, fallback);
}

nb::object at(nb::handle mapping, std::string_view key) {
    return owned(PyObject_GetItem(mapping.ptr(), str(key).ptr()));
}

void set(nb::handle mapping, std::string_view key, nb::handle value) {
    answer(PyObject_SetItem(mapping.ptr(), str(key).ptr(), value.ptr()));
}

void check_signals() { answer(PyErr_CheckSignals()); }

nb::object call_blocking(nb::handle callable, const nb::tuple& args, const nb::dict& keywords) {
    ParkIfEnded guard;
    PyObject* result = PyObject_Call(callable.ptr(), args.ptr(), keywords.ptr());
    guard.returned = true;
    return owned(result);
}

void without_gil(const std::function<void()>& work) {
    PyThreadState* state = PyEval_SaveThread();
    std::exception_ptr failure;
    try {
        work();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    const int error_number = errno;
    {
        ParkIfEnded guard;
        PyEval_RestoreThread(state);
        guard.returned = true;
    }
    errno = error_number;
    if (failure) std::rethrow_exception(failure);
}

Finally::~Finally() {
    try {
        exit_();
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the error in flight matters more
    }
}

}  // namespace kestro::py
