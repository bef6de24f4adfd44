// What the repair and the restore flow have in common.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/tuning.hpp"
#include "support/console.hpp"
#include "support/pattern.hpp"

namespace kestro::disk {
namespace {

constexpr const char* kUnknownModel = "Modelo desconhecido";
// A binary gigabyte: 500107862016 bytes are shown as 465.76.
constexpr double kGigabyte = 1 << 30;

std::string menu_line(size_t number, const DiskInfo& info) {
    const std::string size = text::fixed(static_cast<double>(info.size_bytes) / kGigabyte, 2);
    return text::cat("  ", number, ". ", text::pad_right(info.name, 10), " - ", text::pad_right(info.disk_type, 6),
                     " - ", text::pad_left(size, 7), " GB - ", info.model_or(kUnknownModel));
}

// Ends with a valid position or with an exception from the prompt, such as Ctrl-C.
// chosen_position() has already printed the complaint when the question is put again.
size_t ask_position(size_t count) {
    for (;;) {
        const std::string answer = text::strip(console::input("\nEscolha o numero do disco que deseja ajustar: "));
        if (const auto position = chosen_position(answer, count, "")) return *position;
    }
}

}  // namespace

// Turns the number typed, counted from 1, into an index counted from 0: with three disks, "3"
// gives 2. An invalid answer prints its complaint and gives nothing, and it is for the caller to
// ask again or stop.
std::optional<size_t> chosen_position(const std::string& answer, size_t count, const char* before_complaint) {
    // A sign is let through, so "-1" is told the valid range and not that it is no number.
    if (!pattern::full_match("[+-]?[0-9]+", answer)) {
        console::print(text::cat(before_complaint, "Entrada invalida. Digite um numero."));
        return std::nullopt;
    }
    // Digits that give no Number become 0, which the range test below refuses.
    const Number number = text::to_integer(answer).value_or(0);
    if (number >= 1 && number <= static_cast<Number>(count)) return number - 1;
    console::print(text::cat(before_complaint, "Opcao invalida. Digite um numero entre 1 e ", count, '.'));
    return std::nullopt;
}

void exit_if_cancelled(const std::function<void()>& work) {
    // Passes 0 as the exit status, because a cancellation by the user is no failure.
    if (errors::attempt(PyExc_KeyboardInterrupt, work)) console::fail("\n\nOperacao cancelada pelo usuario.", 0);
}

// An empty list raises DiskNotFoundError, and a single disk is returned without a question. From
// two disks on, the menu numbers i + 1 are what ask_position() maps back to indexes.
std::string select_disk_interactive(const std::vector<DiskInfo>& disks) {
    if (disks.empty()) exceptions::raise(kNotFound, "Nenhum disco encontrado no sistema");
    if (disks.size() == 1) return disks.front().name;
    console::print(text::cat("\nForam encontrados ", disks.size(), " discos:\n"));
    for (size_t i = 0; i < disks.size(); ++i) console::print(menu_line(i + 1, disks[i]));

    std::string name;
    exit_if_cancelled([&] {
        name = disks[ask_position(disks.size())].name;
        console::print(text::cat("\nDisco selecionado: ", name, '\n'));
    });
    return name;
}

// Runs outside any handler up to the choice, so an error from the detection goes to the caller.
// Errors of the choice and of the flow are handled separately below.
void with_chosen_disk(const std::function<void(const std::string&)>& flow) {
    console::print("[1] Detectando todos os discos...");
    const std::vector<DiskInfo> disks = detect_all_disks();
    for (const DiskInfo& info : disks) {
        console::print(text::cat('\t', info.name, " (", info.disk_type, ") - ", info.model_or(kUnknownModel)));
    }

    std::string disk_name;
    // Ctrl-C at the question is already met by exit_if_cancelled(). This one covers the rest of
    // the selection, such as the printing of the menu.
    const auto no_choice = errors::attempt(either(exceptions::type(kNotFound), PyExc_KeyboardInterrupt),
                                           [&] { disk_name = select_disk_interactive(disks); });
    // Having no disk, or none chosen, is reported as a plain message and `flow` is not called.
    if (no_choice) return console::print("\n" + no_choice->text());

    const nb::tuple disk_errors =
        either(exceptions::type(kNotFound), exceptions::type(kDetectionError), exceptions::type(kConfigurationError));
    if (const auto error = errors::attempt(disk_errors, [&] { flow(disk_name); })) {
        console::fail("   Erro: " + error->text());
    }
}

// Labels are padded by hand to 15 columns, which a new line should keep.
void print_tuning(const Tuning& tuning) {
    console::print(text::cat("      scheduler:     ", tuning.scheduler));
    console::print(text::cat("      nomerges:      ", tuning.nomerges));
    console::print(text::cat("      nr_requests:   ", tuning.nr_requests));
    console::print(text::cat("      read_ahead_kb: ", tuning.read_ahead_kb));
}

}  // namespace kestro::disk
