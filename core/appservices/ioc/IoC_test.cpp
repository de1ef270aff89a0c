// Tests of IoC registration, resolution, singletons and their locking.
#include "core/appservices/ioc/IoC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

// A namespace of its own: the interface types here share names with the real services.
namespace ql::ioctest {
namespace {

// Every test uses interface types of its own, so registrations never meet across tests.
class IOptionsService {
 public:
  virtual ~IOptionsService() = default;
  // Tells the tests which implementation they were handed.
  virtual String Who() const = 0;
};
class TOptionsService : public IOptionsService {
 public:
  String Who() const override { return u"default"; }
};
class TPrimaryOptionsService : public IOptionsService {
 public:
  String Who() const override { return u"primary"; }
};

// Runs call and returns the message behind a prefix for the exception type, so one comparison
// checks both. Other exceptions pass through and fail the test.
template <class Message>
String MessageOf(Message&& call) {
  try {
    call();
  } catch (const EIoCResolutionException& e) {
    return u"resolution: " + e.Message();
  } catch (const EIoCRegistrationException& e) {
    return u"registration: " + e.Message();
  }
  return u"no exception";
}

TEST(IoC, DuplicateRegistrationAndNames) {
  // Holds only before the first registration below, because the store is shared by the whole
  // process.
  EXPECT_FALSE(TCoreIoC::IsRegistered<IOptionsService>());
  TCoreIoCRegister::RegisterType<IOptionsService, TOptionsService>(true);
  EXPECT_TRUE(TCoreIoC::IsRegistered<IOptionsService>());
  // An unnamed registration does not stand in for a named one; the name is part of the key.
  EXPECT_FALSE(TCoreIoC::IsRegistered<IOptionsService>(u"Primary"));
  // The expected text has two spaces after "name" because the registration name between them is
  // empty.
  EXPECT_EQ(MessageOf([] { TCoreIoCRegister::RegisterType<IOptionsService, TPrimaryOptionsService>(true); }),
            u"registration: An implementation for type IOptionsService with name  is already registered with IoC");
  // The same interface is accepted again because the name makes a different key; the singleton
  // flag plays no part in it.
  TCoreIoCRegister::RegisterType<IOptionsService, TPrimaryOptionsService>(false, u"Primary");
  EXPECT_EQ(
      MessageOf([] { TCoreIoCRegister::RegisterType<IOptionsService, TOptionsService>(false, u"PRIMARY"); }),
      u"registration: An implementation for type IOptionsService with name PRIMARY is already registered with IoC");
  // The existing registrations stay; names ignore case.
  EXPECT_TRUE(TCoreIoC::IsRegistered<IOptionsService>(u"PRIMARY"));
  EXPECT_EQ(TCoreIoC::Resolve<IOptionsService>()->Who(), u"default");
  EXPECT_EQ(TCoreIoC::Resolve<IOptionsService>(u"primary")->Who(), u"primary");
  // Also catchable as the base class.
  EXPECT_THROW((TCoreIoCRegister::RegisterType<IOptionsService, TOptionsService>(true)), EIoCException);
}

class ICounter {
 public:
  virtual ~ICounter() = default;
};
class TCounter : public ICounter {};

TEST(IoC, TransientsAreNewSingletonsAreKeptUntilReleased) {
  // Local types give the transient a key of its own, so ICounter is still free to be registered as
  // a singleton below.
  class ITransient : public ICounter {};
  class TTransient : public ITransient {};
  TCoreIoCRegister::RegisterType<ITransient, TTransient>(false);
  // Both temporaries live until the end of the full expression, so the second object cannot reuse
  // the first one's address and look equal.
  EXPECT_NE(TCoreIoC::Resolve<ITransient>(), TCoreIoC::Resolve<ITransient>());
  TCoreIoC::ReleaseSingleton<ITransient>();  // transient: nothing to release

  TCoreIoCRegister::RegisterType<ICounter, TCounter>(true);
  std::shared_ptr<ICounter> first = TCoreIoC::Resolve<ICounter>();
  EXPECT_EQ(TCoreIoC::Resolve<ICounter>(), first);
  TCoreIoC::ReleaseSingleton<ICounter>();
  std::shared_ptr<ICounter> second = TCoreIoC::Resolve<ICounter>();
  // first still owns the old object, so its address cannot have been reused and the inequality
  // proves a new instance.
  EXPECT_NE(second, first);
  EXPECT_EQ(TCoreIoC::Resolve<ICounter>(), second);
}

class IUnimplemented {
 public:
  virtual ~IUnimplemented() = default;
};
class IActivated {
 public:
  virtual ~IActivated() = default;
};
class TActivated : public IActivated {};
class INoDefault {
 public:
  virtual ~INoDefault() = default;
};
class TNoDefault : public INoDefault {
 public:
  // Declaring this constructor removes the implicit one without parameters, so TClassActivator
  // returns empty for this class.
  explicit TNoDefault(int) {}
};
class IUnknownToIoC {
 public:
  virtual ~IUnknownToIoC() = default;
};
class IThrowing {
 public:
  virtual ~IThrowing() = default;
};
class TThrowing : public IThrowing {
 public:
  // Thrown while the factory runs inside Resolve, with Monitor held.
  TThrowing() { throw EInvalidOperation(u"constructor failed"); }
};

TEST(IoC, ResolutionFailures) {
  // TCounter is unrelated to IUnimplemented, but both are polymorphic, so the factory compiles
  // with a dynamic cast that yields null at run time. The error therefore shows up only on
  // resolution.
  TCoreIoCRegister::RegisterType<IUnimplemented, TCounter>(true);  // accepted here
  // The nullptr becomes an empty shared_ptr, which CreateInstance reports as a delegate that made
  // nothing.
  TCoreIoCRegister::RegisterType<IActivated>(TActivatorDelegate<IActivated>([] { return nullptr; }), true);
  TCoreIoCRegister::RegisterType<INoDefault, TNoDefault>(false);
  TCoreIoCRegister::RegisterType<IThrowing, TThrowing>(true);

  // The interface name appears twice because the record keeps no name for the implementation
  // class.
  EXPECT_EQ(
      MessageOf([] { TCoreIoC::Resolve<IUnimplemented>(); }),
      u"resolution: The Implementation registered for type IUnimplemented does not actually implement IUnimplemented");
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<IActivated>(); }),
            u"resolution: The Activator Delegate registered for type IActivated did not instantiate an instance");
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<INoDefault>(); }),
            u"resolution: The Implementation registered for type INoDefault has no constructor without parameters");
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<IUnknownToIoC>(); }),
            u"resolution: No implementation registered for type IUnknownToIoC");
  // The interface has registrations, but none under this name; the message gives only the type,
  // not the name asked for.
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<IOptionsService>(u"nobody"); }),
            u"resolution: No implementation registered for type IOptionsService");
  EXPECT_EQ(MessageOf([] { TCoreIoC::ReleaseSingleton<IUnknownToIoC>(); }),
            u"resolution: No implementation registered for type IUnknownToIoC");
  // A constructor's exception passes through unchanged, and the lock is free afterwards.
  EXPECT_THROW(TCoreIoC::Resolve<IThrowing>(), EInvalidOperation);
  // A second thread is needed to show that the lock is free: Monitor is re-entrant, so this thread
  // could enter again even if it still held it, while another thread would hang.
  std::thread other([] { EXPECT_THROW(TCoreIoC::Resolve<IThrowing>(), EInvalidOperation); });
  other.join();
}

class IActivatedOk {
 public:
  virtual ~IActivatedOk() = default;
};
class TActivatedOk : public IActivatedOk {};

TEST(IoC, ActivatorFunctions) {
  int calls = 0;
  // Counts its calls to show that a transient's delegate runs once for each resolution: two calls,
  // two different objects.
  TCoreIoCRegister::RegisterType<IActivatedOk>(TActivatorDelegate<IActivatedOk>([&calls] {
                                                 ++calls;
                                                 return std::make_shared<TActivatedOk>();
                                               }),
                                               false, u"Made");
  // Both spellings reach the record registered as "Made".
  EXPECT_NE(TCoreIoC::Resolve<IActivatedOk>(u"made"), TCoreIoC::Resolve<IActivatedOk>(u"MADE"));
  EXPECT_EQ(calls, 2);
}

// A singleton whose constructor is slow and resolves another service (the lock is re-entrant).
class IInner {
 public:
  virtual ~IInner() = default;
};
class TInner : public IInner {};
class ISlowSingleton {
 public:
  virtual ~ISlowSingleton() = default;
};
// Atomic so that the count would stay right even if two threads did construct at the same time.
std::atomic<int> gSlowCreated{0};
class TSlowSingleton : public ISlowSingleton {
 public:
  TSlowSingleton() {
    ++gSlowCreated;
    // Keeps the constructor running long enough for the other threads to find no held singleton
    // and queue up for Monitor.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Resolves on the thread that already holds Monitor; with a lock that is not re-entrant it
    // would block itself here.
    inner_ = TCoreIoC::Resolve<IInner>();
  }
  std::shared_ptr<IInner> inner_;
};

TEST(IoC, SingletonFromEightThreadsIsCreatedOnce) {
  // Must be registered before any thread resolves ISlowSingleton, whose constructor asks for it.
  TCoreIoCRegister::RegisterType<IInner, TInner>(false);
  TCoreIoCRegister::RegisterType<ISlowSingleton, TSlowSingleton>(true);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  // Sized up front so that each thread writes only its own element and no reallocation moves them;
  // no lock is needed.
  std::vector<std::shared_ptr<ISlowSingleton>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Holds each thread until all eight have arrived, so that their Resolve calls start close
      // together.
      start.arrive_and_wait();
      got[i] = TCoreIoC::Resolve<ISlowSingleton>();
    });
  // The results may be read only after the joins, which make the threads' writes visible here.
  for (auto& t : threads) t.join();
  EXPECT_EQ(gSlowCreated, 1);
  for (auto& p : got) EXPECT_EQ(p, got[0]);
}

// A constructor that waits for another thread which resolves a singleton made earlier: the held
// singleton is handed out without waiting for the constructor to finish.
class IMadeEarlier {
 public:
  virtual ~IMadeEarlier() = default;
};
class TMadeEarlier : public IMadeEarlier {};
class IWaitsForThread {
 public:
  virtual ~IWaitsForThread() = default;
};
class TWaitsForThread : public IWaitsForThread {
 public:
  TWaitsForThread() {
    // The helper does not own Monitor, which the resolving thread holds during this constructor.
    // If handing out a held singleton needed Monitor, join would never return.
    std::thread helper([this] { seen_ = TCoreIoC::Resolve<IMadeEarlier>(); });
    helper.join();
  }
  std::shared_ptr<IMadeEarlier> seen_;
};

TEST(IoC, HeldSingletonIsHandedOutWhileAConstructorRuns) {
  TCoreIoCRegister::RegisterType<IMadeEarlier, TMadeEarlier>(true);
  TCoreIoCRegister::RegisterType<IWaitsForThread, TWaitsForThread>(false);
  // Creates the singleton beforehand. Otherwise the helper would need Monitor to create it, while
  // the constructor holding Monitor waits for the helper.
  std::shared_ptr<IMadeEarlier> early = TCoreIoC::Resolve<IMadeEarlier>();
  // Resolve returns only the interface; the cast to reach seen_ is valid because TWaitsForThread
  // is the class registered above.
  auto waits = std::static_pointer_cast<TWaitsForThread>(TCoreIoC::Resolve<IWaitsForThread>());
  EXPECT_EQ(waits->seen_, early);
}

class IReleased {
 public:
  virtual ~IReleased() = default;
};
class TReleased : public IReleased {};

TEST(IoC, ReleaseSingletonsEmptiesTheStore) {
  // Runs on a store of its own so that the process-wide one keeps its registrations.
  TIoCContainerStore store;
  auto reg = std::make_unique<TIoCRegistration>();
  // Must be set by hand: the default is typeid(void), and the record would then be filed under a
  // key that Resolve does not look up.
  reg->IInterface = typeid(IReleased);
  reg->InterfaceName = u"IReleased";
  reg->ImplClass = &ioc_detail::CreateClassInstance<IReleased, TReleased>;
  reg->IsSingleton = true;
  store.Add(std::move(reg), u"");
  std::shared_ptr<void> held = store.Resolve(typeid(IReleased), u"");
  // Observes the object without owning it, so it shows when the last owner lets go.
  std::weak_ptr<void> watch = held;
  // Drops the test's own reference; from here on the store's record is the only owner.
  held.reset();
  EXPECT_FALSE(watch.expired());  // the registration holds the singleton
  store.Clear();
  EXPECT_TRUE(watch.expired());
  try {
    // The record is gone, so the type name in the message comes from TypeShortName and not from
    // InterfaceName.
    store.Resolve(typeid(IReleased), u"");
    // Reached only if Resolve returns instead of raising.
    FAIL();
  } catch (const EIoCResolutionException& e) {
    EXPECT_EQ(e.Message(), u"No implementation registered for type IReleased");
  }
}

}  // namespace
}  // namespace ql::ioctest
