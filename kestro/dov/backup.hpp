#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// Leaves the archive under its "_PROCESSING_" name, which it returns.
std::string create_backup(const std::string& backup_type, const std::optional<std::string>& timestamp);
// Starts a run unless one is active, and answers at once with a JSON status text.
std::string generate_backup_async(const std::string& backup_type);
// The body of that run; it frees `BACKUP_LOCK` however it ends.
void run_backup_task(const std::string& backup_type, const std::string& timestamp);
// Starts a run and waits for it: the finished archive, or nothing when none was made.
std::optional<std::string> make_backup(const std::string& backup_type);
void rotate_backups();
Strings get_available_backups();

void restore_backup(const std::string& backup_file);

}  // namespace kestro::dov
