#include "stack/code_host.hpp"

#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using text::cat;

constexpr const char* kEdgeProject = "74";

std::string project(const Stack& stack) {
    return stack.word == kEdge.word ? kEdgeProject : settings::require("ORIGIN_PROJECT");
}

std::string project_url(std::string_view host, std::string_view project) {
    return cat("https://", host, "/api/v4/projects/", project);
}

}  // namespace

void require_code_host(const Stack& stack) {
    settings::require_all({"CODE_HOST", "GITLAB_TOKEN"});
    project(stack);
}

std::string registry() { return settings::require("CODE_HOST") + ":5050"; }

Strings image_repositories(std::initializer_list<std::pair<int, int>> numbers) {
    Strings addresses;
    for (const auto& [project_number, repository] : numbers) {
        addresses.push_back(cat(project_url(settings::get("CODE_HOST"), std::to_string(project_number)),
                                "/registry/repositories/", repository, "/tags/latest"));
    }
    return addresses;
}

http::Response ask_code_host(const std::string& url, const std::string& token) {
    http::Response answer = http::get(url, {.headers = {{"PRIVATE-TOKEN", token}}}).raise_for_status();
    if (answer.status() != 200)
        errors::raise(http::error("HTTPError"),
                      cat("Status ", answer.status(), " for url: ", http::without_user_information(url)));
    return answer;
}

std::string fetch(const Stack& stack, const std::string& name, const std::string& token) {
    const std::string base = project_url(settings::require("CODE_HOST"), project(stack));
    return ask_code_host(cat(base, "/repository/files/", http::quote(name), "/raw?ref=master"), token).content();
}

std::string fetch(const Stack& stack, const std::string& name) {
    return fetch(stack, name, settings::require("GITLAB_TOKEN"));
}

void download(const Stack& stack, const std::vector<Download>& downloads, std::string_view error_text) {
    or_fail(error_text, stack.log, [&] {
        OrderedMap<std::string> fetched;
        for (const auto& [name, directory, prepare] : downloads) {
            const std::string content = fetch(stack, name);
            fetched.emplace_back(directory + name, prepare ? prepare(content) : content);
        }
        for (const auto& [path, content] : fetched) {
            files::make_directories(files::parent(path));
            files::write(path, content);
        }
    });
}

void download_step(const Stack& stack, std::string_view label, const std::vector<Download>& downloads) {
    step(cat("Getting ", label), cat("Getted ", label), stack.log,
         [&] { download(stack, downloads, cat("Error on get ", label)); });
}

void download_compose_files(const Stack& stack) {
    std::vector<Download> downloads;
    for (const std::string& name : stack.compose_names) downloads.push_back({name, stack.directory});
    download_step(stack, "docker-compose.yml " + stack.word, downloads);
}

}  // namespace kestro::stack
