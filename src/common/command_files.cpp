/*
 * Tells the kind of a command file from the extension of the last part of its name, compared in
 * upper case.
 */
#include "common/command_files.h"

#include "common/text_routines.h"

namespace selvane {

CommandKind CommandFileKind(std::string_view name) {
  const auto dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "a.b/run", so the file
  // itself has no extension.
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return CommandKind::kNone;
  }
  const std::string extension = UpperText(name.substr(dot + 1));
  if (extension == "EXE" || extension == "COM") return CommandKind::kProgram;
  if (extension == "BAT" || extension == "CMD") return CommandKind::kScript;
  if (extension == "LNK") return CommandKind::kShortcut;
  return CommandKind::kNone;
}

}  // namespace selvane
