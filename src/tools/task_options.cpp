/*
 * Defines the task options that both tools share and turns them into an add-task request block.
 * Options arrive either word by word through Take or as name/value pairs through TakeFrom. Each
 * valued option is parsed at once into the pending task, its run control, or one of four flags
 * recording --every, --weekly, --monthly and --time. Build leaves the parser unchanged: it copies
 * that state, fills defaults such as the title, the trigger date and empty repeat masks, then
 * applies the length, quoting and repeat-rule checks the service applies, so a refusal carries the
 * service's reason. The one kTaskOptions table drives both lookup and help text.
 */
#include "tools/task_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "client/field_limits.h"
#include "common/date_routines.h"
#include "common/shell_words.h"
#include "common/text_routines.h"
#include "items/catalogue.h"
#include "items/day_masks.h"
#include "items/repeat_rule.h"
#include "items/run_control.h"

namespace selvane {

namespace {

// Each entry holds a name, a value placeholder and help text. An empty placeholder marks a flag,
// which Take and TakeFrom read with no value word.
constexpr OptionSpec kTaskOptions[] = {
    {"--command", "FILE",
     "command file in the queue's task folder (.EXE, .COM, .BAT, .CMD or .LNK); required"},
    {"--params", "TEXT",
     "its command line parameters, split into arguments as a shell splits words ('a b', \"a "
     "b\" and a\\ b are one argument) but never expanded (no $VARIABLES, globs or "
     "substitutions)"},
    {"--title", "TEXT",
     "title (default: the command and its parameters, or for selvane-bts "
     "\"BTS Run Of \" and the command)"},
    {"--priority", "N", "1 (first) to 9 (default 5)"},
    {"--date", "YYYY-MM-DD",
     "trigger date, at --time or else midnight (default: when the service receives the task)"},
    {"--time", "HH:MM[:SS]",
     "trigger time on --date; without --date its next occurrence: today while it is still to "
     "come, else tomorrow"},
    {"--held", "", "submit the task held; it runs once released"},
    {"--trigger-path", "PATH", "a file that must exist on the service's machine before it runs"},
    {"--every", "N", "repeat every N --units"},
    {"--units", "U", "with --every: Years, Days, Hours, Minutes or Seconds"},
    {"--from-end", "", "with --every: count from the end of the previous run"},
    {"--weekly", "DAYS", "repeat weekly on DAYS (sun,mon,tue,wed,thu,fri,sat)"},
    {"--monthly", "DAYS", "repeat monthly on DAYS (1 to 31, and last)"},
    {"--time-limit", "TIME", "stop a run after TIME (seconds, or 90m, 1h30m, 2d): it fails"},
    {"--retries", "N", "run a failed task again up to N times (0 to 10)"},
    {"--retry-delay", "TIME", "wait TIME before the first retry; doubled for each one after"},
    {"--after", "Q:T,...",
     "start only once these tasks (queue:task) have completed; a task that fails, is aborted or "
     "cancelled cancels this one"},
};

// Exact, case-sensitive match against the table; null for anything else, including a name that
// still carries "=value".
const OptionSpec* FindTaskOption(std::string_view name) {
  const auto found = std::find_if(std::begin(kTaskOptions), std::end(kTaskOptions),
                                  [&](const OptionSpec& option) { return option.name == name; });
  return found == std::end(kTaskOptions) ? nullptr : &*found;
}

}  // namespace

std::span<const OptionSpec> TaskOptionSpecs() { return kTaskOptions; }

std::string TaskOptionsHelp() { return "Task options:\n" + OptionsHelp(kTaskOptions, 25); }

namespace {

// Sunday comes first: WeekMaskText passes index + 1, so SUN is day 1 and SAT is day 7.
constexpr std::array<std::string_view, 7> kWeekDays = {"SUN", "MON", "TUE", "WED",
                                                       "THU", "FRI", "SAT"};
constexpr std::string_view kLastDay = "LAST";
constexpr int32_t kDefaultPriority = 5;

// The comma-separated names of `text`, upper-cased; none for a blank text.
std::vector<std::string> ListItems(std::string_view text) {
  std::vector<std::string> items;
  if (TrimBlanks(text).empty()) return items;
  std::size_t start = 0;
  // The loop runs while start <= size, so the piece after the last comma is taken even when it is
  // empty: "mon," gives MON and an empty item, which the mask parsers then refuse.
  while (start <= text.size()) {
    // find returns npos past the last comma, and min turns that into the text's end. For "mon,
    // tue" the pieces are "mon" and " tue", trimmed and upper-cased to MON and TUE.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    items.push_back(UpperText(TrimBlanks(text.substr(start, comma - start))));
    start = comma + 1;
  }
  return items;
}

bool WeekMaskText(std::string_view days, std::string& text) {
  TOVNTaskWeekMask mask;
  for (const std::string& day : ListItems(days)) {
    std::size_t index = 0;
    while (index < kWeekDays.size() && kWeekDays[index] != day) ++index;
    // A name that is not one of the seven, including an empty item, refuses the whole list.
    if (index == kWeekDays.size()) return false;
    mask.SetDay(static_cast<int32_t>(index) + 1, true);
  }
  text = mask.ValueText();
  return true;
}

bool MonthMaskText(std::string_view days, std::string& text) {
  TOVNTaskMonthMask mask;
  for (const std::string& day : ListItems(days)) {
    int32_t number = 0;
    if (day == kLastDay) {
      // LAST is marked as day 0 of the month mask.
      number = 0;
    } else if (!IsAllDigits(day) || !ParseInt32(day, number) || number < 1 || number > 31) {
      return false;
    }
    mask.SetDay(number, true);
  }
  text = mask.ValueText();
  return true;
}

bool ParseUnits(std::string_view text, int32_t& units) {
  const TOVNTaskRepUnits item;
  // Tries each unit code from kYears to kSeconds and compares its member name case-insensitively,
  // so "days" and "DAYS" both match.
  for (int32_t unit = repeat_units::kYears; unit <= repeat_units::kSeconds; ++unit) {
    if (UpperText(item.GetMemberName(unit)) == UpperText(text)) {
      units = unit;
      return true;
    }
  }
  return false;
}

// Splits "d<sep>d<sep>d" into decimal fields of the given widths.
bool ParseFields(std::string_view text, char separator, std::span<const std::size_t> widths,
                 std::span<int32_t> values) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // A separator is required before every field but the first, so a single-width layout never
    // looks for one.
    if (i > 0 && (at >= text.size() || text[at++] != separator)) return false;
    const std::string_view field = text.substr(at, widths[i]);
    // Each field must be exactly its width in digits: in "2024-3-01" the month field reads "3-"
    // and fails.
    if (field.size() != widths[i] || !IsAllDigits(field)) return false;
    // No field is wider than eight digits, so stoi stays within int32.
    values[i] = std::stoi(std::string(field));
    at += widths[i];
  }
  // Trailing text fails the parse: "13:05:00x" fills all three fields but stops at 8 of its 9
  // characters.
  return at == text.size();
}

}  // namespace

bool ParseDateText(std::string_view text, int32_t& date) {
  std::array<int32_t, 3> parts{};
  constexpr std::array<std::size_t, 3> kDashed = {4, 2, 2};
  constexpr std::array<std::size_t, 1> kPacked = {8};
  int32_t packed = 0;
  // "2024-03-01" is packed from its three parts. "20240301" is read as one eight-digit number and
  // taken as the packed value itself.
  if (ParseFields(text, '-', kDashed, parts)) {
    packed = PackDate(parts[0], parts[1], parts[2]);
  } else if (!ParseFields(text, '-', kPacked, std::span<int32_t>(&packed, 1))) {
    return false;
  }
  if (!IsValidPackedDate(packed, 1, 0)) return false;
  date = packed;
  return true;
}

bool ParseTimeText(std::string_view text, int32_t& time) {
  std::array<int32_t, 3> parts{};
  constexpr std::array<std::size_t, 3> kSeconds = {2, 2, 2};
  constexpr std::array<std::size_t, 2> kMinutes = {2, 2};
  // The three-field form is tried first. For "13:05" it fails at the missing second colon; the
  // two-field form then matches, and parts[2] keeps its zero start value, giving 13:05:00.
  if (!ParseFields(text, ':', kSeconds, parts) &&
      !ParseFields(text, ':', kMinutes, std::span<int32_t>(parts.data(), 2))) {
    return false;
  }
  const int32_t packed = PackTime(parts[0], parts[1], parts[2], 0);
  if (!IsValidPackedTime(packed)) return false;
  time = packed;
  return true;
}

std::string DateText(int32_t date) {
  // 0 is the unset date and gives empty text.
  if (date == 0) return {};
  return IntToTextZeroPadded(4, DateYear(date)) + "-" + IntToTextZeroPadded(2, DateMonth(date)) +
         "-" + IntToTextZeroPadded(2, DateDay(date));
}

std::string TimeText(int32_t time) {
  return IntToTextZeroPadded(2, TimeHours(time)) + ":" + IntToTextZeroPadded(2, TimeMinutes(time)) +
         ":" + IntToTextZeroPadded(2, TimeSeconds(time));
}

TaskOptionParser::TaskOptionParser(std::string_view titlePrefix, int32_t clientType)
    : title_prefix_(titlePrefix), client_type_(clientType) {
  // These defaults hold unless --held or --from-end changes them.
  task_.status = task_status::kReady;
  task_.priority = kDefaultPriority;
  task_.repeat_from_start = true;
}

bool TaskOptionParser::TakeFrom(const CommandLine& line, std::string& error) {
  for (const auto& [name, value] : line.options) {
    const OptionSpec* known = FindTaskOption(name);
    // Options that are not in kTaskOptions are left for the caller.
    if (known == nullptr) continue;
    // Rebuilt as words so that both entry routes go through the same parse in Take. A flag gets no
    // value word, so any value attached to it is dropped.
    std::vector<std::string> words = {name};
    if (!known->value.empty()) words.push_back(value);
    std::size_t at = 0;
    if (!Take(words, at, error)) return false;
  }
  return true;
}

bool TaskOptionParser::Take(const std::vector<std::string>& args, std::size_t& i,
                            std::string& error) {
  std::string name = args[i];
  std::string value;
  bool inlineValue = false;
  // "--priority=3" is split at its first '=' into name and value, so the value may itself contain
  // '='.
  if (const std::size_t equals = name.find('='); equals != std::string::npos) {
    value = name.substr(equals + 1);
    name.resize(equals);
    inlineValue = true;
  }
  // A flag moves past one word and refuses an inline value such as "--held=yes".
  const auto noValue = [&] {
    if (inlineValue) {
      error = name + " takes no value";
      return false;
    }
    ++i;
    return true;
  };
  if (name == "--held") {
    task_.status = task_status::kHeld;
    return noValue();
  }
  if (name == "--from-end") {
    task_.repeat_from_start = false;
    return noValue();
  }
  const OptionSpec* known = FindTaskOption(name);
  // Not a task option, or a flag other than the two above: false with error left empty, so the
  // caller can try its own options.
  if (known == nullptr || known->value.empty()) return false;
  if (!inlineValue) {
    // A separate value must follow in args; "--title" as the last word is refused.
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return false;
    }
    value = args[++i];
  }
  // i now points past the option and its value, whichever form was used.
  ++i;
  protocol::ATVB& texts = task_.texts;
  bool ok = true;
  if (name == "--command") {
    texts.command = value;
  } else if (name == "--params") {
    texts.parameters = value;
  } else if (name == "--title") {
    texts.title = value;
  } else if (name == "--trigger-path") {
    texts.trigger_path = value;
  } else if (name == "--priority") {
    ok = ParseInt32(value, task_.priority);
  } else if (name == "--date") {
    ok = ParseDateText(value, task_.trigger_date);
  } else if (name == "--time") {
    ok = ParseTimeText(value, task_.trigger_time);
    // Recorded separately because a trigger time of midnight cannot be told apart from no --time.
    time_given_ = true;
  } else if (name == "--every") {
    // 0 is read here and refused by the rule's check in Build, with the service's reason.
    ok = ParseInt32(value, task_.repeat_frequency) && task_.repeat_frequency >= 0;
    every_ = true;
  } else if (name == "--time-limit" || name == "--retry-delay") {
    const bool limit = name == "--time-limit";
    // Both durations share one parser with their own upper bounds, and each is written into its
    // own run-control field.
    ok = ParseDurationText(value, limit ? kMaxTimeLimitSeconds : kMaxRetryDelaySeconds,
                           limit ? control_.time_limit : control_.retry_delay);
  } else if (name == "--retries") {
    ok = ParseInt32(value, control_.retries) && ValidRetries(control_.retries);
  } else if (name == "--after") {
    std::vector<TaskRef> after;
    std::string why;
    ok = ParseAfterText(value, after, &why);
    if (!ok) {
      // A bad --after list reports the parser's reason instead of echoing the value.
      error = "invalid value for --after: " + why;
      return false;
    }
    // Stored as text rebuilt from the parsed references, not as the raw value.
    control_.after = AfterText(after);
  } else if (name == "--units") {
    ok = ParseUnits(value, task_.repeat_units);
  } else if (name == "--weekly") {
    ok = WeekMaskText(value, texts.week_mask);
    weekly_ = true;
  } else {
    ok = MonthMaskText(value, texts.month_mask);
    monthly_ = true;
  }
  // One message form for every other bad value, such as invalid value for --priority: "x".
  if (!ok) error = "invalid value for " + name + ": \"" + value + "\"";
  return ok;
}

bool TaskOptionParser::Build(int32_t queueId, protocol::ATCRB& controlled,
                             std::string& error) const {
  // Works on copies, so Build stays const and can be called again; control_'s own task is
  // overwritten by task_.
  controlled = control_;
  protocol::ATRB& task = controlled.task;
  task = task_;
  task.queue_number = queueId;
  task.client_type = client_type_;
  protocol::ATVB& texts = task.texts;
  if (texts.command.empty()) {
    error = "--command is required";
    return false;
  }
  // At most one repetition style is allowed: --weekly together with --every is refused.
  if (int(every_) + int(weekly_) + int(monthly_) > 1) {
    error = "choose one of --every, --weekly and --monthly";
    return false;
  }
  // --every and --units must come together, and --from-end needs --every. --weekly or --monthly
  // with --units also fails here, since units must then still be unset.
  if (every_ != (task.repeat_units != repeat_units::kNone) ||
      (!every_ && !task.repeat_from_start)) {
    error = "--every needs --units (and --units and --from-end need --every)";
    return false;
  }
  if (texts.title.empty()) {
    std::string title = title_prefix_ + texts.command;
    // With a prefix the parameters are left out: "BTS Run Of " and "job.bat" give "BTS Run Of
    // job.bat". With no prefix, "job.bat" and parameters " -x " give "job.bat -x".
    if (title_prefix_.empty() && !TrimBlanks(texts.parameters).empty()) {
      title += " " + TrimBlanks(texts.parameters);
    }
    // Cut to the title item's maximum length before the length checks below.
    texts.title = title.substr(0, static_cast<std::size_t>(TOVNTaskTitle().MaxLength));
  }
  // A time without a date is the next time the clock shows it, in this machine's local time.
  if (time_given_ && task.trigger_date == 0) {
    const PackedDateTime now = NowPackedDateTime();
    // Equal times count as today: at 14:00, --time 14:00 stays today, while --time 09:00 moves to
    // tomorrow.
    task.trigger_date = task.trigger_time >= now.time ? now.date : AddDays(now.date, 1);
  }
  // Texts longer than the service can take are refused here, with the item's help.
  const TOVNTaskCommand command;
  const TOVNTaskParams parameters;
  const TOVNTaskTitle title;
  const TOVNTaskTrigPath triggerPath;
  for (const auto& [item, text, message] :
       {std::tuple<const TOVNStringItem&, const std::string&, std::string_view>{
            command, texts.command, "Invalid Task Command Name"},
        {parameters, texts.parameters, "Invalid Task Command Line Parameters"},
        {title, texts.title, "Invalid Task Title"},
        {triggerPath, texts.trigger_path, "Invalid Task Trigger Path"}}) {
    // LengthRefusal gives empty text when the length fits; the first refusal ends Build with its
    // message.
    error = LengthRefusal(item, text, message);
    if (!error.empty()) return false;
  }
  // The parameters are later split as shell words, so text the splitter faults on is refused now,
  // with its reason.
  if (const std::string fault = ShellWordsFault(texts.parameters); !fault.empty()) {
    error = "Invalid Task Command Line Parameters: " + fault +
            " (--params is split as a shell splits words: quote with ' or \", escape with \\)";
    return false;
  }
  // Unset masks get an empty mask's text, so both masks parse below and the block carries both.
  if (texts.week_mask.empty()) texts.week_mask = TOVNTaskWeekMask().ValueText();
  if (texts.month_mask.empty()) texts.month_mask = TOVNTaskMonthMask().ValueText();
  task.repeating = every_ || weekly_ || monthly_;
  // Units are still unset at this point, because the check above refuses --units without --every.
  if (weekly_) task.repeat_units = repeat_units::kWeekly;
  if (monthly_) task.repeat_units = repeat_units::kMonthly;
  // The service's check of the rule, so that a rule it would refuse is refused here with its
  // reason.
  TOVNTaskWeekMask week;
  TOVNTaskMonthMask month;
  week.SetFromText(texts.week_mask);
  month.SetFromText(texts.month_mask);
  // An empty fault means the rule is accepted, and error is then cleared to empty.
  const std::string_view fault =
      RepeatRuleFault(task.repeating, task.repeat_units, task.repeat_frequency, week, month);
  error = fault;
  return fault.empty();
}

}  // namespace selvane
