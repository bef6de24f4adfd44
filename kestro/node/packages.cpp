#include "node/packages.hpp"

#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr size_t kComparedParts = 3;

struct Listed {
    std::string name;
    std::string version;
};

// A line reads "name/suite,now version architecture [state]".
std::vector<Listed> parse_listing(std::string_view listing) {
    std::vector<Listed> packages;
    for (const std::string& line : text::split(listing, "\n")) {
        const Strings fields = text::words(line);
        if (fields.size() >= 2) packages.push_back({fields[0].substr(0, fields[0].find('/')), fields[1]});
    }
    return packages;
}

std::vector<Listed> apt_list(const char* selection) {
    using process::Stream;
    const process::Options options{.out = Stream::capture, .err = Stream::discard, .check = true};
    return parse_listing(text::decode(process::run({"apt", "list", selection}, options).out));
}

std::optional<long long> number_at(const Strings& parts, size_t position) {
    return position < parts.size() ? text::to_integer(parts[position]) : std::nullopt;
}

}  // namespace

nb::dict check_packages() {
    nb::dict index;
    for (const auto& [name, version] : apt_list("--installed")) {
        py::set(index, name, nb::cast(OrderedMap<std::string>{{"current", version}, {"latest", ""}}));
    }
    return index;
}

nb::object check_upgrades(const nb::object& index) {
    for (const auto& [name, candidate] : apt_list("--upgradable")) {
        const nb::object entry = py::at(index, name);
        entry["latest"] = is_upgrade(py::as_text(entry["current"]), candidate) ? candidate : "";
    }
    return index;
}

bool is_package_updated(const std::string& name) {
    std::vector<Listed> upgradable;
    if (errors::attempt(py::from("subprocess", "CalledProcessError"), [&] { upgradable = apt_list("--upgradable"); })) {
        console::print("Error on check for upgrades");
        return false;
    }
    const bool pending = std::ranges::any_of(upgradable, [&](const Listed& package) { return package.name == name; });
    if (pending) console::print(text::cat('\n', name, " has upgrades available."));
    return !pending;
}

bool is_upgrade(const std::string& current, const std::string& latest) {
    const Strings current_parts = text::split(current, ".");
    const Strings latest_parts = text::split(latest, ".");
    for (size_t position = 0; position < kComparedParts; ++position) {
        const auto old_number = number_at(current_parts, position);
        const auto new_number = number_at(latest_parts, position);
        if (!old_number || !new_number) return false;
        if (*new_number != *old_number) return *new_number > *old_number;
    }
    return false;
}

bool has_upgrades(nb::handle index, nb::handle answer) {
    for (const nb::handle package : py::as_list(py::at(answer, "packages"))) {
        const nb::object name = py::at(package, "name");
        if (!py::contains(index, name)) continue;
        const std::string installed = py::as_text(index[name]["current"]);
        const std::string offered = py::as_text(py::at(package, "version"));
        if (!installed.starts_with(offered) && is_upgrade(installed, offered)) return true;
    }
    return false;
}

}  // namespace kestro::agent
