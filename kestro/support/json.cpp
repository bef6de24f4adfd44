#include "support/json.hpp"

namespace kestro::json {

// Each of these outside a string begins a value or a member, or stands between two.
std::size_t values_in(std::string_view text) {
    std::size_t values = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char next = text[at];
        if (in_string) {
            if (next == '\\') ++at;
            in_string = next != '"';
        } else if (next == '"') {
            in_string = true;
        } else if (next == '[' || next == '{' || next == ',' || next == ':') {
            ++values;
        }
    }
    return values;
}

}  // namespace kestro::json
