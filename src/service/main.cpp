// SelvaneSchedSrv: the SelvaneScheduler daemon. Runs in the foreground (under systemd, or by
// hand) until SIGTERM or SIGINT; see --help.

#include <boost/asio/io_context.hpp>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/program_info.h"
#include "platform/data_folder.h"
#include "platform/file.h"
#include "service/daemon_settings.h"
#include "service/service_host.h"

namespace {
// The settings file holds a few dozen short lines; more is not a settings file.
constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;
}  // namespace

int main(int argc, char** argv) {
  using namespace selvane;
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  DaemonSettings settings;
  std::string error;
  // The data folder first, so its settings file can be read before the options apply.
  if (AsksForVersion(arguments)) {
    std::cout << VersionText("SelvaneSchedSrv");
    return exit_code::kSuccess;
  }
  if (!ApplyArguments(arguments, settings, error)) {
    std::cerr << "SelvaneSchedSrv: " << error << "\n(see SelvaneSchedSrv --help)\n";
    return exit_code::kUsage;
  }
  if (settings.help) {
    std::cout << DaemonUsage() << "\n" << exit_code::ExitCodesHelp(exit_code::kDaemon);
    return exit_code::kSuccess;
  }
  if (settings.dataFolder.empty()) settings.dataFolder = DataFolder();
  if (settings.dataFolder.empty()) {
    std::cerr << "SelvaneSchedSrv: System Root Folder Not Defined (no usable data folder)\n";
    return exit_code::kFailure;
  }
  // Read through a descriptor closed on exec, and closed again before the daemon starts.
  std::string text;
  std::error_code readError;
  if (ReadFileStart(settings.dataFolder + "/" + std::string(kDaemonSettingsFileName),
                    kMaxSettingsFileBytes + 1, text, readError)) {
    if (text.size() > kMaxSettingsFileBytes) {
      std::cerr << "SelvaneSchedSrv: " << kDaemonSettingsFileName << ": larger than "
                << kMaxSettingsFileBytes << " bytes\n";
      return exit_code::kUsage;
    }
    DaemonSettings fromFile;
    fromFile.dataFolder = settings.dataFolder;
    if (!ApplySettingsText(text, fromFile, error) || !ApplyArguments(arguments, fromFile, error)) {
      std::cerr << "SelvaneSchedSrv: " << kDaemonSettingsFileName << ": " << error << "\n";
      return exit_code::kUsage;
    }
    settings = fromFile;
  }
  if (!CheckSettings(settings, error)) {
    std::cerr << "SelvaneSchedSrv: " << error << "\n";
    return exit_code::kUsage;
  }
  for (const std::string& warning : settings.warnings) {
    std::cerr << "SelvaneSchedSrv: warning: " << warning << "\n";
  }

  boost::asio::io_context io;
  TSelvaneSchedService service(io, settings);
  if (!service.ServiceStart()) {
    std::cerr << "SelvaneSchedSrv: the scheduler could not be started; see the messages above "
                 "and the event log in "
              << settings.dataFolder << "\n";
    return exit_code::kFailure;
  }
  service.HandleSignals();
  io.run();
  return service.ExitCode();
}
