// The child process of the interrupted-save test: activates the store in the data folder given
// as its one argument, as the service does, and then saves generation after generation until it
// is killed; after every kCheckpointEvery-th save it also folds the journal into the store. It
// reports on standard output, one line each, written before the next step:
//   "S g"  activated, the store holds generation g
//   "B n"  about to change the configuration to generation n and save it
//   "D n"  generation n is saved
//   "C n"  about to make a checkpoint after generation n
//   "F n"  the checkpoint is made
//   "E text"  a failure (the process then exits with 2)

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <string>

#include "core/save_generations.h"

namespace {

constexpr int32_t kCheckpointEvery = 3;

void Report(const std::string& line) {
  const std::string text = line + "\n";
  // A single write of a short line into a pipe is never split.
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::_exit(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Never outlive the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 2) {
    Report("E usage: store_saver DATA_FOLDER");
    return 2;
  }
  try {
    selvane::TOVNSelvaneScheduler service(selvane::TOVNSelvaneScheduler::Program::kService,
                                          argv[1]);
    service.Activate(false);
    int32_t n = selvane::testing::CheckGeneration(service);
    Report("S " + std::to_string(n));
    for (;;) {
      ++n;
      Report("B " + std::to_string(n));
      selvane::testing::ApplyGeneration(service, n);
      service.Save(false);
      Report("D " + std::to_string(n));
      if (n % kCheckpointEvery == 0) {
        Report("C " + std::to_string(n));
        service.Checkpoint();
        Report("F " + std::to_string(n));
      }
    }
  } catch (const std::exception& e) {
    Report(std::string("E ") + e.what());
    return 2;
  }
}
