/*
 * Runs the configuration quick start from the command line. RunHeadless answers --help, parses the
 * arguments into Options, and reads the password from a file or standard input. It checks the user
 * name and password before any store is opened. It then opens a TConfigSession whose messages
 * StreamSink writes to the terminal, takes the configuration lock, loads the store, applies
 * Complete's changes in memory and saves. The password text is overwritten after use, and when a
 * step fails on a store that did not exist before, the files this run created are removed.
 */
#include "cfgutil/headless.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>

#include "cfgutil/config_session.h"
#include "cfgutil/texts.h"
#include "common/text_routines.h"
#include "items/catalogue.h"
#include "items/password.h"

namespace selvane::cfgutil {
namespace {

// The usage text of `program`.
std::string UsageText(const HeadlessProgram& program) {
  const std::string name(program.name);
  const std::string command = program.quickStartImplied ? "[--quick-start]" : "--quick-start";
  // Continuation lines are indented by the name's length plus 8, the width of "Usage: " and the
  // following space, so the options line up under the first one.
  std::string text = "Usage: " + name + " " + command + " --user NAME --password-file FILE\n" +
                     std::string(name.size() + 8, ' ') +
                     "[--task-folder DIR] [--port N] [--start-delay SECONDS]\n" +
                     std::string(name.size() + 8, ' ') + "[--release-queue] [--keep-finished N]\n";
  text +=
      "Builds or completes the configuration store in the data folder ($SELVANE_DATA_DIR when\n"
      "set): the first user as System Administrator, the default queue task folder (DIR, else\n"
      "\"SelvaneScheduler Tasks\" in the common documents folder) and a first queue; with --port,\n"
      "the TCP port of the service; with --start-delay, the service's start-up delay; with\n"
      "--release-queue, the first queue Ready (a new queue is Held); with --keep-finished, how\n"
      "many finished tasks of each outcome (completed, failed, aborted, cancelled) purging keeps\n"
      "(0 to 999; a new store keeps 3). The password is the first\n"
      "line of FILE (\"-\": standard input).";
  // The setup program has no window, so the sentence about running without arguments is left out
  // for it.
  text += program.quickStartImplied ? "\n" : " Without arguments the program opens its window.\n";
  text += "With --version it says which build it is.\n\n" +
          selvane::exit_code::ExitCodesHelp(selvane::exit_code::kSetup);
  return text;
}

// The numeric settings stay empty when their option was not given, and Complete then leaves those
// settings unchanged.
struct Options {
  std::string user;
  std::string passwordFile;
  std::string taskFolder;
  std::optional<int32_t> port;
  std::optional<int32_t> startDelay;
  std::optional<int32_t> keepFinished;
  bool releaseQueue = false;
};

// Shows the session's messages on the terminal.
class StreamSink : public TMessageSink {
 public:
  StreamSink(std::ostream& out, std::ostream& err, std::string_view program)
      : out_(out), err_(err), program_(program) {}
  void ShowMessage(const std::string& text, bool error) override {
    std::string line = text;
    // Each CRLF in a session message becomes a line break; in error messages the following lines
    // are indented by two spaces so they read as part of the one prefixed error. The search
    // restarts at the replaced position, where it cannot match again because the replacement holds
    // no CR.
    for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at)) {
      line.replace(at, 2, error ? "\n  " : "\n");
    }
    if (error) {
      err_ << program_ << ": " << line << '\n';
    } else {
      out_ << line << '\n';
    }
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::string_view program_;
};

// Reads a number that `Item` accepts from `text` into `value` (left alone when `text` is
// empty); false with the failure text, naming the setting `what`, when it does not.
template <typename Item>
bool ParseSetting(const std::string& text, const std::string& what, std::optional<int32_t>& value,
                  std::string& failure) {
  // An empty text means the option was absent, so value stays empty.
  if (text.empty()) return true;
  int32_t number = 0;
  // A default-constructed Item supplies both the range check and the help text added to the
  // failure.
  Item item;
  if (!ParseInt32(text, number) || !item.IsValidValue(number)) {
    failure = "Invalid " + what + " \"" + text + "\" - " + item.GetHelpText();
    return false;
  }
  value = number;
  return true;
}

// Parses the arguments; the failure text (empty when none) goes to `failure`.
std::optional<Options> ParseArguments(const std::vector<std::string>& args,
                                      const HeadlessProgram& program, std::string& failure) {
  Options options;
  bool quickStart = program.quickStartImplied;
  std::string port;
  std::string startDelay;
  std::string keepFinished;
  // Options may come in any order, and a repeated option keeps the last value given.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* value = nullptr;
    if (arg == "--quick-start") {
      quickStart = true;
      continue;
    }
    if (arg == "--release-queue") {
      options.releaseQueue = true;
      continue;
    }
    if (arg == "--start-delay") value = &startDelay;
    if (arg == "--keep-finished") value = &keepFinished;
    if (arg == "--user") value = &options.user;
    if (arg == "--password-file") value = &options.passwordFile;
    if (arg == "--task-folder") value = &options.taskFolder;
    if (arg == "--port") value = &port;
    if (value == nullptr) {
      failure = "unknown argument \"" + arg + "\"";
      return std::nullopt;
    }
    // A value option at the end of the list, or followed by an empty argument, is rejected.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      failure = arg + " needs a value";
      return std::nullopt;
    }
    *value = args[++i];
  }
  // The checks run in this order and each one runs only while failure is empty, so failure holds
  // the first problem only: with neither --quick-start nor --user, only the command failure is
  // reported.
  if (!quickStart) failure = "--quick-start is the only command";
  if (failure.empty() && options.user.empty()) failure = "--user is required";
  if (failure.empty() && options.passwordFile.empty()) failure = "--password-file is required";
  if (!failure.empty()) return std::nullopt;
  // The numeric settings are checked only after the required options. The || chain stops at the
  // first invalid one, whose text ParseSetting has put in failure.
  if (!ParseSetting<TOVNTCPPortNumber>(port, "TCP port", options.port, failure) ||
      !ParseSetting<TOVNStartUpDelay>(startDelay, "start-up delay", options.startDelay, failure) ||
      !ParseSetting<TOVNPurgeKeepDone>(keepFinished, "number of finished tasks kept",
                                       options.keepFinished, failure)) {
    return std::nullopt;
  }
  return options;
}

// The first line of the password file, without its line end.
std::optional<std::string> ReadPassword(const std::string& path, std::string& failure) {
  std::ifstream file;
  std::istream* in = &std::cin;
  // "-" reads standard input, so a password can be piped in without a file.
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      failure = "Unable to read the password file \"" + path + "\"";
      return std::nullopt;
    }
    in = &file;
  }
  std::string password;
  // Only the first line is read. A file with no line at all gives an empty password, which
  // CheckUserInput rejects.
  std::getline(*in, password);
  // The CR of a CRLF line end is dropped, so a file with CRLF line ends gives the same password as
  // one with LF line ends.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// Checks what the command was given before anything is touched.
bool CheckUserInput(const Options& options, const std::string& password, std::string& failure) {
  TOVNUserName name;
  if (!name.IsValidValue(options.user)) {
    failure = texts::kInvalidUserId + name.GetHelpText();
    return false;
  }
  TOVNPassword clear;
  // An empty password would let anyone log on as the user.
  if (password.empty() || !clear.IsValidValue(password)) {
    failure = texts::kInvalidPasswordPrefix + clear.GetHelpText();
    return false;
  }
  return true;
}

// The steps that change the configuration in memory; false (reported) on the first failure.
bool Complete(TConfigSession& session, const Options& options, const std::string& password,
              std::ostream& out) {
  // Nothing is changed unless the session allows updates, and the refusal is reported through the
  // session's sink.
  if (!session.UpdatesAllowed()) {
    session.ReportEvent(texts::kUpdatesNotAllowed, LogSeverity::kFailure);
    return false;
  }
  TOVNAccessRights& rights = session.Rights();
  // An existing user keeps its profile and password, so running the command again does not change
  // that user.
  if (rights.FindUser(options.user)) {
    out << "User " << options.user << " already exists - left unchanged\n";
  } else {
    // The first user is always an administrator; a later one gets the new user dialog's default.
    const bool first = rights.UserCount() == 0;
    const char* profile = first ? texts::kProfileAdministrator : texts::kProfileStandard;
    if (!session.AddUser(options.user, profile,
                         first ? UserProfile::kAdministrator : UserProfile::kStandardOperator,
                         false, password)) {
      return false;
    }
    out << "User " << options.user << " has the rights of a " << profile << '\n';
  }

  TOVNQueueManager& manager = session.Manager();
  std::string folder;
  if (!options.taskFolder.empty()) {
    std::error_code ignored;
    // The folder is made absolute against the current directory and normalised; an error from
    // absolute() leaves an empty path, which skips the set-up below. A trailing slash is dropped
    // except on the root "/", so "tasks/" run from /srv becomes /srv/tasks.
    folder = std::filesystem::absolute(options.taskFolder, ignored).lexically_normal().string();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  } else if (manager.DefaultTaskFolder.Value.empty()) {
    folder = session.QuickStartFolder();
  }
  // The folder is set up only when it differs from the current default, so a repeated run with the
  // same folder does nothing here.
  if (!folder.empty() && manager.DefaultTaskFolder.Value != folder) {
    if (!session.SetUpTaskFolder(folder)) return false;
    out << "Default queue task folder: " << folder << '\n';
  }

  // A queue is added only to a store that has none, so repeated runs do not add more queues.
  if (manager.QueueCount() == 0) {
    if (!session.AddQueue()) return false;
    // The store had no queue before AddQueue, so the last queue, QueueAt(QueueCount()), is the one
    // just added.
    const TOVNQueueDetails& queue = *manager.QueueAt(manager.QueueCount());
    out << "Added queue #" << queue.QueueId.Value << " \"" << queue.Title.Value.str()
        << "\" (task folder " << queue.TaskFolder.Value.str() << ")\n";
  }

  // The port and the delay are written and printed only when given and different from the stored
  // value.
  if (options.port && manager.TCPPort.Value != *options.port) {
    manager.TCPPort.Value = *options.port;
    out << "TCP port: " << *options.port << '\n';
  }
  if (options.startDelay && manager.StartDelay.Value != *options.startDelay) {
    manager.StartDelay.Value = *options.startDelay;
    out << "Start-up delay: " << *options.startDelay << " seconds\n";
  }
  if (options.keepFinished) {
    // The single --keep-finished count goes to all four outcome limits. The casts give the braced
    // list one element type.
    for (TOVNIntegerItem* keep : {static_cast<TOVNIntegerItem*>(&manager.PurgeKeepDone),
                                  static_cast<TOVNIntegerItem*>(&manager.PurgeKeepFailed),
                                  static_cast<TOVNIntegerItem*>(&manager.PurgeKeepAbort),
                                  static_cast<TOVNIntegerItem*>(&manager.PurgeKeepCancel)}) {
      keep->Value = *options.keepFinished;
    }
    out << "Finished tasks kept by purging: " << *options.keepFinished << " of each outcome\n";
  }
  if (options.releaseQueue) {
    // A queue exists at this point: either the store already had one or AddQueue above succeeded.
    TOVNQueueDetails& queue = *manager.QueueAt(1);
    // Releasing a queue that is already Ready prints nothing.
    if (queue.Status.Value != queue_status::kReady) {
      queue.SetStatus(queue_status::kReady);
      out << "Queue #" << queue.QueueId.Value << " is Ready\n";
    }
  }
  return true;
}

// Removes what the failed run created: the store, its journal, its start-up backup and its key
// file.
// REQUIRES: the session tried to load the store (its parts exist).
void RemoveCreatedStore(TConfigSession& session) {
  // Each removal ignores its error, so a part that was never written does not stop the removal of
  // the others.
  std::error_code ignored;
  std::filesystem::remove(session.App().StorePath(), ignored);
  std::filesystem::remove(session.App().JournalPath(), ignored);
  const std::string& backup = session.App().Backup().LastBackupPath();
  if (!backup.empty()) std::filesystem::remove(backup, ignored);
  if (!session.CreatedKeyFile().empty()) std::filesystem::remove(session.CreatedKeyFile(), ignored);
}

}  // namespace

bool IsHeadlessCommand(const std::vector<std::string>& args) {
  // Any first argument starting with -- selects headless mode, including an unknown one, which
  // then fails with the usage text.
  return !args.empty() && args.front().starts_with("--");
}

int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& dataFolder, const HeadlessProgram& program) {
  // --help counts only as the sole argument; next to other arguments it is parsed like any unknown
  // argument.
  if (args.size() == 1 && args.front() == "--help") {
    out << UsageText(program);
    return exit_code::kSuccess;
  }
  std::string failure;
  const std::optional<Options> options = ParseArguments(args, program, failure);
  if (!options) {
    err << program.name << ": " << failure << "\n" << UsageText(program);
    return exit_code::kUsage;
  }
  std::optional<std::string> password = ReadPassword(options->passwordFile, failure);
  // Both checks come before the session exists, so bad input never reaches the lock or the store.
  if (!password || !CheckUserInput(*options, *password, failure)) {
    err << program.name << ": " << failure << '\n';
    return exit_code::kFailure;
  }

  StreamSink sink(out, err, program.name);
  TConfigSession session(sink, dataFolder);
  if (!session.HasDataFolder()) {
    session.ReportEvent(texts::kNoDataFolder, LogSeverity::kFailure);
    return exit_code::kFailure;
  }
  if (!session.AcquireConfigLock()) return exit_code::kFailure;
  std::error_code ignored;
  // Whether the store existed is taken before Load, and only a store that was absent at this point
  // is removed on failure.
  const bool existed = std::filesystem::exists(session.App().StorePath(), ignored);
  const bool loaded = session.Load();
  if (!session.CreatedKeyFile().empty()) {
    out << "Store key file created: " << session.CreatedKeyFile()
        << " (the store cannot be read without it)\n";
  }
  // The && chain stops at the first failed step. Save runs only after Load and Complete have
  // succeeded, so changes from a failed run stay in memory.
  const bool done = loaded && Complete(session, *options, *password, out) && session.Save();
  // The password text is overwritten with zero bytes once no step needs it, on success and failure
  // alike.
  password->assign(password->size(), '\0');
  if (!done) {
    // A store that existed before is left on disk; only a store created by this run is deleted.
    if (!existed) RemoveCreatedStore(session);
    err << program.name << ": the configuration was not changed\n";
    return exit_code::kFailure;
  }
  out << "Configuration saved: " << session.App().StorePath() << '\n';
  return exit_code::kSuccess;
}

}  // namespace selvane::cfgutil
