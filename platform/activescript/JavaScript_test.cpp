// The JavaScript engine through the script component: calls by name, bare names through the
// user-variable callbacks, error positions, interrupts from another thread, and threads side by side.
#include "platform/activescript/JavaScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "platform/activescript/ScriptingEngine.h"

namespace ql {
namespace {

// Holds the last error reported and a count of reports, so a test can tell one report from none or
// several.
struct TError {
  String Text;
  int32_t Line = 0, Character = 0;
  int Count = 0;
};

// A component with an error recorder and a name space of its own for bare names.
class TScripter {
 public:
  TScripter() {
    // Each test builds its own scripter, so this runs many times in one process; the calls after
    // the first do nothing.
    RegisterJavaScriptEngine();
    // The three callbacks capture this, so a TScripter must stay where it was built and is neither
    // copied nor moved.
    Engine.SetOnError([this](const TExcepInfo& info, bool& handled, int32_t line, int32_t character) {
      // The source, when there is one, stands on a line of its own before the description, so most
      // tests search the text for a fragment instead of comparing the whole.
      Error.Text = info.Source.empty() ? info.Description : info.Source + u"\r\n" + info.Description;
      Error.Line = line;
      Error.Character = character;
      ++Error.Count;
      handled = true;
    });
    // A name missing from Ids leaves id as the caller set it. That is how notDefined further down
    // stays unknown to the host and ends as a ReferenceError.
    Engine.SetOnGetUserVarID([this](const String& name, int32_t& id) {
      auto it = Ids.find(name);
      if (it != Ids.end()) id = it->second;
    });
    // Reads and writes go by name and ignore the id. Reading a name absent from Values creates an
    // empty entry for it.
    Engine.SetOnGetUserVar([this](const String& name, int32_t, Variant& value) { value = Values[name]; });
    Engine.SetOnSetUserVar([this](const String& name, int32_t, const Variant& value) { Values[name] = value; });
  }
  TOrvelActiveScriptingEngine Engine;
  TError Error;
  std::map<String, int32_t> Ids{{u"Shared", 10000}};
  std::map<String, Variant> Values{{u"Shared", Variant(u"before")}};
};

TEST(JavaScript, ProceduresAreCalledByNameWithArgumentsAndAnUnknownOneDoesNothing) {
  TScripter s;
  s.Engine.SetScriptText(u"function add(a, b) { return a + b; }\r\nfunction greet(who) { return 'hi ' + who; }");
  Variant result;
  s.Engine.DispatchMethod(u"add", {Variant(40), Variant(2)}, result);
  EXPECT_EQ(result.AsInteger(), 42);
  s.Engine.DispatchMethod(u"greet", {Variant(u"there")}, result);
  EXPECT_EQ(result.AsString(), u"hi there");
  // The result still holds "hi there" from the call before, so the check for empty shows that a
  // call to an unknown name clears it.
  s.Engine.CallNoParamsMethod(u"noSuchProcedure", result);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(s.Engine.GetRunFailed());
  EXPECT_EQ(s.Error.Count, 0);
}

TEST(JavaScript, BareNamesReadAndWriteThroughTheCallbacks) {
  TScripter s;
  s.Engine.SetScriptText(u"function run() { var old = Shared; Shared = old + ' and after'; return old; }");
  Variant result;
  s.Engine.CallNoParamsMethod(u"run", result);
  // The script returns the value it read before its own assignment, so "before" here and "before
  // and after" in Values show the read and the write apart.
  EXPECT_EQ(result.AsString(), u"before");
  EXPECT_EQ(s.Values[u"Shared"].AsString(), u"before and after");
  // A bare name written before it is ever read reaches the host too, from any depth.
  s.Engine.SetScriptText(u"Shared = 'at the top';\r\nfunction deeper() { (function () { Shared = 'inside'; })(); }");
  EXPECT_EQ(s.Values[u"Shared"].AsString(), u"at the top");  // the component was open: the text ran at once
  // The assignment sits in a function inside a function, two scopes below the top level.
  s.Engine.CallNoParamsMethod(u"deeper", result);
  EXPECT_EQ(s.Values[u"Shared"].AsString(), u"inside");
  EXPECT_EQ(s.Error.Count, 0) << ToUtf8(s.Error.Text);
}

TEST(JavaScript, ErrorsCarryOneBasedLinesAndCharacters) {
  struct TCase {
    const Char* text;
    const Char* expected;
    int32_t line, character;
  } cases[] = {
      {u"var ok = 1;\r\nvar broken = ;", u"SyntaxError", 2, 14},
      {u"var ok = 1;\r\n\r\n  notDefined();", u"ReferenceError: notDefined is not defined", 3, 3},
      {u"throw 'plain text';", u"uncaught exception: plain text", 1, 0},
      {u"function f() { f(); }\r\nf();", u"too much recursion", 1, 0},
  };
  for (const TCase& c : cases) {
    TScripter s;
    s.Engine.SetScriptText(c.text);
    Variant result;
    // None of the texts defines this name: the call is there to get the text run, and the errors
    // come from its top level.
    s.Engine.CallNoParamsMethod(u"anything", result);
    EXPECT_TRUE(s.Engine.GetRunFailed()) << ToUtf8(c.text);
    EXPECT_NE(s.Error.Text.find(c.expected), String::npos) << ToUtf8(s.Error.Text);
    EXPECT_EQ(s.Error.Line, c.line) << ToUtf8(c.text);
    if (c.character) {
      EXPECT_EQ(s.Error.Character, c.character) << ToUtf8(c.text);
    }
  }
}

TEST(JavaScript, ExpressionsEvaluateToTheirValue) {
  TScripter s;
  Variant result;
  // No script text was set: an expression needs none.
  s.Engine.Evaluate(u"1 == 1", result);
  EXPECT_TRUE(result.AsBoolean());
  s.Engine.Evaluate(u"'a' + 'b'", result);
  EXPECT_EQ(result.AsString(), u"ab");
}

TEST(JavaScript, AnotherThreadInterruptsAnEndlessScript) {
  TScripter s;
  s.Engine.SetScriptText(u"function spin() { while (true) {} }");
  // Ends both loops of the stopper. The first loop needs it too, or the stopper would wait for
  // ever if the run ended before it was seen running.
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    while (!s.Engine.GetRunning() && !stop) std::this_thread::yield();
    while (!stop) {
      // The request is repeated every 5 ms until the call has returned, so the test does not hang
      // on one that came at a moment when it had no effect.
      s.Engine.InterruptScript();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Variant result;
  s.Engine.CallNoParamsMethod(u"spin", result);
  stop = true;
  // Joined before the next text is set, so that no further interrupt can reach that run.
  stopper.join();
  EXPECT_TRUE(s.Engine.GetRunFailed());
  EXPECT_EQ(s.Error.Text, kScriptInterruptedText);
  // The next text on the same component runs normally.
  s.Engine.SetScriptText(u"function ok() { return 5; }");
  s.Engine.CallNoParamsMethod(u"ok", result);
  EXPECT_EQ(result.AsInteger(), 5);
}

TEST(JavaScript, EachOpenStartsFromAFreshScopeOnTheThreadsGlobal) {
  // The first open leaves declarations, undeclared assignments, `this` members and a resolved bare
  // name behind; none of them may reach the next open on the same thread.
  {
    TScripter s;
    s.Engine.SetScriptText(
        u"var declared = 1; let scoped = 2; function helper() { return 3; }\r\n"
        u"undeclared = 4; this.member = 5;\r\n"
        u"function read() { return Shared; }");
    Variant result;
    s.Engine.CallNoParamsMethod(u"read", result);
    EXPECT_EQ(result.AsString(), u"before");
    // Closes the first open on this thread before the second component starts.
    s.Engine.Reset();
  }
  TScripter s;
  // The same name now has another id and another value, so a resolution kept from the first open
  // would show up as something other than "second".
  s.Ids = {{u"Shared", 10001}};
  s.Values = {{u"Shared", Variant(u"second")}};
  s.Engine.SetScriptText(
      u"function probe() { return [typeof declared, typeof scoped, typeof helper, typeof undeclared,\r\n"
      u"  typeof member, Shared].join(','); }");
  Variant result;
  s.Engine.CallNoParamsMethod(u"probe", result);
  // Five typeof results, one for each thing left behind by the first open, then the bare name read
  // from the second component.
  EXPECT_EQ(result.AsString(), u"undefined,undefined,undefined,undefined,undefined,second");
  EXPECT_EQ(s.Error.Count, 0) << ToUtf8(s.Error.Text);
  // The procedures of the previous open are gone too.
  s.Engine.CallNoParamsMethod(u"helper", result);
  // The result held the joined string from probe, so empty means that no helper was found and the
  // old value was cleared.
  EXPECT_TRUE(result.IsEmpty());
}

TEST(JavaScript, AComponentOpenedOnOneThreadRunsOnAnother) {
  TScripter s;
  s.Engine.SetScriptText(u"var calls = 0; function count() { return ++calls; }");
  Variant result;
  s.Engine.CallNoParamsMethod(u"count", result);
  EXPECT_EQ(result.AsInteger(), 1);
  // A program's reader thread calls in: the text is run afresh there.
  std::thread reader([&] {
    Variant inner;
    s.Engine.CallNoParamsMethod(u"count", inner);
    // The counter starts again at 1, not 2: this thread has its own copy of calls, which then
    // lasts from one call to the next.
    EXPECT_EQ(inner.AsInteger(), 1);
    s.Engine.CallNoParamsMethod(u"count", inner);
    EXPECT_EQ(inner.AsInteger(), 2);
  });
  reader.join();
  s.Engine.CallNoParamsMethod(u"count", result);
  // Again 1, not 2: coming back to the first thread runs the text afresh there too.
  EXPECT_EQ(result.AsInteger(), 1);
  EXPECT_EQ(s.Error.Count, 0) << ToUtf8(s.Error.Text);
}

TEST(JavaScript, ThreadsRunScriptsSideBySide) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // The index is captured by value, since the loop changes it while the threads already started
  // still use theirs.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Eight threads with 150 rounds each open and reset 1200 components in all.
      for (int i = 0; i < 150; ++i) {
        TScripter s;
        s.Engine.SetScriptText(u"function f(a) { var s = 0; for (var k = 0; k < 100; ++k) s += a; return s; }");
        Variant result;
        s.Engine.DispatchMethod(u"f", {Variant(t + i)}, result);
        // The script adds its argument 100 times: thread 7 in round 149 passes 156 and expects
        // 15600. Mismatches are counted and checked once after the joins.
        if (result.AsInteger() != 100 * (t + i)) ++wrong;
        s.Engine.Reset();
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ql
