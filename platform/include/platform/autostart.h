#pragma once

// The log-on Run value ("HKCU\...\CurrentVersion\Run") as a desktop session
// autostart entry: <Startup>/<name>.desktop, where Startup is the known folder
// $XDG_CONFIG_HOME/autostart. The entry's Exec= line is the quoted program
// path followed by the arguments, so a path with blanks or quotes starts the
// program itself and nothing else.

#include <string>
#include <vector>

namespace platform {

// The entry file of a value name ("" when HOME is unset).
std::wstring LogonEntryPath(const std::wstring& name);
// Writes (or replaces) the entry: Exec= the program and its arguments. The
// file is written beside its final place and renamed over it. False when the
// folder or the file cannot be written, or the name is not a plain file name.
bool SetLogonEntry(const std::wstring& name, const std::wstring& program, const std::vector<std::wstring>& arguments);
// Removes the entry; true when none is left (also when there was none).
bool RemoveLogonEntry(const std::wstring& name);
// Reads the entry back: the program and its arguments as the session would
// start them. False when there is no entry or its Exec= line is unreadable.
bool ReadLogonEntry(const std::wstring& name, std::wstring* program, std::vector<std::wstring>* arguments);

// Exec= quoting of the desktop entry format, exposed for its tests: each
// word in double quotes with '"', '`', '$' and '\' escaped, '%' doubled, and
// the line's string escapes ("\\" for a backslash) applied on top.
std::string QuoteExecLine(const std::vector<std::string>& words);
// The reverse; false for an unterminated quote or an unknown field code.
bool SplitExecLine(const std::string& line, std::vector<std::string>* words);

} // namespace platform
