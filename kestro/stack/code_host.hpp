// The code-hosting server: the stacks' files, and the registry of their images.
#pragma once

#include <functional>

#include "stack/layout.hpp"
#include "support/http.hpp"

namespace kestro::stack {

// A file of the stack's project, and the directory it goes into.
struct Download {
    std::string name;
    std::string directory;
    std::function<std::string(const std::string&)> prepare;  // when set, what it makes of the file is written
};

// Raises for a missing setting that the stack's downloads need.
void require_code_host(const Stack& stack);
std::string registry();
// The addresses of the "latest" tags, from project and repository numbers.
Strings image_repositories(std::initializer_list<std::pair<int, int>> numbers);

// Raises unless the answer is 200.
http::Response ask_code_host(const std::string& url, const std::string& token);
std::string fetch(const Stack& stack, const std::string& name, const std::string& token);
std::string fetch(const Stack& stack, const std::string& name);
// Fetches all the files before it replaces any; a failure ends the run with `error_text`.
void download(const Stack& stack, const std::vector<Download>& downloads, std::string_view error_text);
// The step "Getting <label>".
void download_step(const Stack& stack, std::string_view label, const std::vector<Download>& downloads);
void download_compose_files(const Stack& stack);

}  // namespace kestro::stack
