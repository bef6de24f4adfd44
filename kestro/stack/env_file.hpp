// A stack's environment file on disk.
#pragma once

#include "stack/env_text.hpp"
#include "stack/layout.hpp"

namespace kestro::stack {

// Turns a template into the finished file.
using Filler = std::function<std::string(const std::string&)>;

// The `env_fields` of a settings record, as texts.
Values env_fields(nb::handle info_data);
// The record's text form without its secrets.
std::string masked(nb::handle info_data);

std::string get_env_variable_value(const Stack& stack, const std::string& variable);
void set_env_values(const Stack& stack, const Values& values);
// Replaces the file with the bare template.
void get_env(const Stack& stack);
void configure_env(const Stack& stack, nb::handle info_data, const Filler& fill);
// Fills a fresh template before it replaces the file, which is never without its keys.
void setup_env(const Stack& stack, nb::handle info_data, const Filler& fill, bool show);
// True when the operator keeps the file that is there.
bool reuse_env(const Stack& stack);

struct MtuChange {
    std::function<void()> regenerate_record;
    std::function<void()> recreate_containers;
};
void configure_docker_mtu(const Stack& stack, long long docker_mtu, const MtuChange& change);

}  // namespace kestro::stack
