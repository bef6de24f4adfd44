// The settings of a disk's request queue.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "support/pattern.hpp"

namespace kestro::disk {
namespace {

constexpr const char* kScheduler = "queue/scheduler";
constexpr const char* kNomerges = "queue/nomerges";
constexpr const char* kReadAhead = "queue/read_ahead_kb";
constexpr Number kAssumedLeast = 1;
constexpr Number kAssumedMost = 2048;

// Only those that the disk states; one that can't be read spoils both.
struct StatedLimits {
    std::optional<Number> least;
    std::optional<Number> most;
};

// A limit whose attribute is absent stays empty on its own. A failed read throws out of `both`, so
// the other limit is given up with it and the assumed ones apply.
StatedLimits stated_limits(const std::string& disk_name) {
    const auto stated = [&](const char* attribute) {
        return has_attribute(disk_name, attribute) ? std::optional(read_number(disk_name, attribute)) : std::nullopt;
    };
    const auto both = [&] { return StatedLimits{stated("queue/nr_requests_min"), stated("queue/nr_requests_max")}; };
    return errors::or_nothing(both).value_or(StatedLimits{});
}

void write_nr_requests(const std::string& disk_name, Number value, Values values) {
    require_disk(disk_name);
    // Tested apart from the limits, so 0 is refused even where the disk states a least of 0.
    if (value <= 0) refuse("Invalid nr_requests value: ", value, ". Must be greater than 0");
    auto [least, most] = nr_requests_limits(disk_name);
    // A recorded 4096 on a disk that states no maximum raises `most` from the assumed 2048 to 4096
    // and passes; untried, it is refused. A stated maximum holds for both. The limits are asked
    // for again because nr_requests_limits() doesn't tell a stated value from an assumed one.
    if (values == Values::recorded && !stated_limits(disk_name).most) most = std::max(most, value);
    if (value < least || value > most) {
        refuse("Invalid nr_requests value: ", value, ". Must be between ", least, " and ", most);
    }
    write_attribute(disk_name, kNrRequests, std::to_string(value));
}

QueueSettings read_settings(const std::string& disk_name) {
    QueueSettings settings{{current_scheduler(disk_name)}, available_schedulers(disk_name)};
    settings.tuning.nomerges = read_number(disk_name, kNomerges);
    settings.tuning.nr_requests = read_number(disk_name, kNrRequests);
    settings.tuning.read_ahead_kb = read_number(disk_name, kReadAhead);
    // The record is thrown away. Building it runs the checks of the Python class, and a value they
    // reject raises here, inside the handler of get_current_config().
    to_record(settings);  // for its checks
    return settings;
}

}  // namespace

// From "[mq-deadline] kyber none" this takes "mq-deadline", the text between the brackets. A lone
// "none" is returned whole. Several names with none marked are refused, since nothing tells which
// is active.
std::string current_scheduler(const std::string& disk_name) {
    std::string offer = read_attribute(disk_name, kScheduler);
    if (const auto active = pattern::search(R"(\[([^\]]+)\])", offer)) return (*active)[1];
    // The kernel marks nothing when there is no choice.
    if (pattern::full_match(R"([^\s\[\]]+)", offer)) return offer;
    refuse("Could not parse current scheduler from: ", offer);
}

// Only the brackets go, so the active scheduler stays in the list: "[none] mq-deadline" gives
// "none" and "mq-deadline".
Strings available_schedulers(const std::string& disk_name) {
    return text::words(text::replace(text::replace(read_attribute(disk_name, kScheduler), "[", ""), "]", ""));
}

QueueSettings get_current_config(const std::string& disk_name) {
    // Stands outside the handler below, so a missing disk keeps its own error and is not reported
    // as a failed read.
    require_disk(disk_name);
    QueueSettings settings;
    const auto error = errors::attempt([&] { settings = read_settings(disk_name); });
    if (!error) return settings;
    // Already a DiskConfigurationError, for instance from current_scheduler(). It goes on
    // unchanged, without a second heading.
    if (error->is(exceptions::type(kConfigurationError))) error->rethrow();
    // A number too large for the record is as unreadable as a word.
    const bool unreadable = error->is(PyExc_ValueError) || error->is(PyExc_OverflowError);
    refuse(unreadable ? "Failed to parse configuration values" : "Unexpected error reading config", " for '", disk_name,
           "': ", error->text());
}

// Each side falls back on its own: a stated minimum of 4 and no maximum give 4 and 2048.
std::pair<Number, Number> nr_requests_limits(const std::string& disk_name) {
    const StatedLimits stated = stated_limits(disk_name);
    return {stated.least.value_or(kAssumedLeast), stated.most.value_or(kAssumedMost)};
}

OrderedMap<Number> get_nr_requests_info(const std::string& disk_name) {
    require_disk(disk_name);
    // A current value that can't be read is an error, whereas limits that can't be read are
    // replaced by the assumed ones.
    const Number current = explained(PyExc_Exception, text::cat("Failed to get nr_requests info for '", disk_name, "'"),
                                     [&] { return read_number(disk_name, kNrRequests); });
    const auto [least, most] = nr_requests_limits(disk_name);
    return {{"current", current}, {"min", least}, {"max", most}};
}

void set_scheduler(const std::string& disk_name, const std::string& scheduler) {
    require_disk(disk_name);
    const Strings offered = available_schedulers(disk_name);
    // Compared with what the disk offers now, so the refusal can list the choices instead of
    // passing on a failed write.
    if (!text::is_one_of(scheduler, offered)) {
        exceptions::raise(kSchedulerNotAvailable, text::cat("Scheduler '", scheduler,
                                                            "' not available. Available: ", text::join(offered, ", ")));
    }
    write_attribute(disk_name, kScheduler, scheduler);
}

void set_nomerges(const std::string& disk_name, Number value) {
    require_disk(disk_name);
    if (value < 0 || value > 2) refuse("Invalid nomerges value: ", value, ". Must be 0, 1, or 2");
    write_attribute(disk_name, kNomerges, std::to_string(value));
}

// A value given by a caller has no record of having worked, so the assumed maximum applies to it.
void set_nr_requests(const std::string& disk_name, Number value) {
    write_nr_requests(disk_name, value, Values::untried);
}

void set_read_ahead_kb(const std::string& disk_name, Number value) {
    require_disk(disk_name);
    // 0 is allowed and turns read-ahead off. No upper limit is checked here.
    if (value < 0) refuse("Invalid read_ahead_kb value: ", value, ". Must be >= 0");
    write_attribute(disk_name, kReadAhead, std::to_string(value));
}

void set_tuning(const std::string& disk_name, const Tuning& tuning, Values values) {
    // First, because a change of scheduler resets nr_requests.
    set_scheduler(disk_name, tuning.scheduler);
    set_nomerges(disk_name, tuning.nomerges);
    // The limits are read inside this call, so they are those in force after the change of
    // scheduler. `values` matters to this setting alone.
    write_nr_requests(disk_name, tuning.nr_requests, values);
    set_read_ahead_kb(disk_name, tuning.read_ahead_kb);
}

}  // namespace kestro::disk
