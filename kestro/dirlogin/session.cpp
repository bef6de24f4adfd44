#include "dirlogin/session.hpp"

#include <sys/socket.h>

#include <memory>

#include "dirlogin/answer_limit.hpp"
#include "support/errors.hpp"
#include "support/settings.hpp"

namespace kestro::dirlogin {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kPort = 389;
// Of connecting, and of silence afterwards: the client keeps the limit on its socket, and a directory that took
// the connection and never answers would otherwise hold the login for ever.
constexpr double kTimeoutSeconds = 10;
// A directory that answers a byte at a time keeps each wait short, so the whole login has a limit too: as long as
// connecting, StartTLS, the bind and the search may take together.
constexpr double kLoginSeconds = 4 * kTimeoutSeconds;

// The client reads its answers through the socket's `recv` alone. This gives the socket a `recv` whose wait ends
// at `end` too, with the error that the socket gives for a wait that ends, which the client reports as it does that,
// and which fails once the login has received more than it may hold.
void keep_to(nb::handle socket, Clock::time_point end, const std::shared_ptr<AnswerLimit>& limit) {
    const nb::object base = nb::borrow(socket.type());
    const nb::dict members;
    members["__slots__"] = nb::tuple();
    members["recv"] = nb::cpp_function(
        [base, end, limit](nb::handle self, const nb::args& args) {
            const double left = Seconds(end - Clock::now()).count();
            if (left <= 0) errors::raise(py::from("socket", "timeout"), "timed out");
            self.attr("settimeout")(std::min(kTimeoutSeconds, left));
            nb::list forwarded;
            forwarded.append(self);
            for (const nb::handle argument : args) forwarded.append(argument);
            const nb::bytes data = nb::borrow<nb::bytes>(py::call_blocking(base.attr("recv"), nb::tuple(forwarded)));
            const std::string_view refused = limit->take({data.c_str(), data.size()});
            if (!refused.empty()) errors::raise(PyExc_OSError, refused);
            return data;
        },
        nb::is_method());
    socket.attr("__class__") = py::from("builtins", "type")(base.attr("__name__"), nb::make_tuple(base), members);
}

}  // namespace

Session::Session(nb::object client)
    : client_(std::move(client)),
      end_(Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(kLoginSeconds))) {
    server_ = client_.attr("Server")(settings::require("LDAP_HOST"), "port"_a = kPort, "use_ssl"_a = false,
                                     "tls"_a = checking_tls(), "connect_timeout"_a = kTimeoutSeconds);
}

nb::object Session::checking_tls() const {
    const std::string authorities = settings::get("LDAP_CA_FILE");
    const nb::object tls =
        py::from("ldap3", "Tls")("validate"_a = py::from("ssl", "CERT_REQUIRED"),
                                 "ca_certs_file"_a = authorities.empty() ? nb::none() : py::str(authorities));
    // When making the connection fails, ldap3 hands back nothing to close and mostly leaves the socket open.
    // This is the one place where it shows the socket beforehand, and so where the plain socket, and then the
    // encrypted one, get the login's limit.
    const auto limit = std::make_shared<AnswerLimit>();
    tls.attr("start_tls") = nb::cpp_function([sockets = sockets_, end = end_, limit](nb::handle connection) {
        const nb::object plain = connection.attr("socket");
        sockets.attr("append")(plain.attr("dup")());
        keep_to(plain, end, limit);
        nb::object started = py::call_blocking(py::from("ldap3", "Tls").attr("start_tls"),
                                               nb::make_tuple(connection.attr("server").attr("tls"), connection));
        if (!connection.attr("socket").is(plain)) keep_to(connection.attr("socket"), end, limit);
        return started;
    });
    return tls;
}

void Session::bind(const std::string& user, const std::string& password) {
    nb::dict keywords;
    keywords["user"] = user;
    keywords["password"] = password;
    keywords["auto_bind"] = client_.attr("AUTO_BIND_TLS_BEFORE_BIND");
    keywords["read_only"] = true;
    connection_ = py::call_blocking(client_.attr("Connection"), nb::make_tuple(server_), keywords);
    // ldap3 would follow a referral with the password, and without checking that server's certificate.
    connection_.attr("auto_referrals") = false;
}

Strings Session::common_names(const std::string& base, const std::string& filter) const {
    nb::dict keywords;
    keywords["search_base"] = base;
    keywords["search_filter"] = filter;
    keywords["attributes"] = Strings{"cn"};
    py::call_blocking(connection_.attr("search"), nb::make_tuple(), keywords);

    Strings names;
    for (const nb::handle entry : connection_.attr("entries")) {
        const nb::object value = entry.attr("cn").attr("value");
        names.push_back(py::as_text(nb::isinstance<nb::list>(value) ? nb::object(value[0]) : value));
    }
    return names;
}

void Session::close() const {
    if (connection_) (void)errors::attempt([&] { py::call_blocking(connection_.attr("unbind"), nb::make_tuple()); });
    for (const nb::handle socket : sockets_) {
        (void)errors::attempt(PyExc_OSError, [&] { socket.attr("shutdown")(static_cast<int>(SHUT_RDWR)); });
        socket.attr("close")();
    }
}

}  // namespace kestro::dirlogin
