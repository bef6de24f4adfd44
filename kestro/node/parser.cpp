#include "node/parser.hpp"

namespace kestro::agent {

Parser::Parser(nb::object parser, nb::handle handler) : parser_(std::move(parser)) {
    parser_.attr("set_defaults")("func"_a = handler);
}

Parser::Parser(const char* program, const char* description, nb::handle handler)
    : Parser(py::from("argparse", "ArgumentParser")("prog"_a = program, "description"_a = description), handler) {}

const Parser& Parser::flag(const Strings& names, const char* help) const {
    parser_.attr("add_argument")(*nb::cast(names), "action"_a = "store_true", "help"_a = help);
    return *this;
}

const Parser& Parser::option(const Strings& names, const char* help, const std::optional<std::string>& fallback) const {
    parser_.attr("add_argument")(*nb::cast(names), "default"_a = fallback, "help"_a = help);
    return *this;
}

const Parser& Parser::optional_word(const char* name, const char* help) const {
    parser_.attr("add_argument")(name, "nargs"_a = "?", "help"_a = help);
    return *this;
}

const Parser& Parser::words(const char* name, const char* help) const {
    parser_.attr("add_argument")(name, "nargs"_a = "+", "help"_a = help);
    return *this;
}

const Parser& Parser::help_option(std::string_view help) const {
    parser_.attr("add_argument")("-h", "--help", "action"_a = "help", "help"_a = help);
    return *this;
}

Parser::Group Parser::subcommands(const char* field) const {
    const nb::object add = parser_.attr("add_subparsers");
    return Group(field ? add("dest"_a = field) : add());
}

void Parser::dispatch() const {
    const nb::object args = parser_.attr("parse_args")();
    args.attr("func")(args);
}

Parser Parser::Group::add(const char* name, const char* help, nb::handle handler, const Strings& aliases) const {
    return {group_.attr("add_parser")(name, "help"_a = help, "aliases"_a = aliases), handler};
}

Parser Parser::Group::add_raw(const char* name, const char* help, nb::handle handler) const {
    const nb::object raw = py::from("argparse", "RawTextHelpFormatter");
    return {group_.attr("add_parser")(name, "help"_a = help, "add_help"_a = false, "formatter_class"_a = raw), handler};
}

}  // namespace kestro::agent
