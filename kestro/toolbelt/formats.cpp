// Sizes and dates as the reports show them.
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/text.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {

std::string format_size(double size_in_bytes) {
    double size = size_in_bytes;
    for (const char* unit : {"B", "KB", "MB", "GB", "TB"}) {
        if (size < 1024) return text::cat(text::fixed(size, 2), ' ', unit);
        size /= 1024;
    }
    return text::fixed(size, 2) + " PB";
}

std::optional<std::string> friendly_date_format(nb::handle timestamp) {
    constexpr size_t kUpToSeconds = 19;
    std::optional<std::string> date;
    const auto error = errors::attempt([&] {
        const nb::object moment = clock::parse(py::as_text(timestamp).substr(0, kUpToSeconds), "%Y-%m-%dT%H:%M:%S");
        date = py::as_text(moment.attr("strftime")("%d/%m/%Y %H:%M:%S"));
    });
    if (error) {
        log::info(error->is(PyExc_ValueError) ? "Kestro Doctor Error - Timestamp não está no formato correto"
                                              : error->text());
    }
    return date;
}

}  // namespace kestro::toolbelt::operations
