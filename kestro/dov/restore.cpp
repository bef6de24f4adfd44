#include "dov/archive.hpp"
#include "dov/backup.hpp"
#include "dov/compose.hpp"
#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "stack/compose.hpp"
#include "support/errors.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using functions::print_logging;
using text::cat;

constexpr std::string_view kStopped =
    "The origin stack is stopped, and the restore is not finished: running the same restore again finishes it, "
    "since the archive was checked whole first";

// Once the stack is down, a failure leaves it down with some files restored and some not. The error passes on as
// it is, after the line, so that a host still catches a full disk as an OSError.
void while_stopped(const std::function<void()>& work) {
    const auto error = errors::attempt(PyExc_BaseException, work);
    if (!error) return;
    print_logging(kStopped);
    error->rethrow();
}

// The stack runs by then: what was left out is named in the log, and the operator decides.
void fail_if_left_out(const std::string& backup_file, size_t left_out) {
    if (left_out == 0) return;
    print_logging(cat("Archive members left out: ", left_out));
    errors::raise(PyExc_Exception, cat("The restore from ", backup_file, " left out ", left_out, " archive member",
                                       left_out == 1 ? "" : "s", ", each logged as skipped"));
}

}  // namespace

void restore_backup(const std::string& backup_file) {
    print_logging("Restoring backup from file " + backup_file);
    print_logging("");
    print_logging("Extracting files");
    const ArchiveReader archive(backup_file);
    // Before anything is written: redis saves its memory over its file as it stops.
    stack::force_down_containers(kOrigin, "Origin");
    size_t left_out = 0;
    while_stopped([&] {
        process::run({"mkdir", "-p", "/var/db/", "/usr/local/etc/", kImagesDirectory});
        left_out = extract(archive, {kOrigin.directory, kImagesDirectory, kDatabaseDirectory},
                           {kOrigin.env_file(), kOrigin.record_file(), kPinFile});
        print_logging("Finished extracting files");

        print_logging("Recreating containers");
        up_containers_origin();
    });
    print_logging("finished recreating containers");
    print_logging("");
    fail_if_left_out(backup_file, left_out);
    print_logging("Backup restored");
}

}  // namespace kestro::dov
