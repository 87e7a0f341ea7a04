// selvanectl: a command-line remote client of SelvaneSchedSrv for administrators and scripts.
// It logs on, lists queues, tasks and users, submits tasks, changes any setting through the
// service's compare-and-set update, adds queues and users and starts purges; see --help.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/program_info.h"
#include "client/client_connection.h"
#include "client/field_limits.h"
#include "client/http_post.h"
#include "client/rqm_configuration.h"
#include "common/date_routines.h"
#include "common/text_routines.h"
#include "items/catalogue.h"
#include "items/password.h"
#include "model/wait_reasons.h"
#include "tools/command_line.h"
#include "tools/listing.h"
#include "tools/named_settings.h"
#include "tools/password_input.h"
#include "tools/request_outcome.h"
#include "tools/session_file.h"
#include "tools/task_options.h"

namespace selvane {
namespace {

namespace target = protocol::format::target;

// What a Shared queue's listing says of the cluster that runs its tasks while it is out of
// reach: since when and why. Nothing while it is in reach, for a Standard queue, or from a
// service that does not tell, so that the listings stay as they were.
std::string ClusterText(const ClientModel& model, const ClientQueue& queue) {
  // Gives text only when the queue is Shared (Type.Value true), the service has reported the
  // cluster state, and the cluster is unreachable. The time is trimmed of blanks and the cause
  // goes in parentheses.
  const ClientClusterState& cluster = model.Cluster;
  if (!queue.Type.Value || !model.ClusterStateKnown || !cluster.Unreachable) return {};
  return "unreachable since " + FormatPackedDateShort(cluster.SinceDate, false) + " " +
         TrimBlanks(FormatPackedTime(cluster.SinceTime)) + " (" + cluster.Cause + ")";
}

// Prefix of every message on standard error.
constexpr std::string_view kProgram = "selvanectl";
// What the next trigger times take for granted.
constexpr std::string_view kNextTriggersAssumption =
    "each run starts at its trigger time (or now, when that has passed) and ends as it starts";
// The status of a request refused because the scheduler is suspended.
constexpr int32_t kSuspendedStatus = 199;

// The reasons as a JSON array of objects: kind, short and whole texts, when it ends by itself.
std::string ReasonsJson(const std::vector<WaitReason>& reasons) {
  // A comma goes before every object but the first, tested by the text having grown past the
  // opening bracket. An until date of 0 means the reason has no end of its own and gives JSON
  // null.
  std::string json = "[";
  for (const WaitReason& reason : reasons) {
    if (json.size() > 1) json += ",";
    json +=
        "{\"Kind\":" + std::to_string(reason.kind) +
        ",\"Short\":" + JsonQuoted(ShortWaitText(reason)) +
        ",\"Text\":" + JsonQuoted(WaitText(reason)) + ",\"Until\":" +
        (reason.until.date == 0 ? std::string("null") : JsonQuoted(IsoDateTimeText(reason.until))) +
        "}";
  }
  return json + "]";
}
// How often --follow asks again: soon after output came, then less often while none comes.
constexpr std::chrono::milliseconds kFirstFollowPause{250};
// Between these bounds the pause doubles while no output comes: 250, 500, 1000, 2000, then at most
// 4000 ms. Any output resets it to 250.
constexpr std::chrono::milliseconds kLastFollowPause{4000};
// The end line of a run that succeeded, and room enough to hold any end line.
constexpr std::string_view kSucceededLine = "\n--- run exited with status 0 at ";
// Output keeps only its last 128 bytes to look for the end line in, so the line is still found
// when it arrives split over two replies.
constexpr std::size_t kEndLineRoom = 128;
// How often wait asks again, first and at most, how many tasks it takes, and its longest
// --timeout.
constexpr std::chrono::milliseconds kFirstWaitPause{500};
// The wait pause doubles the same way: 500, 1000, 2000, 4000, then 5000 ms.
constexpr std::chrono::milliseconds kLastWaitPause{5000};
// More task numbers than this are refused before anything is asked of the service.
constexpr std::size_t kMaxWaitedTasks = 1000;
// The widest range of task ids wait lists in one request (a page of the listing).
constexpr int64_t kWaitRangeTasks = 2000;
// 366 days in seconds is 31,622,400, well within int32_t.
constexpr int32_t kMaxWaitSeconds = 366 * 86400;

// "attempt 2 of 4, next at 2026-12-13 23:45:00": the run under way or last made, of all the task
// may make, and when the pending retry starts (the service's local time).
std::string AttemptText(const ClientTask& task) {
  // Attempt counts from 0, and Retries counts the runs beyond the first: Attempt 1 with Retries 3
  // gives "attempt 2 of 4".
  std::string text = "attempt " + std::to_string(task.Attempt + 1) + " of " +
                     std::to_string(task.Retries.Value + 1);
  // A RetryDate of 0 means no retry is pending, and the "next at" part is left out.
  if (task.RetryDate != 0) {
    text += ", next at " + DateText(task.RetryDate) + " " + TimeText(task.RetryTime);
  }
  return text;
}

// Options that every command accepts. Main passes them to the parser alongside each command's own.
constexpr OptionSpec kCommonOptions[] = {
    {"--json", "", "listings as JSON"},
    {"--session", "FILE",
     "the session file (default: $SELVANECTL_SESSION, else "
     "$XDG_CONFIG_HOME/selvane/selvanectl.session or ~/.config/selvane/selvanectl.session)"},
    {"--ca-file", "FILE",
     "the CA certificates (PEM) that an https:// service's certificate is verified with "
     "(default: $SELVANE_CA_FILE, else the one given at login, else the system's trust store); "
     "a certificate that does not verify is refused, never passed over"},
    {"--help", "", "this text"},
    {"--version", "", "the release, build, protocol and store formats"},
};

// Shared by login, set and add-user, which read them through TakePasswordSource.
constexpr OptionSpec kPasswordFile{"--password-file", "FILE",
                                   "read the password from the first line of FILE"};
constexpr OptionSpec kPasswordEnv{"--password-env", "VAR",
                                  "read the password from the environment variable VAR"};

// Built once. The same list gives the help text and, through ParsedCommands, the options each
// command parses.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"login",
       "[HOST[:PORT]] [USER]",
       {kPasswordFile, kPasswordEnv},
       "log on and keep the session for the next commands (default: the last host and user; "
       "the password is asked for unless given by a file or a variable); https://HOST:PORT for "
       "a service with TLS. The session remembers the --ca-file given here."},
      {"logout", "", {}, "forget the session"},
      {"queues",
       "",
       {},
       "list the queues, and say of a Shared queue whose cluster is out of reach since when "
       "(with --json: its Cluster field)"},
      {"tasks",
       "[QUEUE]",
       {{"--limit", "N", ""}, {"--status", "S", ""}, {"--why", "", ""}},
       "list the tasks of a queue, or with no queue those of every queue with a Queue column, "
       "newest first: all of them, or the newest N of each queue, of status S only (Ready, "
       "Held, Running...); --why adds a \"Waiting Because\" column: in short, why each Ready or "
       "Held task has not started"},
      {"show",
       "QUEUE TASK",
       {{"--next", "N", ""}},
       "every field of a task, its queue's type (and QueueCluster while a Shared queue's "
       "cluster is out of reach), and the runs whose output is kept; --next N adds the task's "
       "next N trigger times (1 to 1000), as its repetition makes them when each run starts on "
       "time, and where its chain would end"},
      {"why",
       "QUEUE TASK",
       {},
       "why a task has not started: every condition that holds it, in the order the service "
       "checks them, with its facts and when it ends by itself; none when it is due"},
      {"output",
       "QUEUE TASK",
       {{"--run", "N", ""}, {"--follow", "", ""}},
       "the output of the task's newest run (or of run N); with --follow, what the run writes "
       "as it writes it, until it ends"},
      {"settings",
       "system\nqueue QUEUE\ntask QUEUE TASK\nuser USER",
       {},
       "every setting of the service, a queue, a task or a user, by the names that \"set\" "
       "takes"},
      {"submit", "QUEUE TASK-OPTIONS", {}, "add a task (see Task options); prints its id", false},
      {"hold",
       "QUEUE [TASK]",
       {},
       "hold a Ready task; with no task, hold the whole queue (its Status becomes Held: none of "
       "its tasks starts)"},
      {"release",
       "QUEUE [TASK]",
       {},
       "release a Held task; with no task, release the whole queue (its Status becomes Ready)"},
      {"cancel", "QUEUE TASK", {}, "cancel a task that is not running (a running one: abort)"},
      {"wait",
       "QUEUE TASK [TASK...]",
       {{"--timeout", "TIME", ""}},
       "wait until every task named has ended (a retry or the next repetition still to come is "
       "not an end), at most TIME (seconds, or 90m, 1h30m, 2d) with --timeout; the exit code "
       "says how they ended (see Exit codes): 0 only when every run completed successfully"},
      {"abort", "QUEUE TASK", {}, "stop a running task; its run ends Aborted"},
      {"set",
       "system NAME VALUE\nqueue QUEUE NAME VALUE\ntask QUEUE TASK NAME VALUE\nuser USER NAME "
       "VALUE",
       {{"--expect", "OLD", ""}, kPasswordFile, kPasswordEnv},
       "change one setting. The service applies it only while the setting still holds the "
       "value this command has just read (or, with --expect, the value OLD). A number is checked "
       "against the setting's range before it is sent. For a user's PasswordHash give no VALUE: "
       "the new password is asked for or read as for login. Rights are named by their right "
       "name, for example \"Schedule Task\". A queue's Type is Standard (its tasks run on the "
       "service's machine) or Shared (they run on a cluster); it cannot change while the queue "
       "runs a task."},
      {"add-queue", "", {}, "add a queue with default settings; prints its id"},
      {"users", "", {}, "list the users"},
      {"add-user",
       "USER",
       {{"--profile", "A|P|S", ""},
        {"--title", "TEXT", ""},
        {"--force-new-password", "", ""},
        kPasswordFile,
        kPasswordEnv},
       "add a user with the rights of a profile (A administrator, P power user, S standard "
       "operator), required; the password as for login"},
      {"purge", "", {}, "purge completed tasks now"},
      {"setting-names",
       "system | queue | task | user",
       {},
       "the names \"set\" takes there, one a line, without asking the service (for shell "
       "completion)"},
  };
  return commands;
}

// The options the parser knows for each command: a command's own, and for submit the task
// options.
const std::vector<CommandSpec>& ParsedCommands() {
  // submit lists no options in Commands, so that help shows the task options apart. The parser
  // instead gets the task options for submit, set in a copy that is built once.
  static const std::vector<CommandSpec> commands = [] {
    std::vector<CommandSpec> all = Commands();
    for (CommandSpec& command : all) {
      if (command.name == "submit") {
        command.options.assign(TaskOptionSpecs().begin(), TaskOptionSpecs().end());
      }
    }
    return all;
  }();
  return commands;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: selvanectl [OPTIONS] COMMAND [ARGUMENTS] [OPTIONS]\n"
         "\n"
         "A remote client of the SelvaneScheduler service. Options may come before or after\n"
         "the command and its arguments; --NAME=VALUE is the same as --NAME VALUE, and \"--\"\n"
         "ends the options (a word after it is an argument even when it starts with \"-\").\n"
         "\n"
         "Commands:\n"
      << CommandsHelp(Commands())
      << "\n"
         "Options of every command:\n"
      << OptionsHelp(kCommonOptions, 26)
      << "\n"
         "The session file holds the service URL, the user name, the password's hash, which\n"
         "is as good as the password to the service, and the --ca-file given at login: it is\n"
         "written readable by its owner only and refused when others may read it. Every\n"
         "command logs on again with it.\n"
         "\n"
      << TaskOptionsHelp() << "\n"
      << exit_code::ExitCodesHelp(exit_code::kSelvanectl);
}

// Every usage error prints one message with a pointer to --help and returns exit_code::kUsage.
int Usage(const std::string& error) {
  std::cerr << kProgram << ": " << error << "\n(see selvanectl --help)\n";
  return exit_code::kUsage;
}

// Prints a message prefixed with the program's name and returns `code`, so a caller can write
// return Fail(...).
int Fail(int code, const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return code;
}

// The hash of a password read from `source` and accepted by the password rules.
int ReadPasswordHash(const PasswordSource& source, const std::string& prompt, bool confirm,
                     std::string& hash) {
  // Errors come back as exit codes rather than false, so a caller can pass them straight on.
  std::string password;
  std::string error;
  if (!ReadPassword(source, prompt, confirm, password, error)) {
    return Fail(exit_code::kUsage, error);
  }
  TOVNPassword item;
  // Blanks around the password are dropped before the password rules and the hash see it. A
  // password that is empty after that is refused as well.
  item.Value = TrimBlanks(password);
  if (!item.IsValid() || item.Value.empty()) {
    return Fail(exit_code::kUsage, "Invalid Password\n" + item.GetHelpText());
  }
  hash = item.HashText();
  return exit_code::kSuccess;
}

// Carries out one command. Each command reads its options from line_, logs on with the saved
// session through Connect, and asks the service through connection_, which fills model_. It then
// reports through Outcome, which reads result_. Every request and Find helper returns an exit
// code, and the steps chain only while that code is kSuccess.
class Controller {
 public:
  // `line`: the parsed command line, whose options the commands read.
  explicit Controller(const CommandLine& line);

  int Run();

 private:
  int Login(const std::vector<std::string>& args);
  int Logout();
  int Queues();
  // Asks whether the Shared queues' cluster is in reach, when the model has a Shared queue.
  int AskClusterState();
  int Tasks(const std::vector<std::string>& args);
  // Lists the tasks of `queue` as `listing` asks and adds a record each to `records`, with the
  // queue's id first when `withQueue`, and why each waits when `why`.
  int AddTaskRecords(ClientQueue& queue, ClientConnection::TaskListing listing, bool why,
                     bool withQueue, std::vector<Record>& records);
  int Show(const std::vector<std::string>& args);
  int Settings(const std::vector<std::string>& args);
  int Submit(const std::vector<std::string>& args);
  int SetStatus(const std::vector<std::string>& args, std::string_view status);
  int Set(std::vector<std::string> args);
  int AddQueue();
  int Users();
  int AddUser(const std::vector<std::string>& args);
  int Purge();
  static int SettingNames(const std::vector<std::string>& args);
  int Output(const std::vector<std::string>& args);
  int Why(const std::vector<std::string>& args);
  int Wait(const std::vector<std::string>& args);

  // Logs on with the saved session.
  int Connect(bool quietWhenSuspended = false);
  // Verifies an https:// service with the session's CA file, unless one is given otherwise.
  void UseSessionCaFile();
  int Outcome(std::string_view what, bool ok) {
    return RequestExitCode(kProgram, what, ok, result_);
  }
  // The queue, task or user a command names, after refreshing the model from the service.
  int FindQueue(const std::string& text, ClientQueue*& queue);
  int FindTask(ClientQueue& queue, const std::string& text, ClientTask*& task);
  int FindUser(const std::string& name, TOVNUserRights*& user);
  // The settings of the object named by `args` (after the scope word), which it consumes.
  int ResolveObject(std::vector<std::string>& args, std::vector<NamedSetting>& settings,
                    uint16_t& updateTarget, int32_t& key1, int32_t& key2, std::string& owner);
  // The same, for a listing: no arguments may follow the object; `key1` is its user or queue.
  int ReadSettings(std::vector<std::string> args, std::vector<NamedSetting>& settings,
                   int32_t& key1);
  int Update(TOVNConfigData& item, uint16_t updateTarget, int32_t key1, int32_t key2,
             const std::string& what);

  // The password source of login, set and add-user.
  PasswordSource TakePasswordSource() const;

  const CommandLine& line_;
  SavedSession saved_;
  std::string session_path_;
  bool json_;
  // --ca-file given on this command line: it wins over the session's.
  bool ca_file_given_;
  ClientModel model_;
  // Declared after model_, so the model exists before the connection that refers to it is built.
  ClientConnection connection_{model_};
  // The result of the last request, read by Outcome. Requests that must not disturb it use their
  // own result.
  TRequestResult result_;
};

// A --ca-file is applied here, before any request, and ca_file_given_ keeps the session's CA file
// from replacing it later.
Controller::Controller(const CommandLine& line)
    : line_(line), json_(line.Has("--json")), ca_file_given_(line.Has("--ca-file")) {
  std::string session;
  line.Value("--session", session);
  session_path_ = SessionFilePath(session);
  if (std::string caFile; line.Value("--ca-file", caFile)) SetHttpsCaFile(caFile);
}

PasswordSource Controller::TakePasswordSource() const {
  PasswordSource source;
  line_.Value("--password-file", source.file);
  line_.Value("--password-env", source.environmentVariable);
  return source;
}

// Commands taking no arguments go through noArguments, which refuses any. Hold, release, cancel
// and abort are all a change of status, each with its own status text.
int Controller::Run() {
  const std::string& command = line_.command;
  const std::vector<std::string>& args = line_.arguments;
  const auto noArguments = [&](int (Controller::*action)()) {
    return args.empty() ? (this->*action)() : Usage(command + " takes no arguments");
  };
  if (command == "login") return Login(args);
  if (command == "logout") return noArguments(&Controller::Logout);
  if (command == "queues") return noArguments(&Controller::Queues);
  if (command == "tasks") return Tasks(args);
  if (command == "show") return Show(args);
  if (command == "settings") return Settings(args);
  if (command == "submit") return Submit(args);
  if (command == "hold") return SetStatus(args, "Held");
  if (command == "release") return SetStatus(args, "Ready");
  if (command == "cancel") return SetStatus(args, "Cancelled");
  if (command == "abort") return SetStatus(args, "Aborted");
  if (command == "set") return Set(args);
  if (command == "add-queue") return noArguments(&Controller::AddQueue);
  if (command == "users") return noArguments(&Controller::Users);
  if (command == "add-user") return AddUser(args);
  if (command == "purge") return noArguments(&Controller::Purge);
  if (command == "output") return Output(args);
  if (command == "setting-names") return SettingNames(args);
  if (command == "why") return Why(args);
  if (command == "wait") return Wait(args);
  return Usage("unknown command \"" + command + "\"");
}

// Host and user default to the last ones the configuration remembers, or LocalHost when there is
// none. The user name is checked before any password is asked for, and the session is written only
// after the service accepts the logon.
int Controller::Login(const std::vector<std::string>& args) {
  const PasswordSource source = TakePasswordSource();
  if (args.size() > 2) return Usage("login takes a host and a user");
  TOVNRQMConfiguration config;
  const std::string hostText =
      !args.empty() ? args[0]
                    : (config.LastLogonHost().empty() ? "LocalHost" : config.LastLogonHost());
  const std::string userText = args.size() > 1 ? args[1] : config.LastLogonUser();
  std::string url;
  std::string error;
  if (!HostTextToServiceUrl(hostText, config.DefaultTcpPort(), url)) {
    return Usage("Host Name or IP Address Required");
  }
  TOVNUserName& user = model_.UserName;
  user.Value = TrimBlanks(userText);
  if (user.Value.empty() || !user.IsValid()) {
    return Usage("Invalid User Name\n" + user.GetHelpText());
  }
  ClientSession& session = connection_.Session();
  session.ServiceUrl = url;
  session.UserName = user.Value;
  // saved_ starts empty, so nothing from an earlier session carries over except a CA file for the
  // same service.
  saved_ = {};
  if (!IsHttpsServiceUrl(url)) {
    // Nothing to verify.
  } else if (std::string given; line_.Value("--ca-file", given)) {
    std::error_code failed;
    // The path is made absolute and normal so that later commands run from another folder still
    // find the file. A path that cannot be made absolute, or that holds a line break, is refused.
    saved_.caFile = std::filesystem::absolute(given, failed).lexically_normal().string();
    if (failed || saved_.caFile.find_first_of("\r\n") != std::string::npos) {
      return Usage("--ca-file: unusable path \"" + given + "\"");
    }
  } else if (SavedSession earlier;
             ReadSession(session_path_, earlier, error) && earlier.serviceUrl == url) {
    // Logging on again to the same service keeps the CA file given before.
    saved_.caFile = earlier.caFile;
    // The earlier CA file is kept only for the same service URL, and is applied now so this logon
    // already verifies with it.
    UseSessionCaFile();
  }
  // The password is read only after the URL, user and CA file are settled, and its hash goes
  // straight into the session.
  const int read =
      ReadPasswordHash(source, "Password for " + user.Value + ": ", false, session.PasswordHash);
  if (read != exit_code::kSuccess) return read;
  const int code = Outcome("Logon", connection_.RequestLogon(result_));
  if (code != exit_code::kSuccess) return code;
  saved_.serviceUrl = session.ServiceUrl;
  saved_.userName = session.UserName;
  saved_.passwordHash = session.PasswordHash;
  if (!WriteSession(session_path_, saved_, error)) return Fail(exit_code::kNoCredentials, error);
  // Remembering host and user in the configuration is skipped without a data folder. A failure
  // there is only reported, since the logon and the session already stand.
  if (!config.DataFolder().empty() && !config.Save(session.UserName, hostText)) {
    std::cerr << kProgram << ": " << config.LastErrorText() << "\n";
  }
  // The service may demand a new password. The command still succeeds and only tells how to set
  // one.
  if (session.ForceNewPassword) {
    std::cerr << "Your password must be changed - please supply a new password.\n"
              << "(selvanectl set user " << session.UserName << " PasswordHash)\n";
  }
  return exit_code::kSuccess;
}

int Controller::Logout() {
  std::string error;
  // Logout needs no service: it only removes the session file.
  return RemoveSession(session_path_, error) ? exit_code::kSuccess
                                             : Fail(exit_code::kNoCredentials, error);
}

// CA files take precedence in this order: --ca-file on this line, then SELVANE_CA_FILE, then the
// session's. The session's file is applied only when neither of the others is there.
void Controller::UseSessionCaFile() {
  if (!ca_file_given_ && !saved_.caFile.empty() && EnvironmentText("SELVANE_CA_FILE").empty()) {
    SetHttpsCaFile(saved_.caFile);
  }
}

// Every command logs on again from the session file. When that file cannot be read, the exit code
// is kNoCredentials.
int Controller::Connect(bool quietWhenSuspended) {
  std::string error;
  if (!ReadSession(session_path_, saved_, error)) return Fail(exit_code::kNoCredentials, error);
  UseSessionCaFile();
  ClientSession& session = connection_.Session();
  session.ServiceUrl = saved_.serviceUrl;
  session.UserName = saved_.userName;
  session.PasswordHash = saved_.passwordHash;
  const bool ok = connection_.RequestLogon(result_);
  // With quietWhenSuspended, a suspended service (status 199) gives kRefused without the message
  // Outcome would print, and leaves result_ for the caller to test.
  if (!ok && quietWhenSuspended && result_.Code == kSuspendedStatus) return exit_code::kRefused;
  return Outcome("Logon", ok);
}

// The queue list is asked for anew on every call, so the queue found is as the service has it now.
// A number that parses but names no queue gives kNotFound.
int Controller::FindQueue(const std::string& text, ClientQueue*& queue) {
  int32_t id = 0;
  if (!ParseInt32(text, id)) return Usage("\"" + text + "\" is not a queue number");
  const int code = Outcome("Queue List", connection_.RequestQueueListSync(result_));
  if (code != exit_code::kSuccess) return code;
  queue = model_.FindQueue(id);
  return queue != nullptr ? exit_code::kSuccess : Fail(exit_code::kNotFound, "no queue " + text);
}

// On success the task has been listed and its run control asked for, and the code returned is that
// of the run control request.
int Controller::FindTask(ClientQueue& queue, const std::string& text, ClientTask*& task) {
  int32_t id = 0;
  if (!ParseInt32(text, id)) return Usage("\"" + text + "\" is not a task number");
  // Only the task is asked for: the page that starts at it.
  if (id < 1) {
    return Fail(exit_code::kNotFound,
                "no task " + text + " in queue " + queue.QueueId.GetValueText());
  }
  ClientConnection::TaskListing listing;
  listing.From = id;
  listing.Limit = 1;
  bool changed = false;
  const int code = Outcome("Queue Tasks", connection_.RequestQueueTaskPages(
                                              queue.QueueId.Value, listing, changed, result_));
  if (code != exit_code::kSuccess) return code;
  // A task absent from the model after the listing gives kNotFound.
  task = queue.FindTask(id);
  if (task == nullptr) {
    return Fail(exit_code::kNotFound,
                "no task " + text + " in queue " + queue.QueueId.GetValueText());
  }
  return Outcome("Task Run Control",
                 connection_.RequestTaskControl(queue.QueueId.Value, id, result_));
}

int Controller::FindUser(const std::string& name, TOVNUserRights*& user) {
  const int code = Outcome("User List", connection_.RequestUserListSync(result_));
  if (code != exit_code::kSuccess) return code;
  user = model_.FindUser(name);
  return user != nullptr ? exit_code::kSuccess : Fail(exit_code::kNotFound, "no user " + name);
}

// The queue list, and then the cluster state when a Shared queue exists, must both succeed before
// anything is printed.
int Controller::Queues() {
  int code = Connect();
  if (code == exit_code::kSuccess)
    code = Outcome("Queue List", connection_.RequestQueueListSync(result_));
  if (code == exit_code::kSuccess) code = AskClusterState();
  if (code != exit_code::kSuccess) return code;
  std::vector<Record> records;
  for (int32_t i = 0; i < model_.Queues.Count(); ++i) {
    const ClientQueue& q = *model_.Queues.DataAt(i);
    records.push_back({NumberField("Id", q.QueueId.Value), ItemField("Status", q.Status),
                       ItemField("RunStatus", q.RunStatus), ItemField("Poll", q.Poll),
                       TextField("Title", q.Title.Value),
                       TextField("TaskFolder", q.TaskFolder.Value), ItemField("Type", q.Type)});
    // Beside the table, which keeps its columns; in JSON as a field of that queue alone.
    if (const std::string cluster = ClusterText(model_, q); !cluster.empty()) {
      if (json_) {
        records.back().push_back(TextField("Cluster", cluster));
      } else {
        std::cerr << kProgram << ": queue " << q.QueueId.Value << ": its cluster is " << cluster
                  << "\n";
      }
    }
  }
  PrintListing(std::cout, records, json_);
  return exit_code::kSuccess;
}

int Controller::AskClusterState() {
  bool shared = false;
  // Type.Value is true for a Shared queue, and one such queue is enough to ask.
  for (int32_t i = 0; i < model_.Queues.Count(); ++i) shared |= model_.Queues.DataAt(i)->Type.Value;
  if (!shared) return exit_code::kSuccess;
  return Outcome("Cluster State", connection_.RequestClusterState(result_));
}

// Options are checked before logging on, so a bad --limit or --status costs no request.
int Controller::Tasks(const std::vector<std::string>& args) {
  ClientConnection::TaskListing listing;
  std::string limit;
  if (line_.Value("--limit", limit)) {
    if (!ParseInt32(limit, listing.Limit) || listing.Limit < 1) {
      return Usage("--limit takes a number of tasks above 0");
    }
  }
  std::string statusText;
  if (line_.Value("--status", statusText)) {
    // --status is read through a task status item, so it takes the same names, in any case, and
    // the same numbers that set takes.
    TOVNTaskStatus status;
    std::string error;
    if (!SetItemText(status, statusText, false, error)) return Usage(error);
    listing.Status = status.Value;
  }
  const bool why = line_.Has("--why");
  // With no queue, every queue is listed and each record starts with a Queue field.
  if (args.size() > 1) return Usage("tasks takes a queue number, or none for every queue");
  int code = Connect();
  std::vector<ClientQueue*> queues;
  if (code == exit_code::kSuccess && args.size() == 1) {
    ClientQueue* queue = nullptr;
    code = FindQueue(args[0], queue);
    queues.push_back(queue);
  } else if (code == exit_code::kSuccess) {
    code = Outcome("Queue List", connection_.RequestQueueListSync(result_));
    for (int32_t i = 0; i < model_.Queues.Count(); ++i) queues.push_back(model_.Queues.DataAt(i));
  }
  std::vector<Record> records;
  // Once a queue fails, the rest are skipped and its code is returned without printing anything.
  for (ClientQueue* queue : queues) {
    if (code == exit_code::kSuccess)
      code = AddTaskRecords(*queue, listing, why, args.empty(), records);
  }
  if (code != exit_code::kSuccess) return code;
  PrintListing(std::cout, records, json_);
  return exit_code::kSuccess;
}

// `listing` is a copy, so whatever a request does to it, every queue's request starts from the
// caller's From, Limit and Status.
int Controller::AddTaskRecords(ClientQueue& queue, ClientConnection::TaskListing listing, bool why,
                               bool withQueue, std::vector<Record>& records) {
  const int32_t queueId = queue.QueueId.Value;
  bool changed = false;
  int code =
      Outcome("Queue Tasks", connection_.RequestQueueTaskPages(queueId, listing, changed, result_));
  if (code != exit_code::kSuccess) return code;
  // A change during the listing is only reported, and the records are still built from what
  // arrived.
  if (changed) {
    std::cerr << kProgram << ": the tasks of queue " << queueId
              << " changed while they were listed\n";
  }
  // Run control is asked for the queue with task number 0 before the records are built from the
  // model.
  code = Outcome("Task Run Control", connection_.RequestTaskControl(queueId, 0, result_));
  if (code != exit_code::kSuccess) return code;
  if (why) {
    code = Outcome("Wait Reasons", connection_.RequestWaitReasons(queueId, 0, result_));
    if (code != exit_code::kSuccess) return code;
  }
  // Filled by the wait reasons request, and read only with --why.
  const std::map<int32_t, std::vector<WaitReason>>& waits = model_.WaitReasons.Tasks;
  for (int32_t i = 0; i < queue.Tasks.Count(); ++i) {
    const ClientTask& t = *queue.Tasks.DataAt(i);
    Record record;
    if (withQueue) record.push_back(NumberField("Queue", queueId));
    record.insert(record.end(),
                  {NumberField("Id", t.TaskId.Value), ItemField("Status", t.Status),
                   ItemField("Priority", t.Priority), ItemField("TrigDate", t.TrigDate),
                   ItemField("TrigTime", t.TrigTime), ItemField("RunStatus", t.RunStatus),
                   TextField("Title", t.Title.Value), TextField("Command", t.Command.Value),
                   ItemField("TimeLimit", t.TimeLimit), ItemField("Retries", t.Retries),
                   NumberField("Attempt", t.Attempt), TextField("After", t.After.Value)});
    if (why) {
      // Only Ready and Held tasks wait; the others (and a task added since) show nothing.
      const auto found = waits.find(t.TaskId.Value);
      record.push_back(TextField("Waiting Because",
                                 found == waits.end() ? "" : ShortWaitSummary(found->second)));
    }
    records.push_back(std::move(record));
  }
  return exit_code::kSuccess;
}

// --next is checked before logging on. ReadSettings then logs on, finds the queue and the task,
// and leaves both in model_.
int Controller::Show(const std::vector<std::string>& args) {
  std::string nextText;
  int32_t next = 0;
  if (line_.Value("--next", nextText) &&
      (!ParseInt32(nextText, next) || next < 1 || next > protocol::format::sntm::kMaxCount)) {
    return Usage("--next takes a number of trigger times from 1 to 1000");
  }
  if (args.size() != 2) return Usage("show takes a queue and a task number");
  std::vector<NamedSetting> settings;
  int32_t queueId = 0;
  const int code = ReadSettings({"task", args[0], args[1]}, settings, queueId);
  if (code != exit_code::kSuccess) return code;
  // Which engine runs the task: a Shared queue's runs are cluster jobs.
  Record record = SettingsRecord(settings);
  // ReadSettings has just found this queue, so it is in the model.
  const ClientQueue& queue = *model_.FindQueue(queueId);
  record.push_back(ItemField("QueueType", queue.Type));
  // Attempts is added only for a task that may retry.
  if (const ClientTask* task = model_.FindQueue(queueId)->FindTask(std::stoi(args[1]));
      task != nullptr && task->Retries.Value > 0) {
    record.push_back(TextField("Attempts", AttemptText(*task)));
  }
  // The cluster state is asked for after the record is built; if that request fails, the command
  // ends before printing anything.
  if (const int asked = AskClusterState(); asked != exit_code::kSuccess) return asked;
  if (const std::string cluster = ClusterText(model_, queue); !cluster.empty()) {
    record.push_back(TextField("QueueCluster", cluster));
  }
  if (next > 0) {
    int32_t taskId = 0;
    // args[1] was already parsed as a number in FindTask, so this parse succeeds.
    ParseInt32(args[1], taskId);
    const int asked = Outcome("Next Trigger Times",
                              connection_.RequestNextTriggers(queueId, taskId, next, result_));
    if (asked != exit_code::kSuccess) return asked;
    const NextTriggers& times = model_.NextRuns.Next;
    std::string text;
    std::string json = "[";
    // Each time goes into both forms: comma-separated text for the table and a JSON array, so the
    // field prints as an array under --json.
    for (const PackedDateTime& time : times.times) {
      text += (text.empty() ? "" : ", ") + IsoDateTimeText(time);
      json += (json.size() > 1 ? "," : "") + JsonQuoted(IsoDateTimeText(time));
    }
    record.push_back({"NextTriggers", text, json + "]"});
    record.push_back(TextField("NextTriggersEnd", times.end));
    record.push_back(TextField("NextTriggersAssume", kNextTriggersAssumption));
  }
  PrintRecord(std::cout, record, json_);
  // OutputRuns is a plain line, so JSON output ends with the record.
  if (json_) return code;
  // The kept runs only: a window that starts past the end of any output carries no bytes. Users
  // who may not read the task's output see no such line.
  int32_t taskId = 0;
  TRequestResult result;
  // A local result leaves result_ and the exit code untouched. When the request fails, the line is
  // simply left out.
  if (ParseInt32(args[1], taskId) &&
      connection_.RequestRunOutput(queueId, taskId, 0, INT32_MAX, result)) {
    const ClientRunOutput& output = model_.RunOutput;
    // Run 0 in the reply means no run's output is kept.
    std::cout << "OutputRuns: "
              << (output.Run == 0
                      ? std::string("none")
                      : std::to_string(output.FirstRun) + " to " + std::to_string(output.LastRun))
              << "\n";
  }
  return code;
}

// Output is read in windows from `offset`. Each reply's bytes are printed and counted, and the
// next request starts after them, at once while the run holds more than has been read.
int Controller::Output(const std::vector<std::string>& args) {
  const bool follow = line_.Has("--follow");
  int32_t run = 0;
  // Run 0 asks for the newest run, so --run must be 1 or more.
  if (std::string runText; line_.Value("--run", runText)) {
    if (!ParseInt32(runText, run) || run <= 0) return Usage("--run takes a run number");
  }
  if (args.size() != 2) return Usage("output takes a queue and a task number");
  ClientQueue* queue = nullptr;
  ClientTask* task = nullptr;
  int code = Connect();
  if (code == exit_code::kSuccess) code = FindQueue(args[0], queue);
  if (code == exit_code::kSuccess) code = FindTask(*queue, args[1], task);
  if (code != exit_code::kSuccess) return code;
  const int32_t queueId = queue->QueueId.Value;
  const int32_t taskId = task->TaskId.Value;
  const ClientRunOutput& output = model_.RunOutput;
  int32_t offset = 0;
  std::string recent;  // the last bytes printed, where the end line is looked for
  auto pause = kFirstFollowPause;
  while (true) {
    code =
        Outcome("Task Output", connection_.RequestRunOutput(queueId, taskId, run, offset, result_));
    if (code != exit_code::kSuccess) return code;
    std::cout << output.Data << std::flush;
    // Example: with 100 bytes kept and 50 new, 150 - 128 = 22 bytes are cut, keeping the last 128.
    // With 20 kept and 40 new, max(60, 128) - 128 = 0, so all 60 are kept.
    recent = (recent + output.Data)
                 .substr(std::max<std::size_t>(recent.size() + output.Data.size(), kEndLineRoom) -
                         kEndLineRoom);
    offset += static_cast<int32_t>(output.Data.size());
    run = output.Run;  // a follow stays with the run it started on
    const bool more = offset < output.Size;
    if (more) continue;
    // Without --follow, the command ends once all the bytes present at that time have been
    // printed.
    if (!follow) return exit_code::kSuccess;
    // A followed run ends once it is known and no longer being written. The exit code is kSuccess
    // only when the succeeded end line is among the last bytes, and kRunFailed otherwise.
    if (run != 0 && !output.Writing) {
      return recent.find(kSucceededLine) != std::string::npos ? exit_code::kSuccess
                                                              : exit_code::kRunFailed;
    }
    // An empty reply doubles the pause, up to 4 s, and any output brings it back to 250 ms.
    pause = output.Data.empty() ? std::min(pause * 2, kLastFollowPause) : kFirstFollowPause;
    std::this_thread::sleep_for(pause);
  }
}

// Prints every condition that holds the task, or that it is due.
int Controller::Why(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("why takes a queue and a task number");
  std::vector<WaitReason> reasons;
  int32_t queueId = 0;
  int32_t taskId = 0;
  // Connect(true) leaves a suspended service's refusal unprinted, so that it can be shown as the
  // reason instead.
  int code = Connect(true);
  if (code != exit_code::kSuccess && result_.Code == kSuspendedStatus) {
    // A suspended service answers nothing but that: it is the reason, whatever the task.
    if (!ParseInt32(args[0], queueId)) return Usage("\"" + args[0] + "\" is not a queue number");
    if (!ParseInt32(args[1], taskId)) return Usage("\"" + args[1] + "\" is not a task number");
    // Both numbers are still checked, but the task is not looked up, since the suspended service
    // answers nothing else.
    reasons.push_back({.kind = wait_kind::kServiceSuspended});
  } else {
    ClientQueue* queue = nullptr;
    ClientTask* task = nullptr;
    if (code == exit_code::kSuccess) code = FindQueue(args[0], queue);
    if (code == exit_code::kSuccess) code = FindTask(*queue, args[1], task);
    if (code != exit_code::kSuccess) return code;
    queueId = queue->QueueId.Value;
    taskId = task->TaskId.Value;
    code = Outcome("Wait Reasons", connection_.RequestWaitReasons(queueId, taskId, result_));
    if (code != exit_code::kSuccess) return code;
    // A task with no entry gets an empty list from operator[], which reads as due.
    reasons = model_.WaitReasons.Tasks[taskId];
  }
  if (json_) {
    // Due is true exactly when no reason holds the task. Reasons carries both a short summary and
    // the JSON array.
    PrintRecord(std::cout,
                {NumberField("Queue", queueId),
                 NumberField("Task", taskId),
                 FlagField("Due", reasons.empty(), reasons.empty() ? "Yes" : "No"),
                 {"Reasons", ShortWaitSummary(reasons), ReasonsJson(reasons)}},
                true);
    return exit_code::kSuccess;
  }
  std::cout << "Task " << taskId << " on queue " << queueId;
  if (reasons.empty()) {
    std::cout << ": " << WaitText({}) << "\n";
    return exit_code::kSuccess;
  }
  std::cout << " has not started:\n";
  for (const WaitReason& reason : reasons) std::cout << "  - " << WaitText(reason) << "\n";
  return exit_code::kSuccess;
}

// Polls the queue until every named task has ended. It returns kTasksFailed when any ended other
// than Completed with a completed run, and kWaitTimedOut when --timeout passes first.
int Controller::Wait(const std::vector<std::string>& args) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (std::string text; line_.Value("--timeout", text)) {
    int32_t seconds = 0;
    if (!ParseDurationText(text, kMaxWaitSeconds, seconds)) {
      return Usage("--timeout takes a time: seconds, or 90m, 1h30m, 2d (at most 366d)");
    }
    // steady_clock keeps the deadline unaffected by changes to the wall clock.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  }
  if (args.size() < 2) return Usage("wait takes a queue and one or more task numbers");
  if (args.size() - 1 > kMaxWaitedTasks) {
    return Usage("wait takes at most " + std::to_string(kMaxWaitedTasks) + " tasks");
  }
  std::vector<int32_t> pending;
  for (std::size_t i = 1; i < args.size(); ++i) {
    int32_t id = 0;
    if (!ParseInt32(args[i], id)) return Usage("\"" + args[i] + "\" is not a task number");
    // A repeated task number is waited for once: "wait 3 7 7 8" waits for tasks 7 and 8 of queue
    // 3.
    if (std::find(pending.begin(), pending.end(), id) == pending.end()) pending.push_back(id);
  }
  ClientQueue* queue = nullptr;
  int code = Connect();
  if (code == exit_code::kSuccess) code = FindQueue(args[0], queue);
  // Each task must be known when the wait starts; one that is gone later was purged.
  for (std::size_t i = 0; code == exit_code::kSuccess && i < pending.size(); ++i) {
    ClientTask* task = nullptr;
    // FindTask gives kNotFound for a task that does not exist now, so the wait never starts with
    // an unknown id.
    code = FindTask(*queue, std::to_string(pending[i]), task);
  }
  if (code != exit_code::kSuccess) return code;
  const int32_t queueId = queue->QueueId.Value;
  bool failed = false;
  auto pause = kFirstWaitPause;
  while (true) {
    // Tasks close together are asked for in one listing of their ids' range; others one by one.
    const auto [low, high] = std::minmax_element(pending.begin(), pending.end());
    // Ids within kWaitRangeTasks of each other are read with one listing of span tasks from the
    // highest id: for 12 and 5 that is From 12, Limit 8. Ids further apart are each read alone.
    const int32_t from = *high;
    const int64_t span = int64_t{*high} - *low + 1;
    const bool together = span <= kWaitRangeTasks;
    for (auto it = pending.begin(); it != pending.end();) {
      // In the together case, the listing is asked for whenever the iterator stands at the front
      // of the list, and the other tasks are read from the model it refreshed.
      if (!together || it == pending.begin()) {
        ClientConnection::TaskListing listing;
        listing.From = together ? from : *it;
        listing.Limit = together ? static_cast<int32_t>(span) : 1;
        bool changed = false;
        code = Outcome("Queue Tasks",
                       connection_.RequestQueueTaskPages(queueId, listing, changed, result_));
        if (code != exit_code::kSuccess) return code;
      }
      const ClientTask* task = queue->FindTask(*it);
      const std::string name = "task " + std::to_string(*it) + " on queue " + args[0];
      // A task gone from the model after it was known at the start counts as a failure, since its
      // end is unknown.
      if (task == nullptr) {
        std::cerr << kProgram << ": " << name
                  << " was purged before its end was seen; how it ended is not known\n";
        failed = true;
      } else if (const int32_t status = task->Status.Value; status == task_status::kCompleted ||
                                                            status == task_status::kAborted ||
                                                            status == task_status::kCancelled) {
        // Completed with a completed run is the only good end. An Aborted or Cancelled task, or a
        // Completed one whose run did not complete, is reported and makes the result kTasksFailed,
        // while the wait goes on for the rest.
        if (status != task_status::kCompleted || task->RunStatus.Value != run_status::kCompleted) {
          std::cerr << kProgram << ": " << name << " ended " << task->Status.GetValueName()
                    << " (run " << task->RunStatus.GetValueName() << ")\n";
          failed = true;
        }
      } else {
        // A task that has not yet ended stays pending for the next round.
        ++it;
        continue;
      }
      it = pending.erase(it);
    }
    // Once every task has ended, any failure seen along the way decides the code.
    if (pending.empty()) return failed ? exit_code::kTasksFailed : exit_code::kSuccess;
    auto sleep = std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause);
    if (deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *deadline) {
        std::string left;
        for (const int32_t id : pending) left += " " + std::to_string(id);
        std::cerr << kProgram << ": the timeout passed; still to end on queue " << args[0] << ":"
                  << left << "\n";
        return exit_code::kWaitTimedOut;
      }
      // The sleep never passes the deadline, so the round after it finds the deadline reached and
      // reports the tasks still pending.
      sleep = std::min(sleep, *deadline - now);
    }
    std::this_thread::sleep_for(sleep);
    pause = std::min(pause * 2, kLastWaitPause);
  }
}

// Consumes the scope word and its object: system takes 1 argument, queue and user 2, task 3. On
// success `args` holds only what follows, and `settings` point into model_, which the Find helpers
// have just refreshed.
int Controller::ResolveObject(std::vector<std::string>& args, std::vector<NamedSetting>& settings,
                              uint16_t& updateTarget, int32_t& key1, int32_t& key2,
                              std::string& owner) {
  if (args.empty()) return Usage("name system, queue QUEUE, task QUEUE TASK or user USER");
  const std::string scope = args[0];
  const std::size_t needed = scope == "system" ? 1 : scope == "task" ? 3 : 2;
  if (scope != "system" && scope != "queue" && scope != "task" && scope != "user") {
    return Usage("unknown scope \"" + scope + "\"");
  }
  if (args.size() < needed) return Usage(scope + " needs its number or name");
  int code = Connect();
  ClientQueue* queue = nullptr;
  // Keys the scope does not use stay 0: system sets none, queue and user set key1, and task sets
  // key1 to the queue and key2 to the task.
  key1 = key2 = 0;
  if (code != exit_code::kSuccess) return code;
  if (scope == "system") {
    // The system scope asks for the queue list before taking the system settings from model_.
    code = Outcome("Queue List", connection_.RequestQueueListSync(result_));
    settings = SystemSettings(model_);
    updateTarget = target::kUpdateSystem;
    owner = "System";
  } else if (scope == "user") {
    TOVNUserRights* user = nullptr;
    code = FindUser(args[1], user);
    if (code != exit_code::kSuccess) return code;
    settings = UserSettings(*user);
    updateTarget = target::kUpdateUser;
    key1 = user->UserId.Value;
    owner = "User " + user->UserName.Value.str();
  } else {
    code = FindQueue(args[1], queue);
    if (code != exit_code::kSuccess) return code;
    key1 = queue->QueueId.Value;
    settings = QueueSettings(*queue);
    updateTarget = target::kUpdateQueue;
    // `owner` names the object in messages, as in "Queue #3 Title" for the value given on the
    // command line.
    owner = "Queue #" + args[1];
    if (scope == "task") {
      ClientTask* task = nullptr;
      code = FindTask(*queue, args[2], task);
      if (code != exit_code::kSuccess) return code;
      key2 = task->TaskId.Value;
      settings = TaskSettings(*task);
      updateTarget = target::kUpdateTask;
      owner = "Task #" + args[2];
    }
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(needed));
  return code;
}

// `args` is taken by value, so the caller's vector is not consumed.
int Controller::ReadSettings(std::vector<std::string> args, std::vector<NamedSetting>& settings,
                             int32_t& key1) {
  uint16_t updateTarget = 0;
  int32_t key2 = 0;
  std::string owner;
  const int code = ResolveObject(args, settings, updateTarget, key1, key2, owner);
  if (code != exit_code::kSuccess) return code;
  // A listing takes nothing after the object: "settings queue 3 Title" is refused because of
  // "Title".
  return args.empty() ? exit_code::kSuccess : Usage("unexpected argument \"" + args[0] + "\"");
}

int Controller::Settings(const std::vector<std::string>& args) {
  std::vector<NamedSetting> settings;
  int32_t key1 = 0;
  const int code = ReadSettings(args, settings, key1);
  if (code == exit_code::kSuccess) PrintRecord(std::cout, SettingsRecord(settings), json_);
  return code;
}

// The service's update is a compare-and-set that sends the item's new Value against its
// CommittedValue. An item that does not report itself modified sends nothing and succeeds with a
// note.
int Controller::Update(TOVNConfigData& item, uint16_t updateTarget, int32_t key1, int32_t key2,
                       const std::string& what) {
  if (!item.IsModified()) {
    std::cerr << kProgram << ": " << what << " already holds that value\n";
    return exit_code::kSuccess;
  }
  return Outcome(what, connection_.RequestItemUpdate(item, updateTarget, key1, key2, result_));
}

// The order matters: --expect first overwrites the committed value, then the new text goes into
// Value, and Update sends both.
int Controller::Set(std::vector<std::string> args) {
  std::string expected;
  const bool expect = line_.Value("--expect", expected);
  const PasswordSource source = TakePasswordSource();
  std::vector<NamedSetting> settings;
  uint16_t updateTarget = 0;
  int32_t key1 = 0;
  int32_t key2 = 0;
  std::string owner;
  int code = ResolveObject(args, settings, updateTarget, key1, key2, owner);
  if (code != exit_code::kSuccess) return code;
  if (args.empty()) return Usage("set needs a setting name");
  // A misspelled name gets the closest updatable names suggested.
  const NamedSetting* setting = FindSetting(settings, args[0]);
  if (setting == nullptr) {
    std::vector<std::string> names;
    for (const NamedSetting& known : settings) {
      // Unused right slots, named kNoRemote, are left out of the suggestions.
      if (known.updatable && known.name != kNoRemote) names.push_back(known.name);
    }
    return Fail(exit_code::kNotFound, "no setting " + args[0] +
                                          DidYouMean(ClosestNames(args[0], names)) +
                                          " (\"selvanectl settings\" lists them)");
  }
  if (!setting->updatable) return Usage(setting->name + " cannot be changed remotely");
  TOVNConfigData& item = *setting->item;
  const std::string what = owner + " " + setting->name;
  std::string error;
  // --expect is parsed as the committed value, so it replaces what the service reported.
  if (expect && !SetItemText(item, expected, true, error)) return Usage(error);

  // A password hash takes no value argument: the new password is read, confirmed and hashed as for
  // add-user.
  if (auto* hash = dynamic_cast<TOVNPasswordHash*>(&item)) {
    if (args.size() != 1)
      return Usage("give the new password as for login, not on the command line");
    std::string newHash;
    code = ReadPasswordHash(source, "New password: ", true, newHash);
    if (code != exit_code::kSuccess) return code;
    hash->Value = newHash;
    ClientSession& session = connection_.Session();
    // One's own password goes to kUpdateOwnPassword, anyone else's to kUpdateUser.
    const bool own = key1 == session.UserIdNumber;
    // The service shows password hashes only to holders of "User Rights"; a user's own hash
    // is the one the session logged on with.
    if (own && !expect) hash->CommittedValue = session.PasswordHash;
    code = Update(item, own ? target::kUpdateOwnPassword : target::kUpdateUser, key1, 0, what);
    // After one's own password changes, the session file is rewritten with the new hash, so the
    // next commands log on with it.
    if (code == exit_code::kSuccess && own) {
      session.PasswordHash = saved_.passwordHash = newHash;
      if (!WriteSession(session_path_, saved_, error)) {
        return Fail(exit_code::kNoCredentials, error);
      }
    }
    return code;
  }
  if (args.size() != 2) return Usage("set needs a setting name and one value");
  // The new value goes into Value only. A number out of range is refused here, before any update
  // is sent.
  if (!SetItemText(item, args[1], false, error)) return Usage(error);
  return Update(item, updateTarget, key1, key2, what);
}

// Hold, release, cancel and abort are set commands on Status; hold and release act on the whole
// queue when only a queue is given.
int Controller::SetStatus(const std::vector<std::string>& args, std::string_view status) {
  const std::string& command = line_.command;
  // Holding or releasing a queue sets its Status: none of its tasks starts while it is Held.
  const bool queueToo = status == "Held" || status == "Ready";
  if (queueToo && args.size() == 1) return Set({"queue", args[0], "Status", std::string(status)});
  if (args.size() != 2) {
    return Usage(command + " takes a queue and a task number" +
                 (queueToo ? std::string(", or a queue alone") : std::string()));
  }
  // Set logs on and reads the task, so afterwards model_ holds its committed status for the hint
  // below.
  const int code = Set({"task", args[0], args[1], "Status", std::string(status)});
  // What the refusal of a running task's hold or cancel does not say: how to stop it.
  int32_t queueId = 0;
  int32_t taskId = 0;
  ClientQueue* queue = ParseInt32(args[0], queueId) ? model_.FindQueue(queueId) : nullptr;
  const ClientTask* task =
      queue != nullptr && ParseInt32(args[1], taskId) ? queue->FindTask(taskId) : nullptr;
  // A kRejected hold or cancel of a Running task adds the abort command to try. Nothing is added
  // for other failures.
  if (code == exit_code::kRejected && task != nullptr &&
      task->Status.CommittedValue == task_status::kRunning &&
      (status == "Held" || status == "Cancelled")) {
    std::cerr << kProgram << ": task " << args[1] << " is running; to stop it: selvanectl abort "
              << args[0] << " " << args[1] << "\n";
  }
  return code;
}

// Everything but the queue comes from options, so the queue number is the only argument allowed.
// The options are checked before logging on.
int Controller::Submit(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("submit takes a queue number and task options");
  int32_t queueId = 0;
  if (!ParseInt32(args[0], queueId)) return Usage("\"" + args[0] + "\" is not a queue number");
  if (args.size() > 1) return Usage("submit takes a queue number and task options");
  TaskOptionParser options("", client_type::kRQM);
  std::string error;
  if (!options.TakeFrom(line_, error)) return Usage(error);
  protocol::ATCRB task;
  if (!options.Build(queueId, task, error)) return Usage(error);
  int code = Connect();
  if (code != exit_code::kSuccess) return code;
  // The submitter is the logged-on user.
  task.task.texts.submit_user = connection_.Session().UserName;
  task.task.texts.submit_address = "127.0.0.1";
  int32_t id = 0;
  code = Outcome("Add Task", connection_.RequestAddTask(task, id, result_));
  if (code == exit_code::kSuccess) std::cout << id << "\n";
  return code;
}

int Controller::AddQueue() {
  int code = Connect();
  int32_t id = 0;
  if (code == exit_code::kSuccess)
    code = Outcome("Add Queue", connection_.RequestAddQueue(id, result_));
  if (code == exit_code::kSuccess) std::cout << id << "\n";
  return code;
}

int Controller::Users() {
  int code = Connect();
  if (code == exit_code::kSuccess)
    code = Outcome("User List", connection_.RequestUserListSync(result_));
  if (code != exit_code::kSuccess) return code;
  std::vector<Record> records;
  for (int32_t i = 0; i < model_.Users.Count(); ++i) {
    const TOVNUserRights& u = *model_.Users.DataAt(i);
    std::string rights;
    // Only granted rights that have a name are listed, joined by commas.
    for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
      const TOVNAccessRightItem& right = *u.UserRights.RightAt(slot);
      if (right.Value && !right.RightName.empty()) {
        rights += (rights.empty() ? "" : ",") + right.RightName.str();
      }
    }
    records.push_back({NumberField("Id", u.UserId.Value), TextField("Name", u.UserName.Value),
                       ItemField("Deleted", u.Deleted),
                       ItemField("ForceNewPassword", u.ForceNewPassword),
                       TextField("Title", u.UserTitle.Value), TextField("Rights", rights)});
  }
  PrintListing(std::cout, records, json_);
  return exit_code::kSuccess;
}

int Controller::AddUser(const std::vector<std::string>& args) {
  const PasswordSource source = TakePasswordSource();
  std::string profile;
  std::string title;
  const bool force = line_.Has("--force-new-password");
  // --profile is one letter, A, P or S, in either case.
  if (!line_.Value("--profile", profile) || profile.size() != 1 ||
      std::string_view("APS").find(UpperText(profile)[0]) == std::string_view::npos) {
    return Usage("add-user needs --profile A, P or S");
  }
  const bool titled = line_.Value("--title", title);
  if (args.size() != 1) return Usage("add-user takes one user name");
  TOVNUserName name;
  name.Value = TrimBlanks(args[0]);
  if (name.Value.empty() || !name.IsValid())
    return Usage("Invalid User Name\n" + name.GetHelpText());
  protocol::AURB user;
  user.force_new_password = force;
  user.profile_letter = UpperText(profile)[0];
  user.texts.user_name = name.Value;
  // Without --title the user name becomes the title, and either is checked against TOVNUserTitle's
  // length before any request.
  user.texts.user_title = titled ? title : name.Value.str();
  const std::string refusal =
      LengthRefusal(TOVNUserTitle(), user.texts.user_title, "Invalid User Description");
  if (!refusal.empty()) return Usage(refusal);
  // The password is read, and confirmed, before logging on, so a mismatch costs no request.
  int code =
      ReadPasswordHash(source, "Password for " + name.Value + ": ", true, user.texts.password_hash);
  if (code == exit_code::kSuccess) code = Connect();
  int32_t id = 0;
  if (code == exit_code::kSuccess)
    code = Outcome("Add User", connection_.RequestAddUser(user, id, result_));
  if (code == exit_code::kSuccess) std::cout << id << "\n";
  return code;
}

int Controller::Purge() {
  const int code = Connect();
  return code == exit_code::kSuccess ? Outcome("Purge", connection_.RequestPurge(result_)) : code;
}

// Works on default-constructed objects, so the names are listed without a session or a service.
int Controller::SettingNames(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("setting-names takes system, queue, task or user");
  ClientModel model;
  ClientQueue queue;
  ClientTask task;
  TOVNUserRights user;
  std::vector<NamedSetting> settings;
  if (args[0] == "system") {
    settings = SystemSettings(model);
  } else if (args[0] == "queue") {
    settings = QueueSettings(queue);
  } else if (args[0] == "task") {
    settings = TaskSettings(task);
  } else if (args[0] == "user") {
    settings = UserSettings(user);
  } else {
    return Usage("unknown scope \"" + args[0] + "\"");
  }
  // The unused right slots carry the name "No Remote": nothing to offer.
  for (const NamedSetting& setting : settings) {
    if (setting.updatable && setting.name != kNoRemote) std::cout << setting.name << "\n";
  }
  return exit_code::kSuccess;
}

int Main(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  // The line is parsed before help and version are looked for, but its error is reported only
  // after them, so --help works even on a line that does not parse.
  const bool parsed = ParseCommandLine(args, kCommonOptions, ParsedCommands(), line, error);
  // Help and the version whatever else the line holds.
  if (AsksForHelp(args)) {
    PrintUsage(std::cout);
    return exit_code::kSuccess;
  }
  if (AsksForVersion(args)) {
    std::cout << VersionText(kProgram);
    return exit_code::kSuccess;
  }
  if (!parsed) return Usage(error);
  // Options alone, with no command, are a usage error.
  if (line.command.empty()) return Usage("no command");
  return Controller(line).Run();
}

}  // namespace
}  // namespace selvane

// argv[0] is dropped, so Main sees only the arguments.
int main(int argc, char** argv) {
  return selvane::Main(std::vector<std::string>(argv + 1, argv + argc));
}
