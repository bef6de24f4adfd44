// What the operator starts.
#pragma once

#include "outpost/proxy.hpp"
#include "stack/screens.hpp"

namespace kestro::outpost {

struct Installation {
    stack::Identity node;
    std::string secret_key;
    nb::object docker_mtu = nb::none();  // the default, unless it is true
    Sites sites;
    Issuer issuer;
};

// wizard.cpp
void install();
void reinstall();
void gate_up();
// Cancel ends the run in these two.
stack::Identity confirm_or_edit_info(const Dialog& dialog, nb::handle info);
Issuer select_cert_issuer(const Dialog& dialog);

// lifecycle.cpp
bool is_vinto_installed();
// False when a certificate was not issued.
[[nodiscard]] bool finalize_setup(const Installation& installation);
void upgrade(const std::string& tag);
void backup_config_files();
void uninstall();
Strings image_repositories();
nb::object get_vinto_edge_updates();

}  // namespace kestro::outpost
