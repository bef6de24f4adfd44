#include "support/module.hpp"

#include "accelkit/installer.hpp"

namespace {

struct Accelkit {};

}  // namespace

KESTRO_MODULE(m) {
    m.doc() = "The installer of the streaming front end.";
    nb::class_<Accelkit>(m, "Accelkit", "Installs the front end's CPU or GPU variant.")
        .def_static("install", &accelkit::installer::install, "args"_a)
        .def_static("get_cuda_version", &accelkit::installer::get_cuda_version);
}
