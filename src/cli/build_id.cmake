# Writes OUTPUT, the header that names the build: the release VERSION, the build's name (GIVEN,
# else the source tree's git commit, "-modified" when tracked files differ from it, else
# "unknown") and the build TYPE. Run at every build; the file is replaced only when its text
# changes, so a new commit recompiles the one file that shows it.
if(GIVEN)
  set(id "${GIVEN}")
else()
  execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed OR id STREQUAL "")
    set(id "unknown")
  else()
    execute_process(COMMAND git -C "${SOURCE}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT changes STREQUAL "")
      string(APPEND id "-modified")
    endif()
  endif()
endif()
set(text "#pragma once
// The build's name for --version, written at every build (build_id.cmake).

#include <string_view>

namespace selvane {
inline constexpr std::string_view kReleaseVersion = \"${VERSION}\";
inline constexpr std::string_view kBuildId = \"${id}\";
inline constexpr std::string_view kBuildType = \"${TYPE}\";
}  // namespace selvane
")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
