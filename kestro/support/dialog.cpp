#include "support/dialog.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "support/errors.hpp"
#include "support/process.hpp"

namespace kestro {
namespace {

// As the program finds one: standard input, or else the terminal that the process belongs to.
bool has_terminal() {
    if (::isatty(STDIN_FILENO) == 1) return true;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    ::close(terminal);
    return true;
}

}  // namespace

Dialog::Dialog() : dialog_(py::from("dialog", "Dialog")()) {}

// Without one, the program would blame the size of the box.
void Dialog::require_terminal() {
    if (!has_terminal()) {
        errors::raise(py::from("dialog", "DialogError"), "this command needs a terminal for its dialogs, and has none");
    }
}

void Dialog::add_options(const Strings& options) const { dialog_.attr("add_persistent_args")(options); }

void Dialog::set_background_title(std::string_view title) const { dialog_.attr("set_background_title")(title); }

void Dialog::message(std::string_view text) const { box("msgbox")(text); }

void Dialog::info(std::string_view text) const { box("infobox")(text); }

bool Dialog::yes_no(std::string_view text, const nb::dict& options) const {
    return is_ok(box("yesno")(text, **options));
}

std::optional<std::string> Dialog::input(std::string_view text, std::string_view initial) const {
    return text_of(box("inputbox")(text, "init"_a = initial));
}

std::optional<std::string> Dialog::password(std::string_view text) const { return text_of(box("passwordbox")(text)); }

std::optional<std::string> Dialog::input_with_help(std::string_view text, std::string_view help) const {
    for (;;) {
        const nb::object answer = box("inputbox")(text, "help_button"_a = true);
        if (!answer[0].equal(dialog_.attr("HELP"))) return text_of(answer);
        message(help);
    }
}

std::optional<Strings> Dialog::form(std::string_view text, const std::vector<Field>& fields) const {
    nb::list elements;
    for (const Field& field : fields) {
        // The program would cut a value that is already longer than the field.
        const size_t room = std::max(static_cast<size_t>(field.length), field.value.size());
        elements.append(
            nb::make_tuple(field.label, field.label_row, 1, field.value, field.row, field.column, field.length, room));
    }
    const nb::object answer = box("form")(text, elements);
    if (!is_ok(answer[0])) return std::nullopt;
    auto values = nb::cast<Strings>(answer[1]);
    values.resize(fields.size());
    return values;
}

std::optional<std::string> Dialog::menu(std::string_view text, const Rows& rows) const {
    return text_of(box("menu")(text, "choices"_a = rows));
}

std::optional<size_t> Dialog::choose(std::string_view text, const Strings& labels) const {
    Rows rows;
    for (const std::string& label : labels) rows.emplace_back(std::to_string(rows.size()), label);
    const auto tag = menu(text, rows);
    if (!tag) return std::nullopt;
    return std::stoul(*tag);
}

void Dialog::clear() { process::succeeds({"clear"}); }

nb::object Dialog::box(const char* name) const {
    require_terminal();
    return dialog_.attr(name);
}

std::optional<std::string> Dialog::text_of(const nb::object& answer) const {
    if (!is_ok(answer[0])) return std::nullopt;
    return py::as_text(answer[1]);
}

}  // namespace kestro
