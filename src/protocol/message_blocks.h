#pragma once
// The blocks of the remote management protocol as plain values: one struct per block, with the
// fields its layout carries (protocol_format.h). Reserved bytes and the variable-length fields
// are not fields here: writers fill them and readers check them. Flags are bool (a reader takes
// any non-zero byte as on); texts are 8-bit byte strings that a writer refuses when they are
// longer than their field. All intentionally copyable plain values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/protocol_format.h"

namespace selvane::protocol {

// Message header, first in every request.
struct MH {
  int32_t sequence = 0;
  std::string marker{format::kMarker};
  std::string user_name{};
  std::string password_hash{};
  std::string host_text{};
  std::string computer_name{};
  int32_t logon_mode = 0;
  int32_t queue_number = 0;
  int32_t task_number = 0;
  // Equal to sequence in every valid header.
  int32_t sequence_copy = 0;
  int32_t client_date = 0;
  int32_t client_time = 0;
  uint16_t request_kind = 0;
  uint16_t request_target = 0;
  friend bool operator==(const MH&, const MH&) = default;
};

// Whether a header passes the service's check: the marker is "$$$VN$$$", the sequence copy
// equals the sequence number, the user name has at least three characters, the password hash
// exactly 32, the request kind is 1 to 5 and the request target at most 32.
bool IsValidMessageHeader(const MH& header);

// Response header, first in every reply.
struct ResponseHeader {
  int32_t sequence = 0;
  std::string marker{format::kMarker};
  uint16_t request_kind = 0;
  uint16_t request_target = 0;
  int32_t service_date = 0;
  int32_t service_time = 0;
  int32_t client_date = 0;
  int32_t client_time = 0;
  int32_t sequence_copy = 0;
  int32_t status_code = 0;
  std::string status_text{};
  friend bool operator==(const ResponseHeader&, const ResponseHeader&) = default;
};

// The response header a service builds for a request: the echoes of `request`, the service's
// date and time, and a status still to be set.
ResponseHeader ResponseHeaderFor(const MH& request, int32_t service_date, int32_t service_time);

// Why a client refuses a reply header to its message numbered `sequence`: empty when accepted,
// else text::kResponseHeaderCorrupt (the sequence number and its copy differ) or
// text::kResponseHeaderInvalid (they are not `sequence`).
std::string_view ResponseHeaderFault(const ResponseHeader& header, int32_t sequence);

// Block header: the kind (request kind, or 9999 for the terminator), the target (in requests)
// or reply code (in replies), and the size of the fixed part that follows.
struct NMB {
  uint16_t kind = 0;
  uint16_t target = 0;
  int32_t length = 0;
  bool IsTerminator() const { return kind == format::kind::kTerminator; }
  friend bool operator==(const NMB&, const NMB&) = default;
};

// The block header that ends a message.
inline constexpr NMB kTerminator{format::kind::kTerminator, 0, 0};

// Synchronization request: the object to synchronize (0: the queue manager, or every object not
// yet sent) and the version the client holds (0: none).
struct SRM {
  int32_t object_number = 0;
  int32_t version = 0;
  friend bool operator==(const SRM&, const SRM&) = default;
};

// Run output request.
struct SORM {
  int32_t queue_number = 0;
  int32_t task_number = 0;
  int32_t run_number = 0;  // 0: the newest kept run
  int32_t offset = 0;
  friend bool operator==(const SORM&, const SORM&) = default;
};

// Task page request.
struct STPM {
  int32_t queue_number = 0;
  int32_t from_task = 0;  // 0: from the first task in the page's order
  int32_t max_tasks = format::stpm::kMaxPageTasks;
  bool descending = false;
  int32_t status = format::stpm::kAnyStatus;
  friend bool operator==(const STPM&, const STPM&) = default;
};

// Wait reasons request.
struct SWRM {
  int32_t queue_number = 0;
  int32_t task_number = 0;  // 0: every Ready or Held task of the queue
  friend bool operator==(const SWRM&, const SWRM&) = default;
};

// Next trigger times request.
struct SNTM {
  int32_t queue_number = 0;
  int32_t task_number = 0;
  int32_t count = 1;
  friend bool operator==(const SNTM&, const SNTM&) = default;
};

// Update request, followed by one value block (URIV, URBV, URSV or URRV).
struct URM {
  // 0 for system settings; else the queue (queue and task settings) or user number.
  int32_t first_number = 0;
  // The task number for task settings; else 0.
  int32_t second_number = 0;
  // The setting's item id.
  int32_t item_number = 0;
  friend bool operator==(const URM&, const URM&) = default;
};

// The value block of an integer, date, time or integer-set setting.
struct URIV {
  int32_t old_value = 0;
  int32_t new_value = 0;
  friend bool operator==(const URIV&, const URIV&) = default;
};

// The value block of a boolean setting.
struct URBV {
  bool old_value = false;
  bool new_value = false;
  friend bool operator==(const URBV&, const URBV&) = default;
};

// The value block of a text setting (at most 255 characters each).
struct URSV {
  std::string old_value{};
  std::string new_value{};
  friend bool operator==(const URSV&, const URSV&) = default;
};

// The value block of a task's repeating rule: the rule texts, laid out as a URSV. The service
// reads it as a URSV; only a client's write failure names it apart.
struct URRV : URSV {};

// The texts of a task, in wire order (format::task_texts gives their longest lengths).
struct ATVB {
  std::string title{};
  std::string command{};
  std::string parameters{};
  std::string trigger_path{};
  std::string week_mask{};
  std::string month_mask{};
  std::string submit_user{};
  std::string submit_address{};
  friend bool operator==(const ATVB&, const ATVB&) = default;
};

// Add task.
struct ATRB {
  int32_t queue_number = 0;
  int32_t status = 0;
  int32_t priority = 0;
  // 0: at submission.
  int32_t trigger_date = 0;
  int32_t trigger_time = 0;
  bool repeating = false;
  int32_t repeat_units = 0;
  int32_t repeat_frequency = 0;
  bool repeat_from_start = false;
  int32_t client_type = 0;
  ATVB texts;
  friend bool operator==(const ATRB&, const ATRB&) = default;
};

// Add task with run control: an ATRB with the task's time limit, retries, first retry delay
// and After list.
struct ATCRB {
  ATRB task;
  int32_t time_limit = 0;
  int32_t retries = 0;
  int32_t retry_delay = 0;
  std::string after{};
  friend bool operator==(const ATCRB&, const ATCRB&) = default;
};

// The texts of a new user (at most 255 characters each).
struct AUVB {
  std::string user_name{};
  std::string user_title{};
  std::string password_hash{};
  friend bool operator==(const AUVB&, const AUVB&) = default;
};

// Add user.
struct AURB {
  bool force_new_password = false;
  // "A", "P" or "S": the rights profile of the new user.
  char profile_letter = '\0';
  AUVB texts;
  friend bool operator==(const AURB&, const AURB&) = default;
};

// Logon reply.
struct LRB {
  int32_t user_number = 0;
  bool force_new_password = false;
  std::string user_name{};
  std::string user_title{};
  std::string rights_text{};
  int32_t rights_version = 0;
  friend bool operator==(const LRB&, const LRB&) = default;
};

// The texts of a queue manager reply (at most 255 characters each). The reserved text between
// the computer name and the default task folder is written empty and skipped when read.
struct SMVB {
  std::string computer_name{};
  std::string default_task_folder{};
  std::string backup_folder{};
  friend bool operator==(const SMVB&, const SMVB&) = default;
};

// Queue manager reply.
struct SQMRB {
  int32_t system_poll = 0;
  int32_t default_queue_poll = 0;
  int32_t start_up_delay = 0;
  int32_t queue_count = 0;
  int32_t max_queues = 0;
  int32_t max_tasks_per_queue = 0;
  int32_t max_running = 0;
  int32_t max_users = 0;
  bool ip_security = false;
  bool log_security = false;
  bool log_exceptions = false;
  bool log_core_audit = false;
  bool log_user_audit = false;
  bool log_task_audit = false;
  bool log_http_audit = false;
  bool log_http_trace = false;
  bool log_bts_audit = false;
  bool purge_tasks = false;
  bool purge_tasks_auto = false;
  bool purge_on_task_end = false;
  int32_t purge_time_of_day = 0;
  int32_t last_purge_date = 0;
  bool purge_archive = false;
  // The purge protection basis: on keeps by age in days, off keeps the newest tasks.
  bool purge_keep_basis = false;
  int32_t purge_keep_abort = 0;
  int32_t purge_keep_cancel = 0;
  int32_t purge_keep_done = 0;
  int32_t purge_keep_failed = 0;
  bool backup_on_start = false;
  int32_t backup_cycle = 0;
  int32_t version = 0;
  SMVB texts;
  friend bool operator==(const SQMRB&, const SQMRB&) = default;
};

// The texts of a queue reply.
struct SQVB {
  std::string title{};
  std::string task_folder{};
  friend bool operator==(const SQVB&, const SQVB&) = default;
};

// Queue reply.
struct SQRB {
  int32_t queue_number = 0;
  int32_t status = 0;
  int32_t poll_interval = 0;
  // On while the queue has a running task.
  bool busy = false;
  int32_t version = 0;
  SQVB texts;
  friend bool operator==(const SQRB&, const SQRB&) = default;
};

// The texts of a task reply: those of an added task, then the run host.
struct STVB : ATVB {
  std::string run_host{};
  friend bool operator==(const STVB&, const STVB&) = default;
};

// Task reply.
struct STRB {
  int32_t task_number = 0;
  int32_t status = 0;
  int32_t priority = 0;
  int32_t scheduled_date = 0;
  int32_t scheduled_time = 0;
  int32_t trigger_date = 0;
  int32_t trigger_time = 0;
  bool repeating = false;
  int32_t repeat_units = 0;
  int32_t repeat_frequency = 0;
  bool repeat_from_start = false;
  int32_t submit_date = 0;
  int32_t submit_time = 0;
  int32_t run_queue_number = 0;
  int32_t orig_task_number = 0;
  int32_t run_number = 0;
  int32_t run_begin_date = 0;
  int32_t run_begin_time = 0;
  int32_t run_end_date = 0;
  int32_t run_end_time = 0;
  int32_t run_status = 0;
  int32_t client_type = 0;
  int32_t version = 0;
  STVB texts;
  friend bool operator==(const STRB&, const STRB&) = default;
};

// The text of a command file reply (at most 255 characters).
struct SCLVB {
  std::string file_name{};
  friend bool operator==(const SCLVB&, const SCLVB&) = default;
};

// One command file of a queue's task folder.
struct SCLRB {
  int32_t queue_number = 0;
  SCLVB texts;
  friend bool operator==(const SCLRB&, const SCLRB&) = default;
};

// The type of one queue.
// The run control of one task.
struct STCRB {
  int32_t queue_number = 0;
  int32_t task_number = 0;
  int32_t time_limit = 0;
  int32_t retries = 0;
  int32_t retry_delay = 0;
  int32_t attempt = 0;
  int32_t retry_date = 0;
  int32_t retry_time = 0;
  std::string after{};
  friend bool operator==(const STCRB&, const STCRB&) = default;
};

struct SQTRB {
  int32_t queue_number = 0;
  bool shared = false;
  friend bool operator==(const SQTRB&, const SQTRB&) = default;
};

// The head of a task page; the page's tasks follow as STRBs.
struct STPRB {
  int32_t queue_number = 0;
  int32_t change_mark = 0;
  int32_t task_count = 0;
  int32_t listed = 0;
  int32_t next_task = 0;
  friend bool operator==(const STPRB&, const STPRB&) = default;
};

// The reach of the Shared queues' cluster.
struct SCSRB {
  bool unreachable = false;
  int32_t since_date = 0;
  int32_t since_time = 0;
  std::string cause;
  friend bool operator==(const SCSRB&, const SCSRB&) = default;
};

// One piece of a run's output: its bytes, in format::kOutputTexts texts of at most 255.
struct SORB {
  int32_t queue_number = 0;
  int32_t task_number = 0;
  int32_t run_number = 0;
  int32_t offset = 0;
  int32_t size = 0;
  int32_t first_run = 0;
  int32_t last_run = 0;
  bool writing = false;
  std::array<std::string, format::kOutputTexts> pieces{};
  friend bool operator==(const SORB&, const SORB&) = default;
};

// The texts of a user reply (at most 255 characters each).
struct SUVB {
  std::string user_name{};
  std::string user_title{};
  std::string password_hash{};
  std::string rights_text{};
  friend bool operator==(const SUVB&, const SUVB&) = default;
};

// User reply.
struct SURB {
  int32_t user_number = 0;
  bool deleted = false;
  bool force_new_password = false;
  int32_t version = 0;
  SUVB texts;
  friend bool operator==(const SURB&, const SURB&) = default;
};

// Unchanged object: the number and version of the SRM it answers.
struct SARB {
  int32_t object_number = 0;
  int32_t version = 0;
  friend bool operator==(const SARB&, const SARB&) = default;
};

// Update applied.
struct UARB {
  int32_t object_number = 0;
  int32_t item_number = 0;
  friend bool operator==(const UARB&, const UARB&) = default;
};

// Update rejected (at most 255 characters of reason).
struct URRB {
  int32_t object_number = 0;
  int32_t item_number = 0;
  std::string reason{};
  friend bool operator==(const URRB&, const URRB&) = default;
};

// Added: the parent (the queue of a new task, else 0) and the number given to the new object.
struct ANARB {
  int32_t parent_number = 0;
  int32_t new_number = 0;
  friend bool operator==(const ANARB&, const ANARB&) = default;
};

// Add rejected (at most 255 characters of reason).
struct ANRRB {
  int32_t parent_number = 0;
  std::string reason{};
  friend bool operator==(const ANRRB&, const ANRRB&) = default;
};

// One reason a task waits.
struct SWRB {
  int32_t queue_number = 0;
  int32_t task_number = 0;
  int32_t kind = 0;
  int32_t number = 0;
  int32_t limit = 0;
  int32_t until_date = 0;
  int32_t until_time = 0;
  int32_t since_date = 0;
  int32_t since_time = 0;
  std::string text{};
  std::string detail{};
  friend bool operator==(const SWRB&, const SWRB&) = default;
};

// One next trigger time of a task, or (date 0) the end of the list.
struct SNTRB {
  int32_t queue_number = 0;
  int32_t task_number = 0;
  int32_t date = 0;
  int32_t time = 0;
  std::string end{};
  friend bool operator==(const SNTRB&, const SNTRB&) = default;
};

// Any block a reply can carry after a block header; std::monostate for the purge
// acknowledgement, which has none.
using ReplyBlock = std::variant<std::monostate, LRB, SQMRB, SQRB, STRB, SCLRB, SURB, SARB, UARB,
                                URRB, ANARB, ANRRB, SORB, SQTRB, SCSRB, STPRB, STCRB, SWRB, SNTRB>;

}  // namespace selvane::protocol
