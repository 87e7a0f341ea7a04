// selvane-bts: the batch task submission utility. Run from inside a task that SelvaneSchedSrv
// started, it adds a new task on behalf of the user who submitted the running one, proving
// who it is with the task's batch block ("TaskBatchBlock"); see --help.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/program_info.h"
#include "client/client_connection.h"
#include "client/http_post.h"
#include "client/rqm_configuration.h"
#include "common/error.h"
#include "common/text_routines.h"
#include "crypto/store_key.h"
#include "items/catalogue.h"
#include "model/batch_block.h"
#include "platform/data_folder.h"
#include "tools/command_line.h"
#include "tools/request_outcome.h"
#include "tools/task_options.h"

namespace selvane {
namespace {

// Prefix of every message this program writes to standard error.
constexpr std::string_view kProgram = "selvane-bts";
constexpr std::string_view kDefaultHost = "LocalHost";

// The program's own options. Run appends the task options to them before parsing.
constexpr OptionSpec kOwnOptions[] = {
    {"--host", "HOST[:PORT]",
     "the service (default LocalHost, port 61762); https://HOST:PORT for a service with TLS, "
     "whose certificate must verify"},
    {"--ca-file", "FILE",
     "the CA certificates (PEM) to verify it with (default: the system's trust store, or "
     "$SELVANE_CA_FILE)"},
    {"--data-dir", "DIR",
     "without TaskBatchKey (a block from an older service): the data folder whose store key "
     "deciphers the block (default: $SELVANE_DATA_DIR or the standard data folder)"},
    {"--queue", "N", "the queue of the new task (default: the running task's)"},
    {"--help", "", "this text"},
    {"--version", "", "the release, build, protocol and store formats"},
};

void PrintUsage(std::ostream& out) {
  out << "Usage: selvane-bts [--host [https://]HOST[:PORT]] [--ca-file FILE] [--data-dir DIR]\n"
         "                  [--queue N] TASK OPTIONS\n"
         "\n"
         "Adds a task to a SelvaneScheduler queue from inside a running task, as the user who\n"
         "submitted that task; prints the new task's id. It reads the task's batch block from\n"
         "the environment variable TaskBatchBlock, which the service sets for every task it\n"
         "starts together with the key that opens it (TaskBatchKey), and is refused once that\n"
         "task has ended. Options may come in any order; --NAME=VALUE is the same as --NAME "
         "VALUE.\n"
         "\n"
         "Options:\n"
      << OptionsHelp(kOwnOptions, 25) << "\n"
      << TaskOptionsHelp() << "\n"
      << exit_code::ExitCodesHelp(exit_code::kSelvaneBts);
}

// Prints the error with a pointer to --help and returns the usage exit code.
int Usage(const std::string& error) {
  std::cerr << kProgram << ": " << error << "\n(see selvane-bts --help)\n";
  return exit_code::kUsage;
}

// Parses the line, reads the batch block the service gave the running task, opens it with the
// run's key or the store key, builds the new task from the options, and sends it as Add Task under
// the block's user in batch logon mode.
int Run(const std::vector<std::string>& args) {
  std::vector<OptionSpec> options(std::begin(kOwnOptions), std::end(kOwnOptions));
  options.insert(options.end(), TaskOptionSpecs().begin(), TaskOptionSpecs().end());
  CommandLine line;
  std::string error;
  // The list of command words is empty, so every argument must be an option.
  if (!ParseCommandLine(args, options, {}, line, error)) return Usage(error);
  // --help is checked before --version, so it wins when both are given.
  if (line.Has("--help")) {
    PrintUsage(std::cout);
    return exit_code::kSuccess;
  }
  if (line.Has("--version")) {
    std::cout << VersionText(kProgram);
    return exit_code::kSuccess;
  }
  std::string host(kDefaultHost);
  std::string dataFolder;
  std::string value;
  int32_t queueId = 0;
  line.Value("--host", host);
  line.Value("--data-dir", dataFolder);
  if (line.Value("--ca-file", value)) SetHttpsCaFile(value);
  // A queueId of 0 means no --queue, so a given queue must be 1 or more.
  if (line.Value("--queue", value) && (!ParseInt32(value, queueId) || queueId < 1)) {
    return Usage("invalid value for --queue: \"" + value + "\"");
  }
  TaskOptionParser taskOptions("BTS Run Of ", client_type::kBTS);
  // Task options are read before the host is checked, so an error in them is reported first.
  if (!taskOptions.TakeFrom(line, error)) return Usage(error);
  std::string url;
  // A host given without a port gets rqm_ini::kStandardPort. A host text that yields no URL is a
  // usage error.
  if (!HostTextToServiceUrl(host, rqm_ini::kStandardPort, url)) {
    return Usage("Host Name or IP Address Required");
  }

  const char* text = std::getenv(std::string(kBatchBlockVariable).c_str());
  // An empty variable counts as unset: without a block there is nothing to prove who submits.
  if (text == nullptr || *text == '\0') {
    std::cerr << kProgram << ": " << kBatchBlockVariable
              << " is not set: run selvane-bts from a task that SelvaneSchedSrv started\n";
    return exit_code::kNoCredentials;
  }
  BatchBlock block;
  try {
    // The run's own key; a block from a service that gives none is under the store key.
    const char* given = std::getenv(std::string(kBatchKeyVariable).c_str());
    std::string keyText;
    // TaskBatchKey, when set and non-empty, is used as given. Otherwise the store key of
    // --data-dir, or else of the existing data folder, must be readable, and failing that the
    // program ends with kNoCredentials.
    if (given != nullptr && *given != '\0') {
      keyText = given;
    } else if (!StoreKeyText(dataFolder.empty() ? ExistingDataFolder() : dataFolder, keyText,
                             error)) {
      std::cerr << kProgram << ": " << error << "\n";
      return exit_code::kNoCredentials;
    }
    // A block refused with kBatchNotAllowedText gets its own exit code, so a script can tell it
    // from a block that is missing or cannot be read.
    if (!ReadBatchBlock(text, BlowfishKey(keyText), block, error)) {
      std::cerr << kProgram << ": " << error << "\n";
      return error == kBatchNotAllowedText ? exit_code::kBatchNotAllowed
                                           : exit_code::kNoCredentials;
    }
  } catch (const SelvaneError& failure) {
    std::cerr << kProgram << ": " << failure.what() << "\n";
    return exit_code::kNoCredentials;
  }

  protocol::ATCRB task;
  // --queue wins. Otherwise the new task goes to the running task's queue, taken from the block.
  if (!taskOptions.Build(queueId != 0 ? queueId : block.queueId, task, error)) {
    return Usage(error);
  }
  // The submitter is the block's user, not whoever runs the program.
  task.task.texts.submit_user = block.user;
  task.task.texts.submit_address = "127.0.0.1";

  ClientModel model;
  ClientConnection connection(model);
  ClientSession& session = connection.Session();
  session.ServiceUrl = url;
  session.UserName = block.user;
  session.PasswordHash = block.passwordHash;
  // The batch logon sends the running task's queue and task numbers from the block, together with
  // the block's user and password hash.
  session.LogonMode = protocol::format::logon_mode::kBatch;
  session.BatchQueueNumber = block.queueId;
  session.BatchTaskNumber = block.taskId;
  TRequestResult result;
  int32_t newId = 0;
  const bool ok = connection.RequestAddTask(task, newId, result);
  const int code = RequestExitCode(kProgram, "Add Task", ok, result);
  // The new id is printed on standard output only on success, so a script can capture it.
  if (code == exit_code::kSuccess) std::cout << newId << "\n";
  return code;
}

}  // namespace
}  // namespace selvane

int main(int argc, char** argv) {
  // argv[0] is dropped, so Run sees only the arguments.
  return selvane::Run(std::vector<std::string>(argv + 1, argv + argc));
}
