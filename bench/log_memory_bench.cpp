// A build of N actions (default 1,000,000) posted to the log receiver as fast as one runner thread
// can post them, three records per action (start, one message, end), into a fresh archive. Prints
// the resident memory every tenth of the way and at the end, and how far the writer lagged behind.
// The poster is a thread of its own, as a build's runner is (the main thread is never held back):
// the writer's backlog holds it once it is full, so the memory stays flat however fast it posts;
// without that bound it would grow with the records the writer has not taken.
// Run by hand: build/bin/log_memory_bench [N]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/actions/TestSupport.h"
#include "core/logging/Archive.h"
#include "core/logging/Receiver.h"
#include "core/messaging/Messages.h"
#include "core/messaging/Messaging.h"

namespace {

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ql;
  const int n = argc > 1 ? atoi(argv[1]) : 1000000;
  char pattern[] = "/tmp/ql_log_memory_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) return 1;
  const std::string file = std::string(dir) + "/build.qll8";

  auto archive = std::make_shared<TQLLogArchive>();
  if (!archive->Open(FromUtf8(file), false, nullptr)) {
    fprintf(stderr, "cannot open %s\n", file.c_str());
    return 1;
  }
  auto app = std::make_shared<acttest::TFakeApplicationInstance>();
  app->Channel = TMessageChannelFactory::CreateChannel();
  app->DisableSave = false;
  IQLLogReceiverPtr receiver = NewLogReceiver(app);
  receiver->SetArchive(archive);
  TChannelHelper queue = app->Channel->GetQueue();

  const long before = ResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  queue.Send(TCoreBuildStartMessage(u"memory.qlp8", String(), u"bench", false, false));
  queue.Send(TCoreActionListStartMessage(u"{T}", u"{T}", 1, u"Main", String(), 0, false));
  // The writer has taken the build's start once the receiver reads as unfinished.
  while (receiver->GetFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  printf("%10s %14s %12s\n", "actions", "resident MiB", "grown MiB");
  std::thread runner([&] {
    for (int i = 1; i <= n; ++i) {
      queue.Send(TCoreActionStartMessage(u"{A}", i, 0, u"TSetVariableAction", u"Set Variable", String(),
                                         u"Set Variable V", u"{A}", bsRunning, false, String(), 0, u"{T}", u"{T}", 1,
                                         false, false));
      queue.Send(TCoreActionStatusMessage(u"{A}", i, u"TSetVariableAction", u"{T}", u"{T}", 1, TStatusTag::Information,
                                          u"V = some value", false, false));
      queue.Send(TCoreActionEndMessage(u"{A}", i, String(), u"{A}", bsCompleted, true, msNone, String(), 0, u"{T}",
                                       u"{T}", 1, false));
      if (i % (n / 10 > 0 ? n / 10 : 1) == 0) {
        const long now = ResidentKiB();
        printf("%10d %14.1f %12.1f\n", i, now / 1024.0, (now - before) / 1024.0);
      }
    }
  });
  runner.join();
  const auto posted = std::chrono::steady_clock::now();
  queue.Send(TCoreActionListEndMessage(u"{T}", u"{T}", 1, u"Main", false, true));
  queue.Send(TCoreBuildEndMessage(String(), 0, true, false));
  while (!receiver->GetFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto written = std::chrono::steady_clock::now();
  const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  printf("posted in %lld ms, written %lld ms later; resident at the end %.1f MiB\n",
         static_cast<long long>(ms(posted - start)), static_cast<long long>(ms(written - posted)),
         ResidentKiB() / 1024.0);
  receiver.reset();
  archive->Close();
  std::filesystem::remove_all(dir);
  return 0;
}
