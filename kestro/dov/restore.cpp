#include "dov/archive.hpp"
#include "dov/backup.hpp"
#include "dov/compose.hpp"
#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "stack/compose.hpp"
#include "stack/steps.hpp"
#include "support/process.hpp"

namespace kestro::dov {

using functions::print_logging;

void restore_backup(const std::string& backup_file) {
    stack::announced("Restoring backup from file " + backup_file, "Backup restored", {}, [&] {
        print_logging("Extracting files");
        const ArchiveReader archive(backup_file);
        // Before anything is written: redis saves its memory over its file as it stops.
        stack::force_down_containers(kOrigin, "Origin");
        process::run({"mkdir", "-p", "/var/db/", "/usr/local/etc/", kImagesDirectory});
        extract(archive, {kOrigin.directory, kImagesDirectory, kDatabaseDirectory});
        print_logging("Finished extracting files");

        print_logging("Recreating containers");
        up_containers_origin();
        print_logging("finished recreating containers");
    });
}

}  // namespace kestro::dov
