// What the tests of the disc package (packages/disc) share: options in a temporary folder, the disc layer's model in
// place of the part, and an action run with a context that records what it sends.
#pragma once

#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/appservices/options/TestSupport.h"
#include "packages/disc/actions/CDBurnerOptions.h"
#include "core/variables/Namespace.h"
#include "packages/disc/media/RecorderModel.h"

namespace ql::discpack {

class TDiscTest : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    RegisterOptions();
    media::SetDiscMediaFactory(&Model);
    Root->SetVariableNameSpace(Variables);
  }
  void TearDown() override {
    media::SetDiscMediaFactory(nullptr);
    TOptionsTest::TearDown();
  }

  void DefineAlias(const String& alias, const String& description) {
    TStringList aliases, burners;
    aliases.Add(alias);
    burners.Add(description);
    CDOptions()->SetBurnerAliases(aliases);
    CDOptions()->SetBurnerList(burners);
  }
  // One recorder the alias "Backup" names.
  std::shared_ptr<media::TModelRecorder> AddBackupRecorder() {
    DefineAlias(u"Backup", u"stdio:/dev/null WARP DRIVE");
    auto recorder = std::make_shared<media::TModelRecorder>(std::vector<std::string>{"stdio:/dev/null"}, "WARP DRIVE");
    Model.Recorders.push_back(recorder);
    return recorder;
  }

  // Starts the action with a recording context (and leaves it started, so that a test may send
  // through it); Run runs it too.
  template <class A>
  std::shared_ptr<A> Started() {
    auto action = std::make_shared<A>();
    action->SetParent(Root);
    action->StartAction(Context);
    return action;
  }
  bool Run(TQLAction& action) {
    if (!action.GetParent()) action.SetParent(Root);
    action.StartAction(Context);
    const bool done = action.DoExecute();
    action.EndAction(done);
    return done;
  }
  // Every message, one a line, with its severity's first letter: "E Error : ...".
  std::string Log() const {
    std::string text;
    for (const acttest::TSent& sent : Context->Messages) {
      const char* tags = "ISWED";
      text += tags[static_cast<int>(sent.Tag) % 5];
      text += " " + ToUtf8(sent.Text) + "\n";
    }
    return text;
  }
  bool Logged(const std::string& line) const { return Log().find(line + "\n") != std::string::npos; }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  media::TModelFactory Model;
  std::shared_ptr<TRootAction> Root = std::make_shared<TRootAction>();
  std::shared_ptr<TVariableNamespace> Variables = std::make_shared<TVariableNamespace>();  // the root holds it weakly
  std::shared_ptr<acttest::TRecordingContext> Context = std::make_shared<acttest::TRecordingContext>();
};

// A file selection line: folder or file, path, pattern, recurse, destination.
inline String Selection(bool folder, const std::string& path, const String& pattern, bool recurse,
                        const String& destination, bool regExpr = false) {
  return String(u"\"") + (folder ? u"FOLDER" : u"FILE") + u"\",\"\",\"" + FromUtf8(path) + u"\",\"" + pattern +
         u"\",\"" + (recurse ? u"YES" : u"NO") + u"\",\"" + destination + u"\",\"" + (regExpr ? u"YES" : u"NO") + u"\"";
}

}  // namespace ql::discpack
