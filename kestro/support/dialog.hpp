// Full-screen boxes, by pythondialog. A box that can be cancelled gives nothing after Cancel or Esc.
#pragma once

#include "support/python.hpp"

namespace kestro {

class Dialog {
public:
    struct Field {
        std::string label;
        int label_row;
        std::string value;
        int row;
        int column;
        int length;
    };
    // Tags with their labels.
    using Rows = std::vector<std::pair<std::string, std::string>>;

    Dialog();
    explicit Dialog(nb::object dialog) : dialog_(std::move(dialog)) {}

    const nb::object& object() const { return dialog_; }
    void add_options(const Strings& options) const;
    void set_background_title(std::string_view title) const;

    void message(std::string_view text) const;
    // Does not wait for the operator.
    void info(std::string_view text) const;
    // `options` are pythondialog's keywords, such as "yes_label" or "height".
    bool yes_no(std::string_view text, const nb::dict& options = nb::dict()) const;
    std::optional<std::string> input(std::string_view text, std::string_view initial = "") const;
    std::optional<std::string> password(std::string_view text) const;
    // An input box with a Help button, which shows `help` and asks again.
    std::optional<std::string> input_with_help(std::string_view text, std::string_view help) const;
    std::optional<Strings> form(std::string_view text, const std::vector<Field>& fields) const;
    // The chosen tag.
    std::optional<std::string> menu(std::string_view text, const Rows& rows) const;
    // A menu whose tags count from 0: the position of the chosen label.
    std::optional<size_t> choose(std::string_view text, const Strings& labels) const;

    // Of the terminal, after the last box.
    static void clear();
    // Raises the DialogError of a box shown without a terminal: for a flow that must not change anything first.
    static void require_terminal();

private:
    // The method that shows the box.
    nb::object box(const char* name) const;
    bool is_ok(nb::handle code) const { return code.equal(dialog_.attr("OK")); }
    std::optional<std::string> text_of(const nb::object& answer) const;

    nb::object dialog_;
};

}  // namespace kestro
