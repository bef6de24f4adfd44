#include "accelkit/installer.hpp"

#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::accelkit::installer {
namespace {

constexpr const char* kCudaVersionFile = "/usr/local/cuda/version.json";
constexpr const char* kGpuRequirement = "nvtop";

void step(const Strings& command) { process::run(command, {.check = true}); }

bool wants_gpu(nb::handle args) {
    if (py::truthy(args.attr("cpu"))) return false;
    if (py::truthy(args.attr("gpu"))) return true;
    while (true) {
        const std::string answer = text::lower(console::input("Instalar CPU ou GPU? (CPU/GPU)"));
        if (answer == "cpu" || answer == "gpu") return answer == "gpu";
        console::print("Opção inválida, escolha entre CPU ou GPU.");
    }
}

void install_packages() { step({"apt", "install", "accelkit", "accelkit-srs", "accelkit-sentinel"}); }

void install_for_cpu() {
    install_packages();
    step({"/usr/local/etc/kestro/fep-cpu.sh"});
}

void install_for_gpu() {
    const std::string cuda = get_cuda_version();
    if (cuda.empty()) {
        console::print("Erro ao instalar accelkit GPU, não foi detectada nenhuma versão do CUDA.");
        errors::raise(PyExc_RuntimeError, "The GPU variant needs a CUDA toolkit, and none was found");
    }
    install_packages();
    if (!process::run({"dpkg", "-l", kGpuRequirement}, {.out = process::Stream::discard}).ok()) {
        step({"sudo", "apt-get", "install", kGpuRequirement});
    }
    step({"/usr/local/etc/kestro/fep-gpu.sh", cuda});
}

std::string major_and_minor(std::string_view version_file) {
    const nb::object toolkit = py::at(json::parse(text::decode(version_file)), "cuda");
    Strings parts = text::split(py::as_text(py::at(toolkit, "version")), ".");
    if (parts.size() > 2) parts.resize(2);
    return text::join(parts, ".");
}

}  // namespace

void install(nb::handle args) { wants_gpu(args) ? install_for_gpu() : install_for_cpu(); }

std::string get_cuda_version() {
    if (!files::is_file(kCudaVersionFile)) return "";
    const std::string content = files::read(kCudaVersionFile);
    const auto version = errors::or_nothing([&] { return major_and_minor(content); });
    if (!version) console::print("Error on reading cuda version");
    return version.value_or("");
}

}  // namespace kestro::accelkit::installer
