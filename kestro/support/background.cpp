#include "support/background.hpp"

#include "support/clock.hpp"
#include "support/errors.hpp"

namespace kestro::background {
namespace {

// A thread that takes longer is blocked in a call that parks it when it returns.
constexpr double kGraceSeconds = 3;
constexpr double kTick = 0.01;
constexpr double kLongestNap = 0.25;

// Guarded by the GIL. Never destroyed: a thread may outlive the static objects.
struct State {
    std::set<unsigned long> working;
    std::set<unsigned long> to_interrupt;
    bool watching_exit = false;
    bool exiting = false;
};

State& state() {
    static auto* const the_state = new State;
    return *the_state;
}

// A thread that a worker is starting carries the worker's identifier until it runs, and would take the interrupt
// as well: it then dies before it says that it started, and the worker waits for it for ever. New threads need
// the GIL, which we hold, so a worker that shares its identifier with nobody can be interrupted safely.
bool interrupt(unsigned long thread) {
    int sharing = 0;
    for (PyThreadState* other = PyInterpreterState_ThreadHead(PyThreadState_Get()->interp); other != nullptr;
         other = PyThreadState_Next(other)) {
        if (other->thread_id == thread) ++sharing;
    }
    if (sharing > 1) return false;
    PyThreadState_SetAsyncExc(thread, PyExc_KeyboardInterrupt);
    return true;
}

// Python only reports an error raised in a finaliser or a weak reference's callback, and goes on. When that error
// is our interrupt, the worker gets it again, and nothing is reported.
class InterruptsNotSwallowed {
public:
    InterruptsNotSwallowed() : earlier_(py::from("sys", "unraisablehook")) {
        py::module("sys").attr("unraisablehook") = nb::cpp_function([earlier = earlier_](nb::handle unraisable) {
            const unsigned long thread = PyThread_get_thread_ident();
            const bool ours =
                state().working.contains(thread) && unraisable.attr("exc_type").is(nb::handle(PyExc_KeyboardInterrupt));
            if (!ours) {
                earlier(unraisable);
            } else if (!interrupt(thread)) {
                state().to_interrupt.insert(thread);
            }
        });
    }
    InterruptsNotSwallowed(const InterruptsNotSwallowed&) = delete;
    InterruptsNotSwallowed& operator=(const InterruptsNotSwallowed&) = delete;
    ~InterruptsNotSwallowed() { py::module("sys").attr("unraisablehook") = earlier_; }

private:
    nb::object earlier_;
};

void nap() {
    py::without_gil([] { ::usleep(static_cast<useconds_t>(kTick * 1e6)); });
}

void stop_all() {
    state().exiting = true;
    state().to_interrupt = state().working;
    const InterruptsNotSwallowed hook;
    for (int tick = 0; !state().to_interrupt.empty() && tick < kGraceSeconds / kTick; ++tick) {
        std::erase_if(state().to_interrupt, interrupt);
        if (!state().to_interrupt.empty()) nap();
    }
    for (int tick = 0; !state().working.empty() && tick < kGraceSeconds / kTick; ++tick) {
        std::erase_if(state().to_interrupt, interrupt);
        nap();
    }
}

// What the work holds is let go here, while the exit still waits for the thread: the last reference to a client
// closes its sockets, which lets other threads run, and a thread that does that inside C++ once the interpreter
// is ending takes the process down with it.
void run(std::function<void()>& work) {
    if (state().exiting) return;
    const unsigned long thread = PyThread_get_thread_ident();
    state().working.insert(thread);
    const py::Finally leave([&] {
        PyThreadState_SetAsyncExc(thread, nullptr);
        work = nullptr;
        state().working.erase(thread);
        state().to_interrupt.erase(thread);
    });
    const auto interrupted = errors::attempt(PyExc_KeyboardInterrupt, work);
    if (interrupted && !state().exiting) interrupted->rethrow();
}

}  // namespace

nb::object start(std::function<void()> work, const Options& options) {
    if (!std::exchange(state().watching_exit, true)) py::from("atexit", "register")(nb::cpp_function(&stop_all));
    const nb::object target =
        nb::cpp_function([held = std::make_shared<std::function<void()>>(std::move(work))] { run(*held); });
    nb::object thread =
        py::from("threading", "Thread")("target"_a = target, "name"_a = options.name, "daemon"_a = options.daemon);
    py::call_blocking(thread.attr("start"), nb::make_tuple());
    return thread;
}

void pause(double seconds) {
    const auto monotonic = [] { return nb::cast<double>(py::from("time", "monotonic")()); };
    const double end = monotonic() + seconds;
    for (double left = seconds; left > 0; left = end - monotonic()) {
        stop_if_exiting();
        clock::sleep(std::min(left, kLongestNap));
    }
    stop_if_exiting();
}

void wait_for_release(nb::handle lock) {
    const nb::object acquire = lock.attr("acquire");
    while (!py::truthy(py::call_blocking(acquire, nb::make_tuple(true, kLongestNap)))) py::check_signals();
    lock.attr("release")();
}

void stop_if_exiting() {
    if (state().exiting) errors::raise(PyExc_KeyboardInterrupt);
}

}  // namespace kestro::background
