#include "stack/env_text.hpp"

#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::stack {

using text::cat;

Values parse_env(std::string_view content) {
    Values values;
    for (const std::string& line : text::lines(content)) {
        if (const auto pair = text::cut(line, "=")) values.entry(pair->first) = text::strip(pair->second);
    }
    return values;
}

std::string env_value(std::string_view content, std::string_view key) {
    const std::string prefix = cat(key, '=');
    for (const std::string& line : text::lines(content)) {
        if (line.starts_with(prefix)) return text::strip(line.substr(prefix.size()));
    }
    return "";
}

void require_single_lines(const Values& values) {
    for (const auto& [key, value] : values) {
        if (text::contains_any(key + value, "\r\n")) {
            errors::raise(PyExc_ValueError, cat("The value of ", py::repr(py::str(key)), " holds a line break"));
        }
    }
}

std::string with_values(std::string_view content, const Values& values) {
    require_single_lines(values);
    std::string result;
    for (const std::string& line : text::raw_lines(content)) {
        const auto pair = text::cut(line, "=");
        const std::string* value = pair ? values.find(pair->first) : nullptr;
        result += value ? cat(pair->first, '=', *value, '\n') : line;
    }
    return result;
}

Identity identity_of(const Values& values) {
    return {values.get("UUID"), values.get("HOSTNAME"), values.get("PROJECT_NAME"), values.get("IP_ORIGIN"),
            values.get("SERVER_HOST")};
}

bool is_secret_key(std::string_view key) {
    return key.ends_with("_PASSWORD") || key.ends_with("_TOKEN") || key.ends_with("_KEY");
}

std::string with_secrets_masked(std::string_view content) {
    std::string result;
    for (const std::string& line : text::lines(content)) {
        const auto pair = text::cut(line, "=");
        result += pair && is_secret_key(text::strip(pair->first)) ? cat(pair->first, '=', kMask, '\n') : line + '\n';
    }
    return result;
}

std::string without_scheme(std::string_view address) {
    return text::replace(text::replace(address, "https://", ""), "http://", "");
}

}  // namespace kestro::stack
