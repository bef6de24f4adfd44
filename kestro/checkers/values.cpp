#include "checkers/checkers.hpp"
#include "functions/client.hpp"
#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::checkers {
namespace {

constexpr int kLargestMtu = 1500;

nb::object to_int(nb::handle value) { return py::from("builtins", "int")(value); }

}  // namespace

bool reads(const std::function<void()>& reading, std::string_view message) {
    const auto error = errors::attempt(reading);
    if (!error) return true;
    if (!message.empty()) functions::print_logging(message);
    functions::print_logging(error->text());
    return false;
}

std::string stripped(nb::handle value) {
    std::string result;
    reads([&] { result = text::strip(py::as_text(value)); });
    return result;
}

// The environment files hold the name as it stands, and docker compose would expand a "$" in it.
std::string validate_isp_name(nb::handle value) {
    const std::string name = stripped(value);
    return text::contains(name, "$") ? "" : name;
}

// The name goes between double quotes in an nginx file.
std::string validate_organization(nb::handle value) {
    const std::string name = stripped(value);
    return text::has_control_character(name) || text::contains_any(name, "\"\\$") ? "" : name;
}

std::string validate_pin(nb::handle value) {
    const std::string pin = stripped(value);
    return py::truthy(py::str(pin).attr("isdigit")()) && text::length(pin) == 4 ? pin : "";
}

nb::object validate_uuid(nb::handle value) {
    return reads([&] { to_int(value); }, "UUID must be an integer") ? nb::borrow(value) : py::str("");
}

nb::object validate_pass_key(nb::handle value) {
    nb::object key = py::str("");
    reads([&] { key = py::from("base64", "urlsafe_b64decode")(value); });
    return key;
}

std::string validate_color(nb::handle value) {
    std::string digits;
    const bool is_number = reads([&] {
        digits = text::strip(text::replace(py::as_text(value), "#", ""));
        py::from("builtins", "int")(digits, 16);
    });
    // The reading alone would let a sign, "0x" or an underscore through.
    const bool plain = digits.find_first_not_of("0123456789abcdefABCDEF") == digits.npos;
    return is_number && plain && digits.size() == 6 ? digits : "";
}

int validate_mtu(nb::handle value) {
    nb::object number;
    if (!reads([&] { number = to_int(value); })) return 0;
    return number < nb::int_(0) || number > nb::int_(kLargestMtu) ? 0 : nb::cast<int>(number);
}

bool validate_ssl(nb::handle value) { return text::lower(stripped(value)) == "true"; }

bool validate_number_of_organizations_and_domains(nb::handle value) {
    return py::truthy(value.attr("isdigit")()) && to_int(value) > nb::int_(0);
}

}  // namespace kestro::checkers
