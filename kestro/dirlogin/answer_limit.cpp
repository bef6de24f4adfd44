#include "dirlogin/answer_limit.hpp"

#include <algorithm>
#include <iterator>

namespace kestro::dirlogin {
namespace {

using Reading = AnswerLimit::Reading;

// Of all that the directory sends in one login. The client holds up to some 400 bytes for each element it has
// decoded, so a login holds some 20 MiB at most: a user's groups take nine elements each, and the description of
// the server that the client reads after the bind (its schema) some hundreds, or a few thousand.
constexpr std::size_t kBytes = std::size_t{16} << 20;
constexpr std::size_t kElements = 50'000;
constexpr std::string_view kTooLarge = "the directory's answer is larger than the limit of 16 MiB";
constexpr std::string_view kTooMany = "the directory's answer is larger than the limit of 50,000 elements";
// The client would decode an element that runs past the one holding it twice over, once inside it and once after
// it, and so a few hundred bytes into more elements than memory holds. A directory sends none such, nor lengths
// of unknown or of more than four bytes, nor integers beyond what a message number or a result takes.
constexpr std::string_view kMalformed = "the directory's answer is not well-formed LDAP";
constexpr std::size_t kIntegerBytes = 8;

struct Inner {
    bool nested;
    Reading reading;
};

// How the client decodes an element of tag `tag` that it finds inside one it reads as `outer`. The tag is one
// byte to it: the class in the two high bits and the number in the five low ones; the constructed bit counts for
// nothing.
Inner inner(unsigned char tag, Reading outer) {
    const unsigned number = tag & 0x1fU;
    // The protocol's answers: a bind's, an extended and an intermediate one read what they hold their own way, in
    // which nothing holds further elements, and the others as the message does.
    constexpr unsigned kOwnReading[] = {1, 24, 25};
    constexpr unsigned kAnswers[] = {4, 5, 7, 9, 11, 13, 15, 19};
    const auto among = [number](const auto& numbers) {
        return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
    };
    switch (tag >> 6U) {
        case 0:  // universal: a sequence and a set hold further elements
            return {number == 16 || number == 17, outer};
        case 1:  // application
            if (among(kOwnReading)) return {true, Reading::plain};
            return {among(kAnswers), outer};
        default:  // context-specific and private: the controls and the referrals of a message
            if (outer == Reading::message && number == 0) return {true, Reading::controls};
            const bool nested =
                (outer == Reading::message && number == 3) || (outer == Reading::controls && number == 0);
            return {nested, Reading::plain};
    }
}

bool is_integer(unsigned char tag) {
    const unsigned number = tag & 0x1fU;
    return tag >> 6U == 0 && (number == 2 || number == 10);
}

}  // namespace

std::string_view AnswerLimit::take(std::string_view bytes) {
    if (!refused_.empty()) return refused_;
    if (bytes.size() > kBytes - std::min(kBytes, offset_)) return refused_ = kTooLarge;
    for (std::size_t i = 0; i < bytes.size() && refused_.empty();) {
        if (skip_ > 0) {
            const std::size_t skipped = std::min(skip_, bytes.size() - i);
            skip_ -= skipped;
            i += skipped;
            offset_ += skipped;
            close_ended();
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[i++]);
        ++offset_;
        if (!in_header_) {
            in_header_ = true;
            tag_ = byte;
            length_bytes_ = -1;
            length_ = 0;
        } else if (length_bytes_ >= 0) {
            length_ = length_ << 8U | byte;
            if (--length_bytes_ == 0) refused_ = header_done();
        } else if (byte >= 0x80) {
            length_bytes_ = byte - 0x80;
            if (length_bytes_ == 0 || length_bytes_ > 4) refused_ = kMalformed;
        } else {
            length_ = byte;
            refused_ = header_done();
        }
    }
    return refused_;
}

std::string_view AnswerLimit::header_done() {
    in_header_ = false;
    if (++elements_ > kElements) return kTooMany;
    const std::size_t end = offset_ + length_;
    if (!open_.empty() && end > open_.back().end) return kMalformed;
    const Inner found = open_.empty() ? Inner{true, Reading::message} : inner(tag_, open_.back().reading);
    if (found.nested) {
        open_.push_back({end, found.reading});
    } else {
        if (is_integer(tag_) && length_ > kIntegerBytes) return kMalformed;
        skip_ = length_;
    }
    close_ended();
    return {};
}

void AnswerLimit::close_ended() {
    while (!open_.empty() && open_.back().end == offset_) open_.pop_back();
}

}  // namespace kestro::dirlogin
