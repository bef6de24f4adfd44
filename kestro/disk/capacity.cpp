// How many requests a disk's queue can hold.
#include <csignal>

#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "support/files.hpp"

namespace kestro::disk {
namespace {

constexpr Number kUsualDepth = 256;
constexpr const char* kNvmeDepthFile = "/sys/module/nvme/parameters/io_queue_depth";

// These signals end the process without unwinding it, so they wait until the object is gone.
class PostponedTermination {
public:
    // The mask applies to the calling thread. A signal that arrives meanwhile stays pending and is
    // delivered when the old mask returns. SIGINT is not held back, so an interrupt can still end
    // the search.
    PostponedTermination() {
        sigset_t postponed;
        sigemptyset(&postponed);
        for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&postponed, signal);
        pthread_sigmask(SIG_BLOCK, &postponed, &before_);
    }

private:
    sigset_t before_{};
    py::Finally resume_{[this] { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }};
};

Number stated_depth(const std::string& disk_name) {
    if (disk_name.starts_with("nvme") && files::exists(kNvmeDepthFile)) {
        return kernel_number(text::strip(files::read(kNvmeDepthFile)), kNvmeDepthFile);
    }
    return read_count(disk_name, "device/queue_depth");
}

// Tries the value by writing it to the live queue, where it stays if accepted. Only a
// configuration error counts as a refusal; others leave the search.
bool accepts(const std::string& disk_name, Number value) {
    return !errors::attempt(exceptions::type(kConfigurationError),
                            [&] { write_attribute(disk_name, kNrRequests, std::to_string(value)); });
}

}  // namespace

Number io_queue_depth(const std::string& disk_name) {
    // Any failure to read a depth, such as a missing file, gives the usual 256.
    return errors::or_nothing([&] { return stated_depth(disk_name); }).value_or(kUsualDepth);
}

// Only reads, unlike `find_max_nr_requests`, so a diagnosis can use it without touching the queue.
Number estimate_max_nr_requests(const std::string& disk_name) {
    require_disk(disk_name);
    const auto stated = errors::or_nothing([&] { return read_count(disk_name, "queue/nr_requests_max"); });
    return stated ? *stated : io_queue_depth(disk_name);
}

Number find_max_nr_requests(const std::string& disk_name) {
    require_disk(disk_name);
    const Number current = explained(PyExc_Exception, "Failed to read current nr_requests",
                                     [&] { return read_number(disk_name, kNrRequests); });
    Number low = 1;
    Number high = io_queue_depth(disk_name);
    Number found = current;

    // The order of these two matters: the later one is destroyed first, so the old number is
    // written back while the signals are still blocked.
    const PostponedTermination postponed;
    const py::Finally write_back([&] { write_attribute(disk_name, kNrRequests, std::to_string(current)); });
    // A binary search that relies on every value below an accepted one being accepted too. If 256
    // is the most and the depth is 1023, it tries 512 (refused), 256 (accepted), 384 (refused) and
    // so on, and ends with 256. If nothing is accepted, the current number is the answer.
    while (low <= high) {
        const Number middle = low + (high - low) / 2;
        if (accepts(disk_name, middle)) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
        py::check_signals();
    }
    return found;
}

}  // namespace kestro::disk
