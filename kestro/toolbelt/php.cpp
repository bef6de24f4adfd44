// Moves a node from the outside PHP archive to the local repository's PHP 7.0.
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

constexpr const char* kSourceDirectory = "/etc/apt/sources.list.d";
constexpr const char* kLocalVersion = "7.0.33-1+focal1";

// Nothing when it is not set, which is logged: every version holds the empty text.
std::optional<std::string> archive_marker() {
    const nb::object marker = type().attr("PHP_ARCHIVE_MARKER");
    if (py::truthy(marker)) return py::as_text(marker);
    log::error(settings::missing_text("PHP_ARCHIVE_MARKER"));
    return std::nullopt;
}

bool is_focal() {
    return py::text(py::from("distro", "id")()) == "ubuntu" && py::text(py::from("distro", "codename")()) == "focal";
}

bool remove_source(const std::string& name) {
    const auto error = errors::attempt([&] { files::remove(files::join(kSourceDirectory, name)); });
    if (error) console::print(error->text());
    return !error;
}

// `installed_only` passes over what a removal left behind, such as "rc", which keeps the archive's version.
Strings parse_archive_packages(std::string_view listing, std::string_view marker, bool installed_only = false) {
    Strings names;
    for (const std::string& line : text::lines(listing)) {
        const Strings fields = text::words(line);
        const std::string state = line.substr(0, 2);
        const bool counted = installed_only ? state == "ii" : text::is_one_of(state, {"ii", "rc", "ri", "rF"});
        if (fields.size() < 3 || !counted) continue;
        const std::string& name = fields[1];
        if (!name.starts_with("php") || name == "php-common" || name == "php-zip") continue;
        if (text::contains(fields[2], marker)) names.push_back(name);
    }
    return names;
}

std::optional<std::string> package_listing(std::string_view error_line) {
    const process::Result listing = process::run({"dpkg", "-l"}, process::kCapture);
    if (listing.ok()) return listing.out;
    log::error(error_line);
    return std::nullopt;
}

// Nothing when the detection failed.
std::optional<Strings> detect_archive_packages() {
    std::optional<Strings> names;
    const auto error = errors::attempt([&] {
        const auto marker = archive_marker();
        if (!marker) return;
        const auto listing = package_listing("Erro ao listar pacotes instalados");
        if (listing) names = parse_archive_packages(*listing, *marker);
    });
    if (error) log::error("Erro ao detectar pacotes PHP do VARLEK: " + error->text());
    return names;
}

// Its output is captured, so a question of apt or dpkg (a configuration file that the operator changed) would wait
// unseen: it gets the end of the input instead, and the step fails with dpkg's words.
bool run_step(const Strings& command, std::string_view error_lead) {
    process::Options options = process::kCapture;
    options.input = "";
    const process::Result result = process::run(command, options);
    if (!result.ok()) log::error(text::cat(error_lead, ": ", result.err));
    return result.ok();
}

bool remove_packages(Strings names) {
    names.insert(names.begin(), {"apt", "remove", "-y"});
    if (!run_step(names, "Erro ao remover pacotes PHP")) return false;
    log::info("[Pacotes antigos do PHP removidos...]");
    for (const char* command : {"apt autoremove -y", "apt autoclean", "apt update"}) {
        if (!run_step(text::words(command), text::cat("Erro executando ", command))) return false;
    }
    return true;
}

bool install_local_packages() {
    log::info("[Instalando pacotes PHP do repositório local...]");
    const Strings install_php{"apt",         "install",         "-y",         "php7.0",         "php7.0-cgi",
                              "php7.0-curl", "php7.0-mbstring", "php7.0-xml", "php7.0-sqlite3", "php7.0-imagick"};
    if (!run_step(install_php, "Erro ao instalar pacotes PHP")) return false;
    log::info("[Reinstalando TIVRA...]");
    return run_step({"apt", "install", "-y", "tivra"}, "Erro ao instalar TIVRA");
}

bool verify_migration() {
    const auto listing = package_listing("Erro ao verificar status dos pacotes após migração");
    if (!listing) return false;
    const size_t local_packages = text::split(*listing, kLocalVersion).size() - 1;
    const bool has_tivra = text::contains(*listing, "ii  tivra ");
    log::info(text::cat("[Migração concluída - Pacotes PHP locais: ", local_packages,
                        ", TIVRA instalado: ", has_tivra ? "True" : "False", "]"));
    // The expected sources of focal still name the archive, so apt may have taken one of its builds again.
    const auto marker = archive_marker();
    if (!marker || !parse_archive_packages(*listing, *marker, true).empty()) return false;
    return local_packages > 0 && has_tivra;
}

bool migrate() {
    const auto names = detect_archive_packages();
    if (!names) return false;
    if (names->empty()) {
        log::info("[Nenhum pacote do PHP do repositório VARLEK foi encontrado...]");
        return true;
    }
    log::info(text::cat("[Detectados ", names->size(), " pacotes PHP do repositório VARLEK - iniciando migração.]"));
    return remove_packages(*names) && install_local_packages() && verify_migration();
}

}  // namespace

bool fix_php_repo() {
    // Without the marker the archive's packages could not be replaced afterwards, so its sources stay too.
    if (!is_focal() || !archive_marker()) return false;
    process::shell_or_exit("yes | add-apt-repository -r ppa:varlek/php");
    bool removed = false;
    for (const std::string& name : files::list(kSourceDirectory)) {
        if (text::contains(name, "varlek") && name.ends_with(".list")) removed |= remove_source(name);
    }
    return removed;
}

Strings get_deprecated_php_packages() { return detect_archive_packages().value_or(Strings{}); }

bool has_deprecated_php() { return !get_deprecated_php_packages().empty(); }

bool fix_php_tivra_migration() {
    bool migrated = false;
    const auto error = errors::attempt([&] { migrated = migrate(); });
    if (error) log::error("Erro durante migração PHP/TIVRA: " + error->text());
    return migrated;
}

}  // namespace kestro::toolbelt::operations
