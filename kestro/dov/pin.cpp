// The PIN with which an edge fetches the origin's secret key.
#include "dov/flows.hpp"
#include "dov/paths.hpp"
#include "stack/screens.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

std::string random_pin() {
    constexpr int kPins = 10000;
    return std::to_string(kPins + py::as_integer(py::from("secrets", "randbelow")(kPins))).substr(1);
}

}  // namespace

void share() {
    if (!files::exists(kOrigin.directory)) {
        console::fail("Não foi encontrado uma instalação do DER-Irevoz nesta máquina");
    }
    stack::require_root();
    Dialog::require_terminal();
    const std::string pin = random_pin();
    create_pin_file(pin);
    stack::open_dialog("VINTO Share").message(text::cat("PIN: ", pin, "\n\nDigite este PIN no Edge."));
}

void create_pin_file(const std::string& pin) { files::write(kPinFile, pin, files::kSecret); }

std::string read_pin() { return text::strip(files::read_if_exists(kPinFile).value_or("")); }

}  // namespace kestro::dov
