// Placement of the settings files that lie beside the executable.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// Full path of a settings file (KVXASM.INI, KVXASM.IN2, ...): the program folder when it can
// be written; otherwise $XDG_CONFIG_HOME/kvxasm/ (or ~/.config/kvxasm/), created as needed,
// where a copy of the file shipped in the program folder is made on first use.
std::string settingsFilePath(std::string_view name);

// Copies a file whole through a temporary file beside the target, renamed over it only when
// every byte was written: a failed copy leaves an earlier target as it was.
bool copyFileReplacing(const std::string& from, const std::string& to);

// The folder used when the program folder is read-only.
std::string userSettingsFolder();

} // namespace kvx
