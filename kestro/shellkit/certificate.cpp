/*
 * Requests a certificate for one domain by running certbot, or the ZeroSSL script with the same
 * arguments and a key, and returns whether that command succeeded.
 */
#include "shellkit/issuers.hpp"
#include "shellkit/shellkit.hpp"
#include "support/errors.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::shellkit {

bool generate_ssl(const std::string& domain, int cert_issuer) {
    // `kNoCertificate` is refused too, so callers that want none must not call this. Past this
    // test, whatever isn't ZeroSSL is Let's Encrypt.
    if (cert_issuer != kLetsEncrypt && cert_issuer != kZeroSsl) {
        errors::raise(PyExc_ValueError, text::cat("Not a certificate issuer: ", cert_issuer));
    }
    const char* program = cert_issuer == kZeroSsl ? "/usr/local/etc/kestro/zerossl-bot.sh" : "certbot";
    Strings request{program,
                    "certonly",
                    "--nginx",
                    "-n",
                    "--agree-tos",
                    "-m",
                    settings::require("CERT_EMAIL"),
                    "--force-renewal",
                    "-d",
                    process::operand(domain)};
    if (cert_issuer == kZeroSsl) {
        // The script takes its key in no other way.
        request.insert(request.end(), {"--zerossl-api-key", settings::require("ZEROSSL_API_KEY")});
    }
    return process::run(request).ok();
}

}  // namespace kestro::shellkit
