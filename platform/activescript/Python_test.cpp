// The Python host: parameters in and out, output and errors through the callback, system objects
// through the dispatch proxy, interrupts from another thread and scripts side by side.
#include "platform/activescript/Python.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/activescript/ScriptSite.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// Runs short Python scripts through the script engine and checks what comes back: the lines the
// recorder collects, the success flag and the parameters as the script left them. Most tests go
// through RunScript, which starts the runtime, builds a new engine, passes the parameters in and
// returns the outcome as a TRun. Fake dispatch objects take the place of system objects and of a
// global-function class. The globals source and the memory limit outlast a single run, so the
// tests that change them put the earlier value back.
class TRecorder final : public IOVScriptCallback {
 public:
  HRESULT WriteLine(const String& text) override { return Add(u"out: " + text); }
  HRESULT WriteVerboseLine(const String& text) override { return Add(u"verbose: " + text); }
  HRESULT WriteWarningLine(const String& text) override { return Add(u"warning: " + text); }
  HRESULT WriteErrorLine(const String& text) override { return Add(u"error: " + text); }
  HRESULT WriteDebugLine(const String& text) override { return Add(u"debug: " + text); }
  // Progress is accepted but not recorded, so it leaves no trace in the text the tests compare.
  HRESULT WriteProgress(int64_t, int32_t, const String&, const String&, int32_t, int32_t) override { return S_OK; }

  // Gives back a copy made under the lock, because the interrupt test polls this from one thread
  // while the script writes on another.
  String Text() {
    std::lock_guard<std::mutex> guard(FLock);
    return FText;
  }

 private:
  // The prefix tells the channel and the newline marks the end of one call, so "out: b\nout: c\n"
  // proves two WriteLine calls and not one text with a break in it.
  HRESULT Add(const String& line) {
    std::lock_guard<std::mutex> guard(FLock);
    FText += line + u"\n";
    return S_OK;
  }
  std::mutex FLock;
  String FText;
};

// An object with a property "Name", a method "Join" and a read-only "Count", as the core's
// dispatch wrappers answer: a read and a call are one kind of access.
class TObjectFake final : public IDispatch {
 public:
  // Looks at the first name alone and in lower case, so Obj.Name and Obj.count both match. The
  // failure code for an unknown name is what the script is expected to see as an AttributeError.
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    static const std::map<String, DISPID> kIds{{u"name", 1}, {u"join", 2}, {u"count", 3}};
    String lower = names[0];
    for (Char& c : lower) c = AsciiLower(c);
    auto it = kIds.find(lower);
    ids.assign(1, it == kIds.end() ? DISPID_UNKNOWN : it->second);
    return it == kIds.end() ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    // On a put the new value is taken from the last argument.
    if (id == 1 && put) Name = args.back().AsString();
    if (id == 1 && !put) *result = Name;
    if (id == 2) {
      if (args.size() != 2) {
        // The description is the part that reaches the script: the same route turns the refusal of
        // Count into the printed "refused: Count is read-only".
        info->Description = u"Join takes two arguments";
        return DISP_E_EXCEPTION;
      }
      *result = args[0].AsString() + u"-" + args[1].AsString();
    }
    if (id == 3 && put) {
      info->Description = u"Count is read-only";
      return DISP_E_EXCEPTION;
    }
    // A put to Count has already returned above, so this answers reads and calls.
    if (id == 3) *result = 3;
    return S_OK;
  }
  String Name = u"first";
};

// Ok tells whether the Execute call itself succeeded, Success whether the script did. A script
// that raises gives Ok true and Success false. Params holds the values after the run.
struct TRun {
  bool Ok = false;
  bool Success = false;
  String Output;
  TOVScriptParamCollection Params;
};

TRun RunScript(const String& text, std::vector<std::pair<String, Variant>> params = {}) {
  String error;
  // This runs before each script, also from several threads at once, so starting a runtime that is
  // already up must answer true as well.
  EXPECT_TRUE(StartPythonRuntime(error)) << ToUtf8(error);
  IOVScriptEnginePtr engine = CreatePythonScriptEngine();
  // Added to this engine's own constant list and not through a globals source: scripts see mrYES
  // as 6 even where the source offers no constants.
  engine->GetConstantList().Add(u"mrYES", Variant(6));
  TRun run;
  for (const auto& [name, value] : params) run.Params.Add(name, value);
  TRecorder recorder;
  TScriptTerminateEvent terminate;
  // The same collection goes in and comes out: the engine writes the script's final values back
  // into run.Params.
  run.Ok = Succeeded(engine->Execute(text, run.Params, recorder, terminate, run.Success));
  run.Output = recorder.Text();
  return run;
}

TEST(Python, ParametersComeInAndGoOutAndOutputIsCutIntoLines) {
  // Count goes in as 1 and comes out as 1 + 6 = 7. The second print ends without a newline, and
  // its last piece "c" must still arrive as a line of its own.
  TRun run = RunScript(u"print('a', Count)\nprint('b\\nc', end='')\nCount = Count + mrYES\nName = str(Flag)",
                       {{u"Count", Variant(1)}, {u"Name", Variant(u"x")}, {u"Flag", Variant(true)}});
  EXPECT_TRUE(run.Ok);
  EXPECT_TRUE(run.Success) << ToUtf8(run.Output);
  EXPECT_EQ(run.Output, u"out: a 1\nout: b\nout: c\n");
  EXPECT_EQ(run.Params.GetValue(u"Count").AsInteger(), 7);
  EXPECT_EQ(run.Params.GetValue(u"Name").AsString(), u"True");
}

TEST(Python, EachRunHasAFreshNamespace) {
  // Sets a global in one run; the next run in the same process must not find it.
  EXPECT_TRUE(RunScript(u"leftover = 1").Success);
  TRun run = RunScript(u"print(leftover)");
  EXPECT_FALSE(run.Success);
  EXPECT_NE(run.Output.find(u"error: NameError: name 'leftover' is not defined"), String::npos) << ToUtf8(run.Output);
}

TEST(Python, FailuresAreReportedAsErrorLines) {
  struct TCase {
    const char* Name;
    String Text;
    std::vector<String> Expected;
  };
  const TCase cases[] = {
      {"a syntax error", u"x = 1\ny = (2 +\n", {u"error: SyntaxError: ", u"error: Line: 2\r\nChar : "}},
      {"an exception with its traceback",
       u"def f():\n  return 1 / 0\nprint('before')\nf()",
       {u"out: before\n", u"error: ZeroDivisionError: division by zero\n", u"error: Line: 2\n",
        u"Traceback (most recent call last):", u"line 4, in <module>"}},
      {"stderr", u"import sys\nsys.stderr.write('bad\\n')", {u"error: bad\n"}},
      {"sys.exit", u"import sys\nsys.exit(3)", {u"error: The script called sys.exit(3); the run fails\n"}},
      {"os._exit", u"import os\nos._exit(1)", {u"os._exit() would end the whole build process"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRun run = RunScript(c.Text);
    // A failing script is still a completed host call, so Ok stays true in these cases.
    EXPECT_TRUE(run.Ok);
    for (const String& text : c.Expected) EXPECT_NE(run.Output.find(text), String::npos) << ToUtf8(run.Output);
  }
  // stderr alone does not fail the host's run: the engine above it does.
  EXPECT_TRUE(RunScript(u"import sys\nsys.stderr.write('x\\n')").Success);
  // An exit code of 0 counts as a failed run too, just like the 3 above.
  EXPECT_FALSE(RunScript(u"import sys\nsys.exit(0)").Success);
}

// A global-function class as the core announces it: "Twice" and, to be ignored, "len".
class TFunctionsFake final : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    const DISPID id = SameText(names[0], u"Twice") ? 1 : SameText(names[0], u"len") ? 2 : DISPID_UNKNOWN;
    ids.assign(1, id);
    return id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  // Twice(21) gives 42. For "len" the answer is -1, which Python's own len cannot return, so a
  // call that wrongly landed here would show in Size.
  HRESULT Invoke(DISPID id, uint16_t, const std::vector<Variant>& args, Variant* result, TExcepInfo*,
                 unsigned*) override {
    *result = id == 1 ? Variant(args.at(0).AsInteger() * 2) : Variant(-1);
    return S_OK;
  }
};

class TGlobalsFake final : public IScriptGlobalsSource {
 public:
  std::vector<std::pair<String, Variant>> Constants() override { return {}; }
  std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> GlobalWrapperClasses() override {
    return {{u"TFunctionsFake", [] { return std::make_shared<TFunctionsFake>(); }}};
  }
  std::vector<std::pair<String, std::shared_ptr<IDispatch>>> GlobalObjects() override { return {}; }
  std::shared_ptr<IDispatch> ClassObject() override { return nullptr; }
};

TEST(Python, GlobalFunctionClassesGiveTheirMembersAsFunctions) {
  const std::shared_ptr<IScriptGlobalsSource> previous = GetScriptGlobalsSource();
  SetScriptGlobalsSource(std::make_shared<TGlobalsFake>());
  TRun run = RunScript(u"Doubled = Twice(21)\nSize = len('abcd')\nprint(mrYES)",
                       {{u"Doubled", Variant(0)}, {u"Size", Variant(0)}});
  // Put back before the checks, so a failed expectation cannot leave the fake source in place for
  // later tests.
  SetScriptGlobalsSource(previous);
  EXPECT_TRUE(run.Success) << ToUtf8(run.Output);
  EXPECT_EQ(run.Params.GetValue(u"Doubled").AsInteger(), 42);
  EXPECT_EQ(run.Params.GetValue(u"Size").AsInteger(), 4);  // Python's own len, not the class's
  EXPECT_EQ(run.Output, u"out: 6\n");
  // Without a source nothing is added: the name stays unknown.
  SetScriptGlobalsSource(nullptr);
  run = RunScript(u"Twice(1)");
  SetScriptGlobalsSource(previous);
  EXPECT_FALSE(run.Success);
  EXPECT_NE(run.Output.find(u"NameError: name 'Twice' is not defined"), String::npos) << ToUtf8(run.Output);
}

TEST(Python, SystemObjectsAreReachedThroughTheirDispatch) {
  // Kept in a local pointer so that the test can look at the object after the run: Name must have
  // changed in place, and Back must come out as this very object.
  auto object = std::make_shared<TObjectFake>();
  TRun run = RunScript(
      u"print(Obj.Name, Obj.count)\n"
      u"Obj.Name = 'second'\n"
      u"print(Obj.join('a', 2))\n"
      u"try:\n  Obj.Count = 4\nexcept Exception as e:\n  print('refused:', e)\n"
      u"try:\n  Obj.Nothing\nexcept AttributeError:\n  print('no such member')\n"
      u"Back = Obj",
      {{u"Obj", Variant(std::shared_ptr<IDispatch>(object))}, {u"Back", Variant()}});
  EXPECT_TRUE(run.Success) << ToUtf8(run.Output);
  EXPECT_EQ(run.Output, u"out: first 3\nout: a-2\nout: refused: Count is read-only\nout: no such member\n");
  EXPECT_EQ(object->Name, u"second");
  EXPECT_EQ(run.Params.GetValue(u"Back").AsDispatch(), object);
}

TEST(Python, ATerminateEventStopsALoopFromAnotherThread) {
  String error;
  // An assertion, not an expectation: without a running interpreter no output would come, and the
  // stopper thread below would wait for it without end.
  ASSERT_TRUE(StartPythonRuntime(error));
  IOVScriptEnginePtr engine = CreatePythonScriptEngine();
  TOVScriptParamCollection params;
  TRecorder recorder;
  TScriptTerminateEvent terminate;
  // Waits for the first output line before setting the event, so the interrupt hits a script that
  // is already looping and not one still to start.
  std::thread stopper([&] {
    while (recorder.Text().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    terminate.Set();
  });
  // Starts as true so that the false checked below must have come from Execute.
  bool success = true;
  // A script that catches everything is stopped all the same.
  EXPECT_TRUE(
      Succeeded(engine->Execute(u"print('looping')\nwhile True:\n  try:\n    pass\n  except Exception:\n    pass",
                                params, recorder, terminate, success)));
  stopper.join();
  EXPECT_FALSE(success);
  EXPECT_NE(recorder.Text().find(u"error: Script execution interrupted."), String::npos) << ToUtf8(recorder.Text());
  // The worker is not hit again by an interrupt meant for the run before.
  EXPECT_TRUE(RunScript(u"x = sum(range(1000))").Success);
}

TEST(Python, ScriptsOnSeveralThreadsKeepTheirOwnValuesAndOutput) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes its own element and the vector does not
  // move meanwhile.
  std::vector<TRun> runs(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&runs, i] {
      runs[static_cast<size_t>(i)] = RunScript(u"total = 0\nfor n in range(20000):\n  total += Mine\nprint(Mine)",
                                               {{u"Mine", Variant(i)}, {u"total", Variant()}});
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(runs[static_cast<size_t>(i)].Success);
    EXPECT_EQ(runs[static_cast<size_t>(i)].Output, u"out: " + FromUtf8(std::to_string(i)) + u"\n");
    // Each script adds its own number 20000 times: thread 3 must end at 60000 and thread 0 at 0. A
    // value leaking between threads would change the sum.
    EXPECT_EQ(runs[static_cast<size_t>(i)].Params.GetValue(u"total").AsInteger(), 20000 * i);
  }
}

TEST(Python, AScriptPastTheMemoryBudgetFailsWithMemoryError) {
  String error;
  ASSERT_TRUE(StartPythonRuntime(error));
  // Small, so that the test stays light; the interpreter's own share fits well below it.
  const size_t before = SetPythonMemoryLimit(size_t{32} << 20);
  EXPECT_EQ(before, kPythonMemoryLimitBytes);
  // Wide frames, so that the recursion reaches the budget in few of them.
  String locals;
  // Writes 200 assignments, v0 to v199, into the body of the recursive function.
  for (int i = 0; i < 200; ++i) locals += u"  v" + FromUtf8(std::to_string(i)) + u" = n\n";
  const struct {
    const char* Name;
    String Text;
    bool MemoryError;  // else another error that ends it: the interpreter's deep unwinding may lose it
  } cases[] = {
      {"one large block", u"x = bytearray(100 * 1024 * 1024)", true},
      {"many small objects", u"kept = []\nwhile True:\n  kept.append(str(len(kept)))", true},
      {"endless recursion under a raised limit",
       u"import sys\nsys.setrecursionlimit(1000000000)\ndef f(n):\n" + locals + u"  return f(n + 1)\nf(0)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRun run = RunScript(c.Text);
    EXPECT_TRUE(run.Ok);
    EXPECT_FALSE(run.Success);
    if (c.MemoryError) {
      EXPECT_NE(run.Output.find(u"error: MemoryError"), String::npos) << ToUtf8(run.Output);
    }
    EXPECT_NE(run.Output.find(u"error: The script went past the memory budget of the Python interpreter (32 MB)\n"),
              String::npos)
        << ToUtf8(run.Output);
  }
  // The error is a plain one a script may catch, and the interpreter goes on serving.
  TRun caught = RunScript(u"try:\n  x = bytearray(100 * 1024 * 1024)\nexcept MemoryError:\n  print('caught')");
  EXPECT_TRUE(caught.Success) << ToUtf8(caught.Output);
  EXPECT_EQ(caught.Output, u"out: caught\n");
  // The limit goes back first: the 100 MB block that failed under 32 MB must now succeed.
  SetPythonMemoryLimit(before);
  EXPECT_TRUE(RunScript(u"x = bytearray(100 * 1024 * 1024)").Success);
}

}  // namespace
}  // namespace ql
