#pragma once

namespace kestro::shellkit {

// The values of `kestro.functions.CertIssuer`.
constexpr int kNoCertificate = 0;
constexpr int kLetsEncrypt = 1;
constexpr int kZeroSsl = 2;

}  // namespace kestro::shellkit
