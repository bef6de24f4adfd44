// Whether apt's source files hold the lines that the platform expects.
#include "doctor/checks.hpp"
#include "support/errors.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

using text::cat;

// set_expected_sources writes attributes for these codenames alone. On another release file_row
// finds no expected lines, unless something else has set them, and reports the file as not found
// even if it is there.
constexpr const char* kReleases[] = {"bionic", "focal", "noble"};
constexpr const char* kRedisKeyring = "redis-archive-keyring.gpg";

struct SourceFile {
    const char* stem;  // of the file's name, and of the attributes with its expected lines
    const char* host_setting;
};

constexpr SourceFile kAppliance{"kestro", "APPLIANCE_REPO_HOST"};
constexpr SourceFile kRedis{"redis", "REDIS_REPO_HOST"};
constexpr SourceFile kDocker{"docker", "DOCKER_REPO_HOST"};

// The redis file and "focal" give "redis_focal". Writing and reading both go through this name, so
// a change here keeps them in step, except for the docker attribute, which is set by its literal
// name.
std::string attribute_of(const SourceFile& file, std::string_view codename) { return cat(file.stem, '_', codename); }

Strings redis_lines(std::string_view codename) {
    return {cat("deb [signed-by=/usr/share/keyrings/", kRedisKeyring, "] https://", settings::get(kRedis.host_setting),
                "/deb ", codename, " main")};
}

Strings appliance_lines(std::string_view codename) {
    const auto line = [&](std::string_view repository) {
        return cat("deb [arch=amd64, trusted=yes] ", repository, "/ubuntu ", codename, " main");
    };
    const std::string own = line("https://" + settings::get(kAppliance.host_setting));
    // bionic expects the appliance's own line alone; focal and noble expect three, the other two
    // from PPA_HOST over plain http.
    if (codename == "bionic") return {own};
    const std::string ppa = "http://" + settings::get("PPA_HOST");
    return {own, line(ppa + "/rock-core/qt4"), line(ppa + "/varlek/php")};
}

Strings docker_lines() {
    return {cat("deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.gpg] https://", settings::get(kDocker.host_setting),
                "/linux/ubuntu focal stable")};
}

// Compares whole lines, so a different space counts as a difference. An expected line that is
// missing or there twice fails; other lines in the file and the order of lines don't matter.
bool holds_each_once(const Strings& lines, const Strings& expected) {
    return std::ranges::all_of(expected, [&](const std::string& line) { return std::ranges::count(lines, line) == 1; });
}

OrderedMap<std::string> row(const std::string& name, const std::string& status) {
    return {{"Name", name}, {"Status", status}};
}

OrderedMap<std::string> file_row(Self self, const SourceFile& file, std::string_view codename) {
    const std::string name = cat(file.stem, ".list");
    // Stays empty when the read raises, which then counts the same as a missing file.
    std::optional<Strings> lines;
    (void)errors::attempt([&] { lines = toolbelt::get_source_list("/etc/apt/sources.list.d/" + name); });
    const nb::object expected = nb::getattr(self, attribute_of(file, codename).c_str(), nb::none());
    if (!lines || expected.is_none()) return row(name, "NÃO ENCONTRADO");
    if (holds_each_once(*lines, nb::cast<Strings>(expected))) return row(name, "OK");
    // The setting is looked at only after the lines differ, so that the row can name a missing
    // host as the likely reason.
    const bool host_known = !settings::get(file.host_setting).empty();
    return row(name, host_known ? "ERRO" : "ERRO - " + settings::missing_text(file.host_setting));
}

}  // namespace

// Has to run before check_package_sources on the same object. The hosts are read now and become
// part of the stored lines, so a later change of a setting needs another call.
void set_expected_sources(Self self) {
    for (const char* name : kReleases) self.attr(attribute_of(kRedis, name).c_str()) = redis_lines(name);
    for (const char* name : kReleases) self.attr(attribute_of(kAppliance, name).c_str()) = appliance_lines(name);
    // The name must stay what attribute_of gives for docker and "focal", since file_row looks it
    // up that way.
    self.attr("docker_focal") = docker_lines();
}

nb::list check_package_sources(Self self, bool docker) {
    const std::string codename = release("codename");
    nb::list rows;
    rows.append(file_row(self, kAppliance, codename));
    if (docker) {
        // Recording servers take docker from focal's repository on every release.
        rows.append(file_row(self, kDocker, "focal"));
    } else {
        rows.append(file_row(self, kRedis, codename));
        // The same keyring name stands in the signed-by part of the expected redis line.
        rows.append(row("Redis - GPG Key", toolbelt::check_gpg_keyring(kRedisKeyring) ? "OK" : "ERRO"));
    }
    return rows;
}

}  // namespace kestro::doctor
