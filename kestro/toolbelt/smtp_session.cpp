#include "toolbelt/smtp_session.hpp"

#include <chrono>

#include "support/errors.hpp"

namespace kestro::toolbelt {
namespace {

// A reply that grows past this is taken for one that never ends.
constexpr size_t kReplyLimit = size_t{1} << 20;
constexpr size_t kReadSize = 8192;
constexpr int kWaitsInAll = 3;

[[noreturn]] void time_out(std::string_view reason) { errors::raise(py::from("socket", "timeout"), reason); }

}  // namespace

// The limits of one conversation: each wait for the server ends after the time-out, and the whole conversation
// after three of them. The library applies its socket's time-out to each wait alone, so every read sets it anew.
class Conversation {
public:
    // In seconds of a clock that no one sets, kept as a number: a time-out may be too large for the clock's type.
    explicit Conversation(double timeout) : timeout_(timeout), end_(now() + kWaitsInAll * timeout) {}

    // Seconds that the next wait may take.
    double wait() const {
        const double left = end_ - now();
        if (left <= 0) time_out("timed out");
        return std::min(timeout_, left);
    }

    void start_reply() { replied_ = 0; }
    void count(size_t bytes) { replied_ += bytes; }
    bool reply_is_too_long(size_t buffered) const { return replied_ + buffered >= kReplyLimit; }

private:
    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    double timeout_;
    double end_;
    size_t replied_ = 0;
};

namespace {

// The library's reader of replies, for one socket: it reads lines, and keeps what came after them.
class Replies {
public:
    Replies(std::shared_ptr<Conversation> conversation, nb::object socket)
        : conversation_(std::move(conversation)), socket_(std::move(socket)) {}

    nb::object readline(long long size) {
        for (;;) {
            if (const auto end = line_end(size)) return take(*end);
            if (conversation_->reply_is_too_long(buffered_.size())) time_out("the reply is longer than 1 MiB");
            socket_.attr("settimeout")(conversation_->wait());
            const std::string data = py::as_bytes(py::call_blocking(socket_.attr("recv"), nb::make_tuple(kReadSize)));
            if (data.empty()) return take(buffered_.size());
            buffered_ += data;
            // So that what the library writes next has no more time than is left either.
            (void)errors::attempt(py::from("socket", "timeout"),
                                  [&] { socket_.attr("settimeout")(conversation_->wait()); });
        }
    }

private:
    std::optional<size_t> line_end(long long size) const {
        const size_t newline = buffered_.find('\n');
        const size_t limit = size < 0 ? std::string::npos : static_cast<size_t>(size);
        if (newline != std::string::npos && newline < limit) return newline + 1;
        if (buffered_.size() >= limit) return limit;
        return std::nullopt;
    }

    nb::object take(size_t length) {
        const nb::object line = py::bytes(std::string_view(buffered_).substr(0, length));
        buffered_.erase(0, length);
        conversation_->count(length);
        return line;
    }

    std::shared_ptr<Conversation> conversation_;
    nb::object socket_;
    std::string buffered_;
};

nb::object replies_of(const std::shared_ptr<Conversation>& conversation, nb::object socket) {
    auto replies = std::make_shared<Replies>(conversation, std::move(socket));
    return py::from("types", "SimpleNamespace")(
        "readline"_a = nb::cpp_function([replies](long long size) { return replies->readline(size); }, "size"_a = -1),
        "close"_a = nb::cpp_function([] {}));
}

// The library's session, whose every reply is read under the conversation's limits. Each reply begins with a new
// reader where the library has none, as after STARTTLS, when it drops what the plain connection still held.
}  // namespace

std::shared_ptr<Conversation> conversation_for(double timeout) { return std::make_shared<Conversation>(timeout); }

double wait_of(const Conversation& conversation) { return conversation.wait(); }

nb::object session_type(const std::shared_ptr<Conversation>& conversation) {
    const nb::object base = py::from("smtplib", "SMTP");
    const nb::dict members;
    members["getreply"] = nb::cpp_function(
        [conversation, base](nb::handle smtp) {
            if (smtp.attr("file").is_none()) smtp.attr("file") = replies_of(conversation, smtp.attr("sock"));
            conversation->start_reply();
            return base.attr("getreply")(smtp);
        },
        nb::is_method());
    return py::from("builtins", "type")("Session", nb::make_tuple(base), members);
}

}  // namespace kestro::toolbelt
