// Texts are UTF-8. White space, case and length go by code point, as in Python.
#pragma once

#include "support/python.hpp"

namespace kestro::text {

// Joins texts, characters and whole numbers.
template <typename... Pieces>
std::string cat(const Pieces&... pieces) {
    std::string result;
    const auto append = [&]<typename Piece>(const Piece& piece) {
        if constexpr (std::is_integral_v<Piece> && !std::is_same_v<Piece, char>) {
            result += std::to_string(piece);
        } else {
            result += piece;
        }
    };
    (append(pieces), ...);
    return result;
}

inline bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != text.npos; }
inline bool contains_any(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != text.npos;
}
inline bool is_one_of(std::string_view text, const Strings& choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}
bool has_control_character(std::string_view text);
bool has_white_space(std::string_view text);
// Not empty, and nothing but 0 to 9.
bool is_decimal(std::string_view text);

// Bytes as Python's text mode reads them: every line end becomes "\n", and what is not UTF-8 raises.
std::string decode(std::string_view data);

std::string strip(std::string_view text);
// Removes the given ASCII characters from both ends.
std::string strip(std::string_view text, std::string_view characters);
std::string lower(std::string_view text);
std::string upper(std::string_view text);
std::string replace(std::string_view text, std::string_view old_piece, std::string_view new_piece);

size_t length(std::string_view text);
std::string pad_right(std::string_view text, size_t width);
std::string pad_left(std::string_view text, size_t width);
// At most `most` code points: a longer text keeps its start and its end, around "…".
std::string shortened(std::string_view text, size_t most);

Strings split(std::string_view text, std::string_view separator);
// Splits at runs of white space.
Strings words(std::string_view text);
// The lines without their "\n" or "\r\n".
Strings lines(std::string_view text);
// The lines with their ends: joined again, they are the same bytes.
Strings raw_lines(std::string_view text);
// The pieces before and after the first `separator`; nothing when there is none.
std::optional<std::pair<std::string, std::string>> cut(std::string_view text, std::string_view separator);
std::string join(const Strings& pieces, std::string_view separator);

// What `int` reads, or nothing, also when the number is too large.
std::optional<long long> to_integer(std::string_view text);
std::string fixed(double number, int decimals);

}  // namespace kestro::text
