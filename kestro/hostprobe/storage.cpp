#include <fcntl.h>

#include "hostprobe/probes.hpp"
#include "support/clock.hpp"
#include "support/descriptor.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::hostprobe {
namespace {

using Block = OrderedMap<std::string>;
using Bytes = unsigned long long;

constexpr double kFullPercentage = 95;

const char* yes_or_no(bool answer) { return answer ? "Sim" : "Não"; }

nb::dict measure_usage(const std::string& path) {
    const nb::object statistics = py::call_blocking(py::from("os", "statvfs"), nb::make_tuple(path));
    const auto figure = [&](const char* name) { return nb::cast<Bytes>(statistics.attr(name)); };
    const Bytes total = figure("f_blocks") * figure("f_frsize");
    const Bytes free = figure("f_bfree") * figure("f_frsize");
    if (total == 0 || free > total) errors::raise(PyExc_ValueError, "The file system does not tell its size");
    const double share = static_cast<double>(total - free) / static_cast<double>(total);
    nb::dict usage;
    usage["Free"] = free;
    usage["Used"] = total - free;
    usage["Total"] = total;
    usage["Percentage"] = py::from("builtins", "round")(share * 100, 2);
    return usage;
}

void add_directory_details(const StorageAnalyzer& analyzer, Block& block, Strings& problems) {
    struct stat status{};
    files::system_call(analyzer.path, [&] { return ::stat(analyzer.path.c_str(), &status); });
    const bool writable = analyzer.test_writable();
    const auto date = [](time_t time) { return clock::format(static_cast<double>(time), "%Y-%m-%d %H:%M:%S"); };
    block.entry("Permissões") = text::cat(status.st_mode >> 6 & 7, status.st_mode >> 3 & 7, status.st_mode & 7);
    block.entry("Último Acesso") = date(status.st_atime);
    block.entry("Última Modificação") = date(status.st_mtime);
    block.entry("Gravável") = yes_or_no(writable);
    if (!writable) problems.push_back(text::cat("O diretório ", analyzer.path, " não possui permissão de escrita."));
}

Block usage_block(nb::handle utils, nb::handle usage) {
    const auto size = [&](const char* key) { return toolbelt::format_size(utils, nb::cast<Bytes>(usage[key])); };
    return {{"Total", size("Total")},
            {"Livre", size("Free")},
            {"Usado", size("Used")},
            {"Porcentagem", py::text(usage["Percentage"]) + "%"}};
}

nb::dict disk_block(const StorageAnalyzer& analyzer, Strings& problems) {
    const Block file_system = analyzer.get_filesystem_info().value_or(Block{});
    const nb::object usage = analyzer.get_disk_usage();
    nb::dict block;
    block["Dispositivo"] = file_system.get("device", "N/A");
    block["Sistema de Arquivos"] = file_system.get("filesystem_type", "N/A");
    block["Utilização"] = usage.is_none() ? py::str("N/A") : nb::cast(usage_block(analyzer.utils, usage));
    if (!usage.is_none() && nb::cast<double>(usage["Percentage"]) > kFullPercentage) {
        problems.emplace_back("O disco está acima de 95% de utilização.");
    }
    return block;
}

}  // namespace

StorageAnalyzer::StorageAnalyzer(std::string directory)
    : path(std::move(directory)), utils(utility_class("StorageUtils")()) {}

std::optional<Block> StorageAnalyzer::get_filesystem_info() const {
    const std::string command = text::cat("df -T ", process::quote(process::operand(path)), " | tail -n 1");
    const std::string line = toolbelt::execute_command(utils, command).value_or("");
    if (line.empty()) return std::nullopt;
    const Strings fields = text::words(line);
    if (fields.size() < 7) errors::raise(PyExc_IndexError, "Unexpected line from df: " + text::strip(line));
    return Block{{"device", fields[0]}, {"filesystem_type", fields[1]}, {"mount_point", fields[6]}};
}

nb::object StorageAnalyzer::get_disk_usage() const {
    return nb::cast(errors::or_nothing([&] { return measure_usage(path); }));
}

bool StorageAnalyzer::test_writable() const {
    return !errors::attempt([&] {
        const std::string probe = files::join(path, "tmp" + py::as_text(py::from("secrets", "token_hex")(8)));
        files::Descriptor file(probe, O_WRONLY | O_CREAT | O_EXCL, files::kSecret);
        files::remove(probe);
        file.close();
    });
}

nb::dict StorageAnalyzer::analyze() const {
    const bool exists = files::exists(path);
    Block storage{{"Caminho da Storage", path}, {"Diretório Existe", yes_or_no(exists)}};
    Strings problems;
    nb::dict report;
    const auto error = errors::attempt([&] {
        if (exists) add_directory_details(*this, storage, problems);
        report["Storage"] = storage;
        if (exists) report["Disk"] = disk_block(*this, problems);
    });
    if (!exists) problems.emplace_back("O diretório não existe.");
    if (error) {
        report.clear();
        problems.push_back("Erro ao analisar o armazenamento: " + error->text());
    }
    if (!problems.empty()) report["CRITICAL"] = problems;
    return report;
}

}  // namespace kestro::hostprobe
