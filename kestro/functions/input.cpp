#include "functions/platform.hpp"
#include "support/dialog.hpp"

namespace kestro::platform {

nb::object get_user_input(const nb::object& dialog, const std::string& text, nb::handle validator,
                          const std::string& error_text, bool password) {
    const Dialog boxes(dialog);
    for (;;) {
        const auto entry = password ? boxes.password(text) : boxes.input(text);
        if (!entry) return dialog.attr("CANCEL");
        if (py::truthy(validator(*entry))) return py::str(*entry);
        boxes.message(error_text);
    }
}

void get_user_confirmation(const nb::object& dialog, const std::string& msg) { Dialog(dialog).message(msg); }

}  // namespace kestro::platform
