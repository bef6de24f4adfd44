// A command line, by `argparse`. The order of the calls is the order of the help.
#pragma once

#include "support/python.hpp"

namespace kestro::agent {

class Parser {
public:
    // A parser of subcommands.
    class Group;

    Parser(const char* program, const char* description, nb::handle handler);

    const Parser& flag(const Strings& names, const char* help) const;
    const Parser& option(const Strings& names, const char* help, const std::optional<std::string>& fallback = {}) const;
    // Positional arguments: one word or none, and one or more.
    const Parser& optional_word(const char* name, const char* help) const;
    const Parser& words(const char* name, const char* help) const;
    // For a raw parser, which has no help option of its own.
    const Parser& help_option(std::string_view help) const;

    // `field` receives the chosen name.
    Group subcommands(const char* field = nullptr) const;
    // Reads the process's arguments, and calls the handler that they choose.
    void dispatch() const;

private:
    Parser(nb::object parser, nb::handle handler);

    nb::object parser_;
};

class Parser::Group {
public:
    explicit Group(nb::object group) : group_(std::move(group)) {}

    Parser add(const char* name, const char* help, nb::handle handler, const Strings& aliases = {}) const;
    // Its help texts are printed as they stand.
    Parser add_raw(const char* name, const char* help, nb::handle handler) const;

private:
    nb::object group_;
};

}  // namespace kestro::agent
