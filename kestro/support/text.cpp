#include "support/text.hpp"

#include "support/errors.hpp"

namespace kestro::text {
namespace {

constexpr std::string_view kAsciiSpace = " \t\n\v\f\r\x1c\x1d\x1e\x1f";

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

std::string by_method(std::string_view text, const char* method) { return py::as_text(py::str(text).attr(method)()); }

std::string padding(std::string_view text, size_t width) {
    return std::string(width - std::min(width, length(text)), ' ');
}

// Where the code point after the first `count` begins.
size_t offset_of(std::string_view text, size_t count) {
    size_t offset = 0;
    for (; offset < text.size(); ++offset) {
        const bool begins_one = (static_cast<unsigned char>(text[offset]) & 0xc0) != 0x80;
        if (begins_one && count-- == 0) break;
    }
    return offset;
}

}  // namespace

bool has_control_character(std::string_view text) {
    unsigned char previous = 0;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || (previous == 0xc2 && c >= 0x80 && c < 0xa0)) return true;
        previous = c;
    }
    return false;
}

bool has_white_space(std::string_view text) { return join(words(text), "") != text; }

bool is_decimal(std::string_view text) { return !text.empty() && text.find_first_not_of("0123456789") == text.npos; }

std::string decode(std::string_view data) {
    return replace(replace(py::as_text(py::bytes(data).attr("decode")()), "\r\n", "\n"), "\r", "\n");
}

std::string strip(std::string_view text) {
    return is_ascii(text) ? strip(text, kAsciiSpace) : by_method(text, "strip");
}

std::string strip(std::string_view text, std::string_view characters) {
    const size_t first = text.find_first_not_of(characters);
    if (first == text.npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

std::string lower(std::string_view text) { return by_method(text, "lower"); }

std::string upper(std::string_view text) { return by_method(text, "upper"); }

std::string replace(std::string_view text, std::string_view old_piece, std::string_view new_piece) {
    return join(split(text, old_piece), new_piece);
}

size_t length(std::string_view text) { return is_ascii(text) ? text.size() : nb::len(py::str(text)); }

std::string pad_right(std::string_view text, size_t width) { return cat(text, padding(text, width)); }

std::string pad_left(std::string_view text, size_t width) { return cat(padding(text, width), text); }

std::string shortened(std::string_view text, size_t most) {
    const size_t count = length(text);
    if (count <= most) return std::string(text);
    if (most == 0) return {};
    const size_t start = (most - 1) / 2;
    return cat(text.substr(0, offset_of(text, start)), "…", text.substr(offset_of(text, count - (most - 1 - start))));
}

Strings split(std::string_view text, std::string_view separator) {
    Strings pieces;
    size_t end = 0;
    while (!separator.empty() && (end = text.find(separator)) != text.npos) {
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end + separator.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

Strings words(std::string_view text) {
    if (!is_ascii(text)) return nb::cast<Strings>(py::str(text).attr("split")());
    Strings result;
    size_t end = 0;
    for (size_t start = 0; (start = text.find_first_not_of(kAsciiSpace, end)) != text.npos;) {
        end = text.find_first_of(kAsciiSpace, start);
        result.emplace_back(text.substr(start, end - start));
    }
    return result;
}

Strings lines(std::string_view text) {
    Strings result = raw_lines(text);
    for (std::string& line : result) {
        if (!line.ends_with('\n')) continue;
        line.pop_back();
        if (line.ends_with('\r')) line.pop_back();
    }
    return result;
}

Strings raw_lines(std::string_view text) {
    Strings result;
    while (!text.empty()) {
        const size_t size = std::min(text.find('\n'), text.size() - 1) + 1;
        result.emplace_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return result;
}

std::optional<std::pair<std::string, std::string>> cut(std::string_view text, std::string_view separator) {
    const size_t at = text.find(separator);
    if (at == text.npos) return std::nullopt;
    return std::pair{std::string(text.substr(0, at)), std::string(text.substr(at + separator.size()))};
}

std::string join(const Strings& pieces, std::string_view separator) {
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i) result.append(i ? separator : "").append(pieces[i]);
    return result;
}

std::optional<long long> to_integer(std::string_view text) {
    return errors::or_nothing([&] { return py::as_integer(py::str(text)); });
}

std::string fixed(double number, int decimals) {
    return py::as_text(py::from("builtins", "format")(number, cat('.', decimals, 'f')));
}

}  // namespace kestro::text
