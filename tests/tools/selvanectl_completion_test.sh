#!/usr/bin/env bash
# selvanectl's bash completion, sourced as bash-completion sources it: commands, options,
# setting names for "set" (from the program as built), option values, and queue numbers from
# the session's service (a stand-in program answers "queues"; the rest goes to selvanectl).
# Usage: selvanectl_completion_test.sh COMPLETION_FILE SELVANECTL
set -uo pipefail
completion=$1
selvanectl=$2
if [[ ! -r /usr/share/bash-completion/bash_completion ]]; then
  echo "selvanectl_completion_test: bash-completion is not installed" >&2
  exit 1
fi
# bash_completion reads unset variables.
set +u
source /usr/share/bash-completion/bash_completion
source "$completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The stand-in: counts and answers "queues" with a listing of queues 1, 7 and 12.
cat >"$scratch/selvanectl" <<STUB
#!/usr/bin/env bash
for a in "\$@"; do
  if [[ \$a == queues ]]; then
    echo x >>"$scratch/asked"
    printf 'Id\tTitle\n1\tFirst\n7\tSeventh\n12\tTwelfth\n'
    exit 0
  fi
done
exec "$selvanectl" "\$@"
STUB
chmod +x "$scratch/selvanectl"
export XDG_CONFIG_HOME="$scratch/config"
unset SELVANECTL_SESSION

failures=0
# expect LINE WORD...: completing LINE (the cursor at its end) offers every WORD.
# expect_not LINE WORD...: it offers none of them.
complete_line() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  COMP_WORDS[0]="$scratch/selvanectl"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$scratch/selvanectl${line#selvanectl}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _selvanectl selvanectl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}
check() {
  local want=$1 line=$2
  shift 2
  complete_line "$line"
  local word found
  for word in "$@"; do
    found=0
    for offered in "${COMPREPLY[@]}"; do [[ $offered == "$word" ]] && found=1; done
    if [[ $found != "$want" ]]; then
      echo "FAIL: \"$line\" $([[ $want == 1 ]] && echo lacks || echo offers) \"$word\" (offered: ${COMPREPLY[*]})"
      failures=$((failures + 1))
    fi
  done
}
expect() { check 1 "$@"; }
expect_not() { check 0 "$@"; }

expect "selvanectl " login queues set settings submit setting-names add-user
expect "selvanectl se" set settings setting-names
expect_not "selvanectl se" submit
expect "selvanectl --" --json --session --help
expect "selvanectl --json q" queues
expect "selvanectl set " system queue task user
expect "selvanectl set system PurgeK" PurgeKeepDone PurgeKeepFailed
expect_not "selvanectl set system PurgeK" PurgeTasks
expect "selvanectl set queue 1 " Title Type Status
expect "selvanectl set task 1 2 Tr" TrigDate TrigTime
expect_not "selvanectl set task 1 2 Tr" TaskId
expect "selvanectl set user ann Sched" 'Schedule\ Task'
expect_not "selvanectl set user ann No" 'No\ Remote'
expect "selvanectl set --expect 5 system System" SystemPoll
expect "selvanectl submit 1 --un" --units
expect "selvanectl submit 1 --every 2 --units M" Minutes
expect "selvanectl tasks 1 --status R" Ready Running
expect "selvanectl add-user bob --profile " A P S

# Queue numbers only with a session: none asked for without one.
expect_not "selvanectl tasks " 1 7
[[ -e $scratch/asked ]] && { echo "FAIL: queues asked for without a session"; failures=$((failures + 1)); }
mkdir -p "$scratch/config/selvane"
: >"$scratch/config/selvane/selvanectl.session"
expect "selvanectl tasks " 1 7 12
expect "selvanectl show 1" 1 12
expect_not "selvanectl show 1" 7
expect "selvanectl set task " 1 7 12
# Kept for a while: the three completions above asked once.
asked=$(wc -l <"$scratch/asked")
[[ $asked == 1 ]] || { echo "FAIL: queues asked for $asked times"; failures=$((failures + 1)); }
# A session given on the command line is the one asked with.
: >"$scratch/other.session"
rm -f "$scratch/asked"
expect "selvanectl --session $scratch/other.session hold " 1 7
[[ -e $scratch/asked ]] || { echo "FAIL: --session was not asked with"; failures=$((failures + 1)); }

# The completion against the table --help prints: the same commands, the same options for each
# command (its own and those of every command), and the same options that take no value. Help
# lines: "  COMMAND ARGS [--opt VALUE] [--flag]" (a form goes on over lines indented less than
# the help text at column 26); "  --opt VALUE  help" in "Options of every command:" and
# "Task options:".
help=$("$selvanectl" --help)
declare -A help_options=()
help_commands="" help_common="" help_task="" help_flags=""
section="" current=""
while IFS= read -r line; do
  case $line in
    "Commands:") section=commands ; continue ;;
    "Options of every command:") section=common ; continue ;;
    "Task options:") section=task ; continue ;;
    "") section="" ; continue ;;
  esac
  indent=${line%%[! ]*}
  indent=${#indent}
  read -ra tokens <<<"$line"
  if [[ $section == commands ]]; then
    ((indent >= 26)) && continue
    if ((indent == 2)); then
      current=${tokens[0]}
      [[ " $help_commands " == *" $current "* ]] || help_commands+=" $current"
    fi
  elif [[ $section == common || $section == task ]]; then
    ((indent == 2)) || continue
  else
    continue
  fi
  # An option's line names it first; a form names its options anywhere.
  last=$((${#tokens[@]} - 1))
  [[ $section == commands ]] || last=0
  for ((t = 0; t <= last; t++)); do
    token=${tokens[t]#[}
    [[ $token == --[a-z]* ]] || continue
    name=${token%]}
    next=${tokens[t + 1]-}
    # A flag: "[--why]", or a help word after it, not a VALUE in capitals.
    if [[ $token == *] || ! $next =~ ^\[?[A-Z] ]]; then
      [[ " $help_flags " == *" $name "* ]] || help_flags+=" $name"
    fi
    case $section in
      commands) help_options[$current]+=" $name" ;;
      common) help_common+=" $name" ;;
      task) help_task+=" $name" ;;
    esac
  done
done <<<"$help"
help_options[submit]+=" $help_task"

# same WHAT A B: the words of A and of B are the same set.
same() {
  local what=$1 a b
  a=$(tr -s ' \n' '\n\n' <<<"$2" | sed '/^$/d' | sort -u)
  b=$(tr -s ' \n' '\n\n' <<<"$3" | sed '/^$/d' | sort -u)
  if [[ $a != "$b" ]]; then
    echo "FAIL: $what differ between --help and the completion:"
    diff <(echo "$a") <(echo "$b") | sed -n 's/^</  --help only:/p; s/^>/  completion only:/p'
    failures=$((failures + 1))
  fi
}
[[ -n $help_commands && -n $help_common && -n $help_task ]] ||
  { echo "FAIL: --help has no commands or options to read"; failures=$((failures + 1)); }
same "the commands" "$help_commands" "$_selvanectl_commands"
same "the options of every command" "$help_common" "$_selvanectl_common_options"
same "the task options" "$help_task" "$_selvanectl_task_options"
same "the options without a value" "$help_flags" "$_selvanectl_flags"
rm -rf "$scratch/config"
for command in $help_commands; do
  complete_line "selvanectl $command --"
  same "the options of $command" "$help_common ${help_options[$command]-}" "${COMPREPLY[*]}"
  complete_line "selvanectl --json $command 1 --"
  same "the options of $command after an argument" "$help_common ${help_options[$command]-}" \
    "${COMPREPLY[*]}"
done

# Options after the command, with values and "=" forms, leave the arguments counted right;
# after "--" no option is offered.
mkdir -p "$scratch/config/selvane"
: >"$scratch/config/selvane/selvanectl.session"
expect "selvanectl tasks --limit 5 " 1 7
expect "selvanectl tasks --why --limit=5 " 1 7
expect "selvanectl why --json " 1 12
expect "selvanectl wait --timeout 5m " 1 7
expect "selvanectl set --expect x task 1 2 Tr" TrigDate
expect "selvanectl submit 1 --after 1:2 --ret" --retries --retry-delay
expect "selvanectl tasks 1 --" --json --why --limit
expect_not "selvanectl tasks 1 -- --" --json --why

if ((failures > 0)); then
  echo "selvanectl_completion_test: $failures failed"
  exit 1
fi
echo "selvanectl_completion_test: passed"
