#include "stack/dated_copies.hpp"

#include "functions/client.hpp"
#include "stack/steps.hpp"
#include "support/clock.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using text::cat;

constexpr std::string_view kSuffix = ".bkp";
constexpr const char* kCopyFailed = "Error on create BKP";

std::string epoch_stamp() {
    std::string stamp = text::fixed(clock::now(), 6);
    while (stamp.ends_with('0') && !stamp.ends_with(".0")) stamp.pop_back();
    return stamp;
}

// Its own copies only: those of ".env.local" begin with ".env." too.
void rotate(const std::string& directory, const std::string& name) {
    const std::string own_copy = pattern::escape(name) + R"(\.([0-9]{4}(-[0-9]{2}){5}|[0-9]+\.[0-9]+)\.bkp)";
    std::vector<std::pair<double, std::string>> copies;
    for (const std::string& entry : files::list_unsorted(directory)) {
        if (!entry.starts_with(name) || !pattern::full_match(own_copy, entry)) continue;
        copies.emplace_back(files::modification_time(directory + entry), directory + entry);
    }
    // Copies of the same moment go in the order of the listing.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const auto& one, const auto& other) { return one.first < other.first; });
    for (size_t i = 0; i + kBackupRotation < copies.size(); ++i) files::remove(copies[i].second);
}

// False for a file that the running stack removed meanwhile, such as a database journal.
bool make_copy(const std::string& path) {
    const std::string copy = cat(path, '.', clock::format_now("%Y-%m-%d-%H-%M-%S"), kSuffix);
    const auto error = errors::attempt(PyExc_FileNotFoundError, [&] { files::copy(path, copy); });
    if (error && files::exists(path)) error->rethrow();
    return !error;
}

}  // namespace

void create_env_bkp(const Stack& stack) {
    step("Creating backup of .env", "Created backup of .env", {}, [&] {
        const std::string copy = cat(stack.env_file(), '.', epoch_stamp(), kSuffix);
        functions::print_logging(cat("cp ", stack.env_file(), ' ', copy));
        or_fail(kCopyFailed, {}, [&] { files::copy(stack.env_file(), copy); });
    });
}

void backup_config_files(const Stack& stack, const Strings& directories) {
    functions::print_separator("Generating backup files", stack.log);
    for (const std::string& directory : directories) {
        for (const std::string& name : files::list(directory)) {
            if (name.ends_with(kSuffix) || files::is_unfinished_write(name) || !files::is_file(directory + name))
                continue;
            bool copied = false;
            or_fail(cat(kCopyFailed, " of ", directory, name), stack.log,
                    [&] { copied = make_copy(directory + name); });
            if (copied) rotate(directory, name);
        }
    }
    functions::print_separator("Backup files generated", stack.log);
}

}  // namespace kestro::stack
