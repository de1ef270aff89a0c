// 1,000,000 action-status records from a producer thread to one consumer. Both sides build each
// record the same way (the record's constructor, stamped with the time, then one shared copy on the
// heap) and the consumer routes each by its id to a handler that sums a field.
// - Channel: posted through a channel's helper to one threaded dispatcher (FIFO queue, batches of
//   20, process-wide back-pressure at 100 queued).
// - BareQueue: a std::deque under a std::mutex with a condition variable; the consumer swaps the
//   whole queue out per wake-up; unbounded, so the producer never waits.
// - BareQueueBounded: the same queue capped at 100 entries (the producer waits while it is full),
//   the memory bound the channel keeps.
// The bare queues wake the other side only when it can be waiting (empty, resp. full queue).
// RecordsOnly builds the same records on one thread and moves them nowhere: the floor of all three.
// The Paced variants post like a build of trivial actions: 100,000 steps of 5 records each, with
// about 2 us of the producer's own work between steps, so the consumer keeps catching up and
// falling idle. Both report the producer's CPU time per step (producer_us_per_step) besides the
// wall time: what the posting thread pays for waking the other side.
// Each run is one iteration of 1,000,000 records; run with --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/messaging/Dispatchers.h"
#include "core/messaging/Messages.h"
#include "core/messaging/Messaging.h"

namespace {

using namespace ql;

constexpr int32_t kRecords = 1000000;
const String kActionID = u"{6F1D2C3B-4A59-4E8F-9D7C-0B1A2E3F4D5C}";
const String kTargetID = u"{0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9}";
const String kText = u"Compiling unit Main.pas";

TCoreActionStatusMessage MakeRecord(int32_t i) {
  return TCoreActionStatusMessage(kActionID, i, u"TQLCompileAction", kTargetID, u"T1", 1, TStatusTag::Information,
                                  kText, false, false);
}

// Sums the instance of every status record; signals when the last of `total` arrived.
class TSumTarget : public TMessageTarget {
 public:
  explicit TSumTarget(int32_t total = kRecords) : FTotal(total) {
    OnMessage<TCoreActionStatusMessage>([this](const TCoreActionStatusMessage& m) { Add(m.ActionInstance); });
  }
  void Add(int32_t value) {
    FSum += value;
    if (++FCount == FTotal) {
      std::lock_guard<std::mutex> l(FLock);
      FDone = true;
      FChanged.notify_all();
    }
  }
  void WaitDone() {
    std::unique_lock<std::mutex> l(FLock);
    FChanged.wait(l, [this] { return FDone; });
  }
  int64_t FSum = 0;
  int32_t FCount = 0;

 private:
  const int32_t FTotal;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FDone = false;
};

void BM_Channel(benchmark::State& state) {
  for (auto _ : state) {
    IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
    IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
    TSumTarget target;
    dispatcher->SetTarget(&target);
    dispatcher->SetChannel(channel);
    std::thread producer([&] {
      TChannelHelper queue = channel->GetQueue();
      for (int32_t i = 0; i < kRecords; ++i) queue.Send(MakeRecord(i));
    });
    producer.join();
    target.WaitDone();
    benchmark::DoNotOptimize(target.FSum);
    dispatcher->SetChannel(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The bare queue; capacity 0 means unbounded.
class TBareQueue {
 public:
  explicit TBareQueue(size_t capacity) : FCapacity(capacity) {}
  void Push(TOrvelMessagePtr message) {
    std::unique_lock<std::mutex> l(FLock);
    if (FCapacity) FNotFull.wait(l, [this] { return FQueue.size() < FCapacity; });
    bool wasEmpty = FQueue.empty();
    FQueue.push_back(std::move(message));
    l.unlock();
    if (wasEmpty) FNotEmpty.notify_one();  // the consumer waits only on an empty queue
  }
  // Takes everything queued, waiting while nothing is.
  void PopAll(std::deque<TOrvelMessagePtr>& out) {
    std::unique_lock<std::mutex> l(FLock);
    FNotEmpty.wait(l, [this] { return !FQueue.empty(); });
    bool wasFull = FCapacity && FQueue.size() >= FCapacity;
    out.swap(FQueue);
    l.unlock();
    if (wasFull) FNotFull.notify_one();
  }

 private:
  const size_t FCapacity;
  std::mutex FLock;
  std::condition_variable FNotEmpty, FNotFull;
  std::deque<TOrvelMessagePtr> FQueue;
};

void RunBareQueue(benchmark::State& state, size_t capacity) {
  for (auto _ : state) {
    TBareQueue queue(capacity);
    TSumTarget target;
    std::thread consumer([&] {
      std::deque<TOrvelMessagePtr> batch;
      while (target.FCount < kRecords) {
        queue.PopAll(batch);
        for (const TOrvelMessagePtr& m : batch) target.Dispatch(*m);
        batch.clear();
      }
    });
    std::thread producer([&] {
      for (int32_t i = 0; i < kRecords; ++i)
        queue.Push(std::make_shared<const TCoreActionStatusMessage>(MakeRecord(i)));
    });
    producer.join();
    consumer.join();
    benchmark::DoNotOptimize(target.FSum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// What every side spends on building the records alone, without moving them anywhere.
void BM_RecordsOnly(benchmark::State& state) {
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t i = 0; i < kRecords; ++i) {
      auto m = std::make_shared<const TCoreActionStatusMessage>(MakeRecord(i));
      sum += m->ActionInstance;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

constexpr int32_t kSteps = 100000;
constexpr int32_t kRecordsPerStep = 5;

double ThreadCpuUs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The producer's own work between steps: a busy wait, since a sleep would hand the core away.
void Work() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Runs the paced producer with post(i) per record; returns its CPU time in us.
template <class TPost>
double PacedProducer(TPost post) {
  double start = ThreadCpuUs();
  int32_t i = 0;
  for (int32_t step = 0; step < kSteps; ++step) {
    for (int32_t r = 0; r < kRecordsPerStep; ++r) post(i++);
    Work();
  }
  return ThreadCpuUs() - start;
}

void BM_ChannelPaced(benchmark::State& state) {
  double producerUs = 0;
  for (auto _ : state) {
    IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
    IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
    TSumTarget target(kSteps * kRecordsPerStep);
    dispatcher->SetTarget(&target);
    dispatcher->SetChannel(channel);
    std::thread producer([&] {
      TChannelHelper queue = channel->GetQueue();
      producerUs += PacedProducer([&](int32_t i) { queue.Send(MakeRecord(i)); });
    });
    producer.join();
    target.WaitDone();
    benchmark::DoNotOptimize(target.FSum);
    dispatcher->SetChannel(nullptr);
  }
  state.counters["producer_us_per_step"] = producerUs / (state.iterations() * kSteps);
  state.SetItemsProcessed(state.iterations() * kSteps * kRecordsPerStep);
}

void BM_BareQueuePaced(benchmark::State& state) {
  double producerUs = 0;
  for (auto _ : state) {
    TBareQueue queue(0);
    TSumTarget target(kSteps * kRecordsPerStep);
    std::thread consumer([&] {
      std::deque<TOrvelMessagePtr> batch;
      while (target.FCount < kSteps * kRecordsPerStep) {
        queue.PopAll(batch);
        for (const TOrvelMessagePtr& m : batch) target.Dispatch(*m);
        batch.clear();
      }
    });
    std::thread producer([&] {
      producerUs += PacedProducer(
          [&](int32_t i) { queue.Push(std::make_shared<const TCoreActionStatusMessage>(MakeRecord(i))); });
    });
    producer.join();
    consumer.join();
    benchmark::DoNotOptimize(target.FSum);
  }
  state.counters["producer_us_per_step"] = producerUs / (state.iterations() * kSteps);
  state.SetItemsProcessed(state.iterations() * kSteps * kRecordsPerStep);
}

void BM_BareQueue(benchmark::State& state) { RunBareQueue(state, 0); }
void BM_BareQueueBounded(benchmark::State& state) { RunBareQueue(state, 100); }

BENCHMARK(BM_RecordsOnly)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Channel)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQueue)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQueueBounded)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelPaced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQueuePaced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
