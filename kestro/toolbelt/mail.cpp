// The organisations' mail accounts, and a test mail through one of them.
#include <chrono>

#include "exceptions/client.hpp"
#include "support/console.hpp"
#include "support/http.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

struct Server {
    std::string host;
    long long port;
    std::string user;
    std::string password;
};

struct Mail {
    std::string sender_address;
    std::string sender_name;
    std::string recipient;
    std::string body;
};

nb::list fetch_accounts(const std::string& address) {
    const std::string token = py::as_text(py::from(kModule, "MAILSERVER_API_TOKEN"));
    if (token.empty()) errors::raise(PyExc_RuntimeError, settings::missing_text("MAILSERVER_API_TOKEN"));
    const http::Options options{.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}},
                                .timeout = 10,
                                .environment_proxies = false};
    return py::as_list(http::get(text::cat("http://", address, ":5000/mail"), options).json());
}

std::string text_or_empty(nb::handle field) { return field.is_none() ? "" : py::text(field); }

std::string from_header(const Mail& mail) {
    if (mail.sender_name.empty()) return mail.sender_address;
    const bool has_accents = text::length(mail.sender_name) != mail.sender_name.size();
    if (!has_accents) return text::cat(mail.sender_name, " <", mail.sender_address, ">");
    // Left to itself the library would encode the address along with the name, and no server could read it.
    return py::as_text(py::from("email.utils", "formataddr")(nb::make_tuple(mail.sender_name, mail.sender_address)));
}

nb::object render(const Mail& mail) {
    const nb::object message = py::from("email.mime.text", "MIMEText")(mail.body);
    message["Subject"] = "Teste SMTP";
    message["From"] = from_header(mail);
    message["To"] = mail.recipient;
    return message.attr("as_string")();
}

// A reply that grows past this is taken for one that never ends.
constexpr size_t kReplyLimit = size_t{1} << 20;
constexpr size_t kReadSize = 8192;
constexpr int kWaitsInAll = 3;

[[noreturn]] void time_out(std::string_view reason) { errors::raise(py::from("socket", "timeout"), reason); }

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

void send(const Server& server, const Mail& mail, nb::handle timeout) {
    const nb::object message = render(mail);
    const auto conversation = std::make_shared<Conversation>(nb::cast<double>(py::from("builtins", "float")(timeout)));
    const nb::object smtp =
        py::call_blocking(session_type(conversation), nb::make_tuple(server.host, server.port, nb::none(), timeout));
    const py::Finally close([&] { smtp.attr("close")(); });
    const nb::dict verified;
    verified["context"] = py::from("ssl", "create_default_context")();
    py::call_blocking(smtp.attr("starttls"), nb::make_tuple(), verified);
    smtp.attr("sock").attr("settimeout")(conversation->wait());
    py::call_blocking(smtp.attr("login"), nb::make_tuple(server.user, server.password));
    py::call_blocking(smtp.attr("sendmail"), nb::make_tuple(mail.sender_address, mail.recipient, message));
    py::call_blocking(smtp.attr("quit"), nb::make_tuple());
}

// While it waits for a reply, the library turns a time-out into "connection closed".
bool is_timeout(const errors::Error& error) {
    const nb::object timeout = py::from("socket", "timeout");
    return error.is(timeout) || py::is_instance(error.value().attr("__context__"), timeout);
}

std::string base64(std::string_view data) { return py::as_bytes(py::from("base64", "b64encode")(py::bytes(data))); }

std::string without(std::string text, const Strings& secrets) {
    for (const std::string& secret : secrets) text = text::replace(text, secret, "********");
    return text;
}

// A server may quote the login it refuses, and an encoding error quotes a character of it. The error shows the
// server's answer as Python shows bytes, where a backslash, a tab or a quote of the password is written otherwise:
// so the secrets go from its arguments before it becomes text.
std::string describe(const errors::Error& error, const std::string& user, const std::string& password) {
    if (error.is(PyExc_UnicodeEncodeError)) return "o login e os endereços só podem ter caracteres ASCII";
    const Strings secrets{base64(text::cat('\0', user, '\0', password)), base64(password), password};
    nb::list arguments;
    for (const nb::handle argument : error.value().attr("args")) {
        if (nb::isinstance<nb::bytes>(argument)) {
            arguments.append(py::bytes(without(py::as_bytes(argument), secrets)));
        } else if (nb::isinstance<nb::str>(argument)) {
            arguments.append(py::str(without(py::as_text(argument), secrets)));
        } else {
            arguments.append(argument);
        }
    }
    error.value().attr("args") = nb::tuple(arguments);
    return without(error.text(), secrets);
}

}  // namespace

nb::list get_mail_settings(nb::handle origin_address, nb::handle recipient) {
    nb::list accounts;
    const auto error = errors::attempt([&] {
        accounts = fetch_accounts(py::as_text(origin_address));
        for (const nb::handle account : accounts) {
            if (!nb::isinstance<nb::dict>(account)) errors::raise(PyExc_TypeError, "a mail account is not an object");
            for (const char* unused : {"id", "poster"}) account.attr("pop")(unused, nb::none());
            account["origin_address"] = origin_address;
            account["to_addr"] = recipient;
        }
    });
    if (!error) return accounts;
    log::info(error->text());
    exceptions::raise("MailSettingsError");
}

std::string check_smtp(nb::handle origin_address, nb::handle organization, nb::handle provider, nb::handle port,
                       nb::handle sender_address, nb::handle sender_name, nb::handle user, nb::handle password,
                       nb::handle recipient, nb::handle timeout) {
    Mail mail;
    const auto error = errors::attempt([&] {
        mail = {.sender_address = text_or_empty(py::truthy(sender_address) ? sender_address : user),
                .sender_name = text_or_empty(sender_name),
                .recipient = recipient.is_none() ? settings::require("SUPPORT_EMAIL") : py::text(recipient),
                .body = text::cat("Teste de SMTP da ", py::text(organization), " - Server ", py::text(origin_address))};
        send({py::as_text(provider), py::as_integer(port), text_or_empty(user), text_or_empty(password)}, mail,
             timeout);
    });
    if (!error) return "Email enviado com sucesso! Verifique a caixa " + mail.recipient;
    if (is_timeout(*error)) return "Tempo limite de conexão excedido.";
    return "Erro ao enviar email - " + describe(*error, text_or_empty(user), text_or_empty(password));
}

}  // namespace kestro::toolbelt::operations
