#pragma once
// The kinds of command file a task may name, told by the name's extension in any case: programs
// (".EXE", ".COM") run directly, scripts (".BAT", ".CMD") run by the shell, and shortcuts
// (".LNK") that name what to start. Any other name is no command file. Pure functions.

#include <string_view>

namespace selvane {

enum class CommandKind { kNone, kProgram, kScript, kShortcut };

// The kind of the file `name` (a file name or a path: only its last part counts).
CommandKind CommandFileKind(std::string_view name);

}  // namespace selvane
