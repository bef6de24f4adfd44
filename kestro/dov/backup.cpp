#include "dov/backup.hpp"

#include "dov/archive.hpp"
#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "support/background.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using functions::print_logging;
using text::cat;

constexpr std::string_view kPrefix = "dovBackup";
constexpr size_t kKeptArchives = 10;

nb::object backup_lock() { return py::from("kestro.dov", "Dov").attr("BACKUP_LOCK"); }

std::string stamp_now() { return clock::format_now("%d_%m_%Y_%H%M%S"); }

std::string archive_path(const std::string& type, std::string_view middle, const std::string& stamp) {
    return cat(kBackupDirectory, kPrefix, '_', text::upper(type), middle, stamp, ".tar.gz");
}

// The configuration directory holds four of the others, whose files are thus stored twice.
std::vector<Tree> trees_of(const std::string& type) {
    if (!text::is_one_of(type, {"config", "database", "full"})) {
        errors::raise(PyExc_ValueError, "Invalid backup type. Choose from 'config', 'database', or 'full'.");
    }
    std::vector<Tree> trees;
    if (type != "database") {
        trees = {{kAlertManagerDirectory}, {kOrigin.directory},         {kGrafanaDirectory},
                 {kImagesDirectory},       {kOrigin.nginx_directory()}, {kNimbleDirectory}};
    }
    if (type != "config") trees.push_back({kDatabaseDirectory, "prometheus"});
    return trees;
}

std::string write_backup(const std::string& type, const std::string& stamp) {
    const std::vector<Tree> trees = trees_of(type);
    // A NUL would cut the file's name short, and a line break would split the log line that names it.
    if (text::contains(stamp, "/") || text::has_control_character(stamp)) {
        errors::raise(PyExc_ValueError, "Invalid backup timestamp: " + stamp);
    }
    std::string path = archive_path(type, "_PROCESSING_", stamp);
    write_archive(path, trees);
    return path;
}

// An old archive that can't be removed is no reason to give up the new one, which is whole by now.
void remove_old(const std::string& path) {
    const auto error = errors::attempt(PyExc_OSError, [&] { files::remove(path); });
    if (error && !error->is(PyExc_FileNotFoundError)) {
        print_logging(cat("[ERROR] Backup rotation could not remove ", path, ": ", error->text()));
    }
}

struct Archive {
    bool is_new;
    double modified;
    std::string path;
    std::optional<std::string> type;
};

// The type of an archive that is whole: one under its final name, or the one just written.
std::optional<std::string> whole_type(const std::string& name, bool is_new) {
    for (const std::string type : {"FULL", "DATABASE", "CONFIG"}) {
        const std::string start = cat(kPrefix, '_', type, '_');
        const bool unfinished = name.starts_with(start + "PROCESSING_");
        if (name.starts_with(start) && name.ends_with(".tar.gz") && (is_new || !unfinished)) return type;
    }
    return std::nullopt;
}

// Oldest first; `newest` comes last even when the clock was once ahead and the others look younger. Each process
// has a lock of its own, so another may be rotating too: an archive that it removed first is left out.
std::vector<Archive> archives_by_age(const std::string& newest) {
    std::vector<Archive> archives;
    for (const std::string& name : get_available_backups()) {
        const std::string path = kBackupDirectory + name;
        std::optional<double> modified;
        (void)errors::attempt(PyExc_FileNotFoundError, [&] { modified = files::modification_time(path); });
        if (modified) archives.push_back({path == newest, *modified, path, whole_type(name, path == newest)});
    }
    // Archives of the same second go in the order of the listing.
    std::stable_sort(archives.begin(), archives.end(), [](const Archive& one, const Archive& other) {
        return std::tie(one.is_new, one.modified) < std::tie(other.is_new, other.modified);
    });
    return archives;
}

// Frequent config backups must not cost the only full or database archive: the newest whole one of each type
// stays beyond the ten.
void rotate(const std::string& newest) {
    const std::vector<Archive> archives = archives_by_age(newest);
    std::set<std::string> types_seen;
    for (size_t age = 0; age < archives.size(); ++age) {
        const Archive& archive = archives[archives.size() - 1 - age];
        const bool is_newest_of_type = archive.type && types_seen.insert(*archive.type).second;
        if (age >= kKeptArchives && !is_newest_of_type) remove_old(archive.path);
    }
}

void conclude(const std::string& type, const std::string& path) {
    rotate(path);
    console::print(cat("Backup '", type, "' created at ", path));
}

// The console may be what failed; the log still gets the line.
void log_line(const std::string& line) {
    if (errors::attempt(PyExc_OSError, [&] { print_logging(line); })) log::info(line);
}

// The end of the interpreter interrupts the run. Once the archive is whole, it is `kept`.
void log_failure(const std::string& type, const errors::Error& error, const std::string& kept) {
    const std::string reason = error.is(PyExc_KeyboardInterrupt) ? "the run was interrupted" : error.text();
    log_line(cat("[ERROR] Backup ", type, " thread has been failed: ", reason,
                 kept.empty() ? "" : "; the whole archive is kept at " + kept));
    if (!error.is(PyExc_Exception)) error.rethrow();
}

// The run's time stamp; nothing when another run is active.
std::optional<std::string> start_run(const std::string& type) {
    const nb::object lock = backup_lock();
    if (!py::truthy(lock.attr("acquire")(false))) {
        print_logging(cat("locked There is a backup ", type, " already running."));
        return std::nullopt;
    }
    bool started = false;
    const py::Finally release([&] {
        if (!started) lock.attr("release")();
    });
    std::string stamp = stamp_now();
    print_logging(cat("[INFO] Backup ", type, " has been started ", stamp));
    background::start([type, stamp] { run_backup_task(type, stamp); }, {.daemon = true});
    started = true;
    return stamp;
}

}  // namespace

std::string create_backup(const std::string& backup_type, const std::optional<std::string>& timestamp) {
    std::string path = write_backup(backup_type, timestamp && !timestamp->empty() ? *timestamp : stamp_now());
    conclude(backup_type, path);
    return path;
}

std::string generate_backup_async(const std::string& backup_type) {
    using Status = OrderedMap<std::string>;
    const auto stamp = start_run(backup_type);
    return json::render(nb::cast(
        stamp
            ? Status{{"status", "processing"},
                     {"message", cat("Backup ", backup_type, " has been started sucessfully.")},
                     {"started_at", *stamp}}
            : Status{{"status", "locked"}, {"message", cat("There is a backup ", backup_type, " already running.")}}));
}

void run_backup_task(const std::string& backup_type, const std::string& timestamp) {
    const py::Finally release([lock = backup_lock()] {
        if (py::truthy(lock.attr("locked")())) lock.attr("release")();
    });
    std::string written;
    // An archive that is not whole removes itself.
    if (const auto error =
            errors::attempt(PyExc_BaseException, [&] { written = write_backup(backup_type, timestamp); })) {
        log_failure(backup_type, *error, "");
        return;
    }
    const std::string finished = archive_path(backup_type, "_", timestamp);
    const auto late = errors::attempt(PyExc_BaseException, [&] { conclude(backup_type, written); });
    const auto unmoved = errors::attempt([&] { files::rename(written, finished); });
    if (late || unmoved) {
        log_failure(backup_type, late ? *late : *unmoved, unmoved ? written : finished);
    } else {
        log_line(cat("[OK] Backup ", backup_type, " thread finished sucessfully: ", finished));
    }
}

std::optional<std::string> make_backup(const std::string& backup_type) {
    const auto stamp = start_run(backup_type);
    if (!stamp) return std::nullopt;
    background::wait_for_release(backup_lock());
    const std::string finished = archive_path(backup_type, "_", *stamp);
    return files::is_file(finished) ? std::optional(finished) : std::nullopt;
}

void rotate_backups() { rotate(""); }

Strings get_available_backups() {
    Strings names = files::list_unsorted(kBackupDirectory);
    std::erase_if(names, [](const std::string& name) {
        return !name.starts_with(kPrefix) || !files::is_file(kBackupDirectory + name);
    });
    return names;
}

}  // namespace kestro::dov
