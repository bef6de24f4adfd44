// The screens that both installers show.
#pragma once

#include "stack/layout.hpp"
#include "support/dialog.hpp"

namespace kestro::stack {

// A flow's dialog object: `title` on every box and in the background. `masks_passwords` shows a star for each
// character typed into a password box, where dialog would show nothing.
Dialog open_dialog(const std::string& title, bool masks_passwords = true);
Dialog open_reinstall_dialog();
// Ends the run, after telling the operator, when we are not root.
void require_root();
void show_cancelled(const Dialog& dialog);
// A domain as a box shows it: a long one is shortened, keeping its start and its end, so that the box keeps the size
// that dialog gives it and says what it says on its first screen. Only the confirmation shows the domains whole, in
// lines that dialog wraps. What is kept and written is always the whole domain.
std::string shown(std::string_view domain);
Strings shown(const Strings& domains);
[[noreturn]] void exit_cancelled(const Dialog& dialog);

struct IdentityForm {
    std::string text;
    int column;
    int length;
    bool asks_edge_address;
    std::string Identity::* own_address;  // the one that must be this machine's
};

// Shows the form until its values pass, and gives them stripped; nothing after Cancel.
std::optional<Identity> ask_identity(const Dialog& dialog, const IdentityForm& form, Identity identity);
// The last screen before anything changes; `domains` are the summary's closing lines.
bool confirm_installation(const Dialog& dialog, const Identity& identity, std::string_view domains);

// One attempt; the result is `gitlab_login`'s. Cancel ends the run.
nb::object request_login(const Stack& stack);
void ensure_login(const Stack& stack);

}  // namespace kestro::stack
