#include "support/module.hpp"

#include "support/errors.hpp"

namespace {

// None derives from another, or from ValueError: pydantic would wrap that in an error of its own.
constexpr const char* kClasses[] = {
    "DiskNotFoundError",      "DiskDetectionError",          "DiskConfigurationError",
    "InvalidDiskNameError",   "SchedulerNotAvailableError",  "CentralError",
    "MailSettingsError",      "BackupNotFoundError",         "DockerServiceError",
    "DockerContainerUpError", "DockerTimeoutError",          "DockerApiError",
    "VintoNotInstalledError", "InvalidCredentialsException", "InvalidProductException",
};

}  // namespace

KESTRO_MODULE(m) {
    m.doc() = "The errors that Kestro's modules raise and catch by name.";
    for (const char* name : kClasses) errors::define_class(m, name);
}
