#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestro::dirlogin {

// The client decodes each element of a directory's answers into Python objects a few hundred bytes large, so what
// a login holds grows with the elements it is sent far more than with the bytes. This follows the answers as they
// arrive, element by element as the client will decode them, and tells when they pass what a login may hold.
class AnswerLimit {
public:
    // The reason the answers so far are more than a login takes, or empty while they are not.
    std::string_view take(std::string_view bytes);

    // How the client reads the elements inside one: which tags it decodes as holding further elements.
    enum class Reading : unsigned char { message, controls, plain };

private:
    struct Level {
        std::size_t end;
        Reading reading;
    };

    std::string_view header_done();
    void close_ended();

    std::size_t offset_ = 0;
    std::size_t elements_ = 0;
    // Of the element whose header is being read: its tag, the length bytes still to come and the length so far.
    bool in_header_ = false;
    unsigned char tag_ = 0;
    int length_bytes_ = -1;
    std::size_t length_ = 0;
    // Of a value that holds no further elements.
    std::size_t skip_ = 0;
    // The elements being read that hold further elements, the outermost first.
    std::vector<Level> open_;
    // Once the answers are more than a login takes, they stay so.
    std::string_view refused_;
};

}  // namespace kestro::dirlogin
