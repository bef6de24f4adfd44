// Time, by Python's `time` and `datetime`. Formats are strftime's, in local time.
#pragma once

#include "support/python.hpp"

namespace kestro::clock {

// Seconds since the epoch.
inline double now() { return nb::cast<double>(py::from("time", "time")()); }

inline std::string format(double seconds, std::string_view layout) {
    return py::as_text(py::from("datetime", "datetime").attr("fromtimestamp")(seconds).attr("strftime")(layout));
}

inline std::string format_now(std::string_view layout) { return format(now(), layout); }

inline std::string iso_now() { return py::as_text(py::from("datetime", "datetime").attr("now")().attr("isoformat")()); }

// A `datetime`; ValueError when the text has another form.
inline nb::object parse(std::string_view text, std::string_view layout) {
    return py::from("datetime", "datetime").attr("strptime")(text, layout);
}

inline void sleep(double seconds) { py::call_blocking(py::from("time", "sleep"), nb::make_tuple(seconds)); }

}  // namespace kestro::clock
