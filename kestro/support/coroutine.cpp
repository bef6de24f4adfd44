#include "support/coroutine.hpp"

#include "support/errors.hpp"

namespace kestro::coroutine {
namespace {

class Steps {
public:
    explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {}

    // Hands on what the awaited object yields to the event loop; StopIteration after the last step.
    nb::object resume() {
        for (;;) {
            if (awaited_) {
                if (PyObject* yielded = PyIter_Next(awaited_.ptr())) return nb::steal(yielded);
                if (PyErr_Occurred()) throw nb::python_error();
                awaited_.reset();
            }
            if (next_ == steps_.size()) errors::raise(PyExc_StopIteration);
            const nb::object awaitable = steps_[next_++]();
            if (!awaitable.is_none()) awaited_ = awaitable.attr("__await__")();
        }
    }

    void close() {
        next_ = steps_.size();
        awaited_.reset();
    }

    // Takes an exception, or a class followed by its instance and traceback.
    void fail(nb::handle error, const nb::args& rest) {
        close();
        errors::raise(rest.size() > 0 && PyExceptionInstance_Check(rest[0].ptr()) ? nb::handle(rest[0]) : error);
    }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    nb::object awaited_;
};

}  // namespace

void define_type(nb::module_& module) {
    const auto itself = [](nb::object self) { return self; };
    nb::class_<Steps>(module, "_Coroutine")
        .def("__await__", itself)
        .def("__iter__", itself)
        .def("__next__", &Steps::resume)
        .def(
            "send", [](Steps& self, nb::handle) { return self.resume(); }, "value"_a.none())
        .def("throw", &Steps::fail)
        .def("close", &Steps::close);
}

nb::object make(std::vector<Step> steps) { return nb::cast(Steps(std::move(steps))); }

void run(nb::handle awaitable) {
    const nb::object loop = py::from("asyncio", "new_event_loop")();
    const py::Finally close([&] { loop.attr("close")(); });
    loop.attr("run_until_complete")(awaitable);
}

}  // namespace kestro::coroutine
