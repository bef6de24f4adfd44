#include "dirlogin/login.hpp"

#include "dirlogin/session.hpp"
#include "exceptions/client.hpp"
#include "functions/client.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::dirlogin {
namespace {

// An attribute value in a distinguished name (RFC 4514). ldap3's own function gets NUL and a lone blank wrong.
std::string escape_for_name(std::string_view value) {
    std::string escaped;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool special_here = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
        if (special_here || text::contains_any("\"+,;<>\\", value.substr(i, 1))) escaped += '\\';
        escaped += c == '\0' ? std::string_view("\\00") : value.substr(i, 1);
    }
    return escaped;
}

std::string escape_for_filter(std::string_view value) {
    return py::as_text(py::from("ldap3.utils.conv", "escape_filter_chars")(value));
}

std::string group_unit(const nb::object& product) {
    if (product.is_none()) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const nb::object unit = functions::get_product_from_machine();
            if (py::truthy(unit)) return py::text(unit);
        }
    } else if (py::contains(functions::products(), product)) {
        return py::text(functions::products()[product]);
    }
    exceptions::raise("InvalidProductException");
}

nb::object refusal() { return exceptions::type("InvalidCredentialsException")("Invalid Credentials"); }

Strings groups_of(const nb::object& client, nb::handle auth) {
    Session session(client);
    const std::string base = settings::require("LDAP_BASE_DN");
    const std::string user = py::as_text(auth.attr("username"));
    const std::string password = py::as_text(auth.attr("password"));
    const std::string unit = group_unit(auth.attr("product"));
    // A directory may take a bind without a password for an anonymous one, and let it succeed.
    if (password.empty()) errors::raise(refusal());

    session.bind(text::cat("uid=", escape_for_name(user), ",ou=People,", base), password);
    return session.common_names(text::cat("ou=", unit, ",ou=kestro,ou=group,", base),
                                text::cat("(memberUid=", escape_for_filter(user), ')'));
}

}  // namespace

Strings authenticate(nb::handle self, nb::handle auth) {
    Strings groups;
    const auto error = errors::attempt([&] { groups = groups_of(self.attr("ldap3"), auth); });
    if (!error) return groups;
    if (!error->is(self.attr("ldap3").attr("core").attr("exceptions").attr("LDAPBindError"))) error->rethrow();
    const nb::object refused = refusal();
    refused.attr("__context__") = error->value();
    errors::raise(refused);
}

}  // namespace kestro::dirlogin
