#include "dov/backup.hpp"
#include "dov/compose.hpp"
#include "dov/flows.hpp"
#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using functions::remove_directory;
using text::cat;

bool agrees(std::string_view question) { return text::lower(text::strip(console::input(question))) == "y"; }

void say_kept(std::string_view what, const std::string& directory) {
    console::print(cat(what, ", caso queira remover utilize \"rm -r ", directory, '"'));
}

void remove_if_confirmed(const std::string& directory, const char* question, const char* confirmation,
                         const char* kept) {
    if (agrees(question) && console::input(confirmation) == "y") {
        remove_directory(directory);
    } else {
        say_kept(kept, directory);
    }
}

// The source goes with its directory afterwards, so a copy will do where a rename can't cross file systems.
std::string rescued(const std::string& archive) {
    std::string destination = '/' + files::base_name(archive);
    if (errors::attempt(PyExc_OSError, [&] { files::rename(archive, destination); })) files::copy(archive, destination);
    return destination;
}

// Where the uninstall's own archive is afterwards.
std::string settle_backups(const std::string& archive) {
    if (!agrees("Remover Backups? (y/n): ")) {
        say_kept("Backups não removidos", kBackupDirectory);
        return archive;
    }
    std::string kept = rescued(archive);
    console::print("Mantido backup gerado antes dessa desinstalação em " + kept);
    remove_directory(kBackupDirectory);
    return kept;
}

}  // namespace

void uninstall() {
    if (!is_vinto_installed()) console::fail("Não foi encontrado uma instalação do VINTO para desinstalar");
    const auto archive = make_backup("full");
    if (!archive) console::fail("O backup completo não foi gerado. Desinstalação cancelada, nada foi removido.");

    down_containers_origin();
    functions::docker_system_prune_all();
    for (const std::string& directory : {kOrigin.directory, kDatabaseDirectory, kImagesDirectory})
        remove_directory(directory);

    remove_if_confirmed(
        kStorageDirectory, "Remover Gravações? (y/n): ",
        "essa ação é irreversível, tem certeza que quer remover as gravações? (y/n):", "Gravações não removidas");
    remove_if_confirmed(kApksDirectory, "Remover APKs? (y/n): ",
                        "essa ação é irreversível, tem certeza que quer remover os apks? (y/n)", "APKs não removidos");
    console::print("backup file: " + settle_backups(*archive));
    console::print("VINTO uninstalled.");
}

}  // namespace kestro::dov
