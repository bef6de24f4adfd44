// Threads that run C++ and end in good order when the interpreter exits.
#pragma once

#include "support/python.hpp"

namespace kestro::background {

struct Options {
    std::optional<std::string> name;
    std::optional<bool> daemon;  // inherited from the caller's thread when not set
};

// Runs `work` on a new `threading.Thread`, which is returned. If it is still at work when the interpreter
// exits, it gets a KeyboardInterrupt, which no handler of ordinary errors stops, and a moment to clean up.
nb::object start(std::function<void()> work, const Options& options = {});

// Waits until `lock` is free, taking it and giving it back. A Ctrl-C ends the wait at once even when the
// signal reached another thread, which a plain blocking `acquire` would not notice.
void wait_for_release(nb::handle lock);

// For such a thread: a pause that the interpreter's exit cuts short.
void pause(double seconds);
// For such a thread: raises that KeyboardInterrupt again, in case a library swallowed it.
void stop_if_exiting();

}  // namespace kestro::background
