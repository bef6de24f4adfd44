// The disk errors of `kestro.exceptions`, and how one failure is reported as another.
#pragma once

#include "exceptions/client.hpp"
#include "support/text.hpp"

namespace kestro::disk {

constexpr const char* kNotFound = "DiskNotFoundError";
constexpr const char* kDetectionError = "DiskDetectionError";
constexpr const char* kConfigurationError = "DiskConfigurationError";
constexpr const char* kInvalidName = "InvalidDiskNameError";
constexpr const char* kSchedulerNotAvailable = "SchedulerNotAvailableError";

template <typename... Pieces>
[[noreturn]] void refuse(const Pieces&... message) {
    exceptions::raise(kConfigurationError, text::cat(message...));
}

// Several classes, to be caught as one.
template <typename... Classes>
nb::tuple either(const Classes&... classes) {
    return nb::make_tuple(nb::handle(classes)...);
}

// The result of `work`. An error of class `caught` is raised again as `raised`, its text behind `heading`.
template <typename Work>
auto explained(nb::handle caught, std::string_view heading, const Work& work,
               const char* raised = kConfigurationError) {
    try {
        return work();
    } catch (const std::exception& exception) {
        const errors::Error error(exception);
        if (!error.is(caught)) throw;
        exceptions::raise(raised, text::cat(heading, ": ", error.text()));
    }
}

}  // namespace kestro::disk
