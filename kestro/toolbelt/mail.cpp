// The organisations' mail accounts, and a test mail through one of them.
#include "exceptions/client.hpp"
#include "support/console.hpp"
#include "support/http.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"
#include "toolbelt/operations.hpp"
#include "toolbelt/smtp_session.hpp"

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

void send(const Server& server, const Mail& mail, nb::handle timeout) {
    const nb::object message = render(mail);
    const auto conversation = conversation_for(nb::cast<double>(py::from("builtins", "float")(timeout)));
    const nb::object smtp =
        py::call_blocking(session_type(conversation), nb::make_tuple(server.host, server.port, nb::none(), timeout));
    const py::Finally close([&] { smtp.attr("close")(); });
    const nb::dict verified;
    verified["context"] = py::from("ssl", "create_default_context")();
    py::call_blocking(smtp.attr("starttls"), nb::make_tuple(), verified);
    smtp.attr("sock").attr("settimeout")(wait_of(*conversation));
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
