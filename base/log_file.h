// The one opener of the driver's log file ("/tmp/qdbODBC.log", LOGSQL and
// LOGAPI): appends a line so that a planted symlink or another user's file is
// never written through, and masks credentials before anything is written.
#pragma once

#include <string>
#include <vector>

// The log file's path.
inline constexpr const char* TOLVEX_LOG_PATH = "/tmp/qdbODBC.log";

// The text with the values of passwords, user tokens, application tokens and
// tickets replaced by "***" (KEY=value pairs, form fields, XML elements).
std::string maskSecrets(const std::string& text);
// The text with `values` (a connection's own password, tokens and ticket,
// which the service may echo bare) replaced by "***" wherever one stands as a
// value: not continued by a letter, digit or "_" on either side, so that it
// is not masked inside another word.
std::string maskValues(const std::string& text, const std::vector<std::string>& values);
// Both maskings.
std::string maskSecrets(const std::string& text, const std::vector<std::string>& values);

// Appends the masked text to the log file as it is (callers end lines with
// "\n"). Opens with O_APPEND|O_NOFOLLOW|O_CLOEXEC|O_NONBLOCK and mode 0600, and writes only
// to a regular file owned by this user, made owner-only when it was not.
// False when nothing was written.
bool appendToLog(const std::string& text, const std::vector<std::string>& values = {});
// The same on another path.
bool appendToLogAt(const std::string& path, const std::string& text, const std::vector<std::string>& values = {});

// Tests only: appendToLog writes to `path` from now on (null: the log file
// again), so that a test reads its own lines and never the machine's file.
void setLogPathForTesting(const char* path);
