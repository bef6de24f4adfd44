#include "checkers/checkers.hpp"
#include "support/errors.hpp"
#include "support/machine.hpp"
#include "support/text.hpp"

namespace kestro::checkers {
namespace {

constexpr size_t kLongestHost = 253;
constexpr size_t kLongestLabel = 63;
constexpr unsigned kLargestPort = 65535;

// The stripped text when it has a dot and no blank, else the empty text.
std::string dotted_word(nb::handle value, std::string_view message_for_no_text) {
    std::string word;
    reads([&] { word = text::strip(py::as_text(value)); }, message_for_no_text);
    return text::contains(word, ".") && !text::contains(word, " ") ? word : "";
}

bool reads_as(const char* ipaddress_function, const std::string& word) {
    return reads([&] {
        // Newer interpreters take a zone index, which may hold any character.
        if (text::contains(word, "%")) errors::raise(PyExc_ValueError, "A zone index is not allowed: " + word);
        py::from("ipaddress", ipaddress_function)(word);
    });
}

bool is_port(std::string_view digits) {
    return text::is_decimal(digits) && digits.size() <= 5 && std::stoul(std::string(digits)) <= kLargestPort;
}

// Letters and digits of ASCII alone: nginx compares the name with what a browser sends, which is never anything else.
bool is_label(std::string_view label) {
    constexpr std::string_view kAllowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    return !label.empty() && label.size() <= kLongestLabel && label.find_first_not_of(kAllowed) == label.npos;
}

// A domain may come from a peer, and goes into nginx files, file names, the certificate program's list of names
// and the dialogs' rows: only a host name and a port pass.
bool is_harmless(std::string_view name) {
    if (const size_t colon = name.rfind(':'); colon != name.npos && is_port(name.substr(colon + 1))) {
        name = name.substr(0, colon);
    }
    if (name.empty() || name.size() > kLongestHost || name.starts_with('-')) return false;
    const Strings labels = text::split(name, ".");
    return std::all_of(labels.begin(), labels.end(), [](const std::string& label) { return is_label(label); });
}

}  // namespace

std::string validate_ip(nb::handle value) {
    const std::string address = dotted_word(value, "IP must be a valid IP address");
    return !address.empty() && reads_as("ip_address", address) ? "http://" + address : "";
}

std::string validate_network(nb::handle value) {
    const std::string network = dotted_word(value, "Must be a valid network, ex: 10.70.0.0/16");
    return text::contains(network, "/") && reads_as("ip_network", network) ? network : "";
}

std::string validate_domain(nb::handle value) {
    std::string domain = dotted_word(value, "Domain must be a valid domain! ex: 'example.com', 'http://example.com'");
    if (domain.empty()) return "";
    if (!domain.starts_with("http://") && !domain.starts_with("https://")) domain.insert(0, "https://");
    return is_harmless(std::string_view(domain).substr(domain.find("//") + 2)) ? domain : "";
}

bool validate_ip_in_machine_interfaces(nb::handle value) { return py::contains(nb::cast(machine::addresses()), value); }

}  // namespace kestro::checkers
