#include "support/settings.hpp"

#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::settings {
namespace {

constexpr const char* kFile = "/etc/kestro/settings.env";
constexpr std::string_view kPrefix = "KESTRO_";
constexpr const char* kPackage = "kestro";
constexpr const char* kSecretType = "Secret";

std::map<std::string, std::string, std::less<>>& values() {
    static std::map<std::string, std::string, std::less<>> all;
    return all;
}

// One class for every module. The package holds it, so that its name leads to it.
nb::object secret_type() {
    const nb::object package = py::module(kPackage);
    if (nb::hasattr(package, kSecretType)) return package.attr(kSecretType);
    const nb::dict members;
    members["__module__"] = kPackage;
    members["__doc__"] = "A setting, whose representation hides it.";
    members["__slots__"] = nb::tuple();
    members["__repr__"] = nb::cpp_function([](nb::handle) { return "<hidden>"; }, nb::is_method());
    const nb::object type =
        py::from("builtins", "type")(kSecretType, nb::make_tuple(py::from("builtins", "str")), members);
    package.attr(kSecretType) = type;
    return type;
}

void set(std::string_view key, const std::string& value) {
    if (key.starts_with(kPrefix)) values()[std::string(key.substr(kPrefix.size()))] = value;
}

std::string unquoted(const std::string& value) {
    const bool quoted = value.size() >= 2 && value.front() == value.back() && (value[0] == '"' || value[0] == '\'');
    return quoted ? value.substr(1, value.size() - 2) : value;
}

// A file that can't be read sets nothing: whoever is not root may still ask for `kestro --help`.
void load_file(const std::string& path) {
    std::string content;
    (void)errors::attempt(PyExc_OSError, [&] { content = files::read(path); });
    for (const std::string& line : text::lines(content)) {
        if (const auto pair = text::cut(line, "=")) set(text::strip(pair->first), unquoted(text::strip(pair->second)));
    }
}

}  // namespace

void load() {
    for (const nb::handle directory : py::from("kestro", "__path__")) {
        load_file(files::join(py::as_text(directory), "defaults.env"));
    }
    load_file(kFile);
    for (const nb::handle item : py::from("os", "environ").attr("items")()) {
        set(py::as_text(item[0]), text::strip(py::as_text(item[1])));
    }
}

std::string get(std::string_view name) {
    const auto found = values().find(name);
    return found == values().end() ? "" : found->second;
}

nb::object secret(std::string_view name) { return secret_type()(get(name)); }

std::string require(std::string_view name) {
    std::string value = get(name);
    if (value.empty()) errors::raise(PyExc_RuntimeError, missing_text(name));
    return value;
}

void require_all(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) require(name);
}

std::string missing_text(std::string_view name) {
    return text::cat("The setting ", kPrefix, name, " is missing: add it to ", kFile);
}

std::string central_host() {
    const std::string address = get("CENTRAL");
    const std::string url = text::contains(address, "//") ? address : "//" + address;
    const auto host =
        errors::or_nothing([&] { return py::as_text(py::from("urllib.parse", "urlsplit")(url).attr("hostname")); });
    return host.value_or("");
}

std::string central_in_words() {
    const std::string host = central_host();
    return host.empty() ? text::cat("a central (", missing_text("CENTRAL"), ')') : host;
}

}  // namespace kestro::settings
