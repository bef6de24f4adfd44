// The frame of log lines around an installer step, and the directory steps.
#pragma once

#include "stack/layout.hpp"

namespace kestro::stack {

// `start`, an empty line, the work, an empty line, `end`.
void announced(std::string_view start, std::string_view end, const LogFile& log, const std::function<void()>& work);
// The same, closed by a separator.
void step(std::string_view start, std::string_view end, const LogFile& log, const std::function<void()>& work);
// Runs `work`; after an error, says why and ends the run as a failed `os_system` command does.
void or_fail(std::string_view error_text, const LogFile& log, const std::function<void()>& work);

void make_directory(const std::string& path, std::string_view error_text, const LogFile& log = {});
// The step "Creating <label> directory".
void create_directory(std::string_view label, const std::string& path, const LogFile& log = {});
void create_config_directory(const Stack& stack);
void create_logs_directory(const Stack& stack);
void create_logs_nginx_directory(const Stack& stack);
// A stack's prometheus data directory, open to the container's user.
void prepare_prometheus_data(const Stack& stack);

}  // namespace kestro::stack
