// The trigger files as expressions read them.
#include "core/variables/expressions/TriggerFileDescriptors.h"

#include <gtest/gtest.h>

#include "core/variables/TriggerFiles.h"
#include "core/variables/expressions/TestEval.h"

namespace ql {
namespace {

using desctest::EvalMember;

// File(...) picked, then one of its members read, as %QLTriggerFiles.File(i).Member% does.
String Pick(const IDescriptorPtr& list, const std::vector<String>& params, StringView member) {
  IDescriptorPtr file, value;
  // The member is fetched before the index is given, the order that the entry descriptor is built
  // for. Selecting first would not show whether a descriptor already handed out gets the new text.
  if (!list->TryGetMember(u"File", file) || !file->TryGetMember(member, value)) return u"<missing>";
  try {
    std::dynamic_pointer_cast<IFunctionDescriptor>(file)->SetParameters(params);
  } catch (const Exception& e) {
    // Same "!" form as EvalMember, which can't be used here because it reads the function's own
    // value and not one of its members.
    return u"!" + e.Message();
  }
  // Read after the selection, through the descriptor obtained before it.
  return value->ToString();
}

TEST(TriggerFileDescriptors, ListMembersAndSelection) {
  auto files = std::make_shared<TQLTriggerFiles>();
  files->Add(u"src/a.pas", u"41", u"ann", u"Modified", u"fix");
  // The user name and the last text are empty here, so switching from the first entry to this one
  // shows whether old texts are really replaced.
  files->Add(u"src/b.pas", u"42", u"", u"Added", u"");
  auto d = std::make_shared<TTriggerFilesDescriptor>(files);
  EXPECT_EQ(d->GetObjectTypeName(), u"TriggerFiles");
  EXPECT_EQ(d->GetMemberNames(), (std::vector<String>{u"Count", u"FileName", u"File"}));
  EXPECT_EQ(EvalMember(d, u"count"), u"2");
  // The name is found in any case; the text is empty because the list was filled by Add and has no
  // source file.
  EXPECT_EQ(EvalMember(d, u"FILENAME"), u"");
  EXPECT_EQ(EvalMember(d, u"file"), u"<missing>");  // the File prefix is matched as written
  EXPECT_EQ(EvalMember(d, u"Other"), u"<missing>");

  const struct {
    std::vector<String> params;
    const Char* member;
    String expected;
  } cases[] = {
      {{u"1"}, u"FileName", u"src/b.pas"},
      {{u"0"}, u"username", u"ann"},
      {{u"0"}, u"Action", u"Modified"},
      {{u"0"}, u"Comment", u"fix"},
      {{u"x"}, u"FileName", u"src/a.pas"},  // no number: the first entry
      {{u"-1"},
       u"FileName",
       u"!Invalid File index. The trigger files contains [2] items, the requested index [-1] is invalid."},
      {{u"2"},
       u"FileName",
       u"!Invalid File index. The trigger files contains [2] items, the requested index [2] is invalid."},
      {{},
       u"FileName",
       u"!No known definition of File takes [0] argument(s). File function is defined as File(index : integer)."},
      {{u"0", u"1"},
       u"FileName",
       u"!No known definition of File takes [2] argument(s). File function is defined as File(index : integer)."},
      {{u"0"}, u"Version", u"<missing>"},  // not offered
  };
  // Each call to Pick looks File up again and so gets a fresh entry descriptor; no case depends on
  // the one before it.
  for (const auto& c : cases)
    EXPECT_EQ(Pick(d, c.params, c.member), c.expected) << ToUtf8(c.params.empty() ? u"" : c.params[0]);

  // A later selection replaces the earlier one in the same member descriptors.
  IDescriptorPtr file, user;
  ASSERT_TRUE(d->TryGetMember(u"File", file));
  ASSERT_TRUE(file->TryGetMember(u"UserName", user));
  auto f = std::dynamic_pointer_cast<IFunctionDescriptor>(file);
  // The same function object is used twice from here on, unlike in the table above.
  f->SetParameters({u"0"});
  EXPECT_EQ(user->ToString(), u"ann");
  EXPECT_EQ(file->ToString(), u"src/a.pas");
  f->SetParameters({u"1"});
  // An empty text, where "ann" would mean that the first selection had survived.
  EXPECT_EQ(user->ToString(), u"");
  EXPECT_EQ(file->ToString(), u"src/b.pas");
}

TEST(TriggerFileDescriptors, EmptyListSelectsNothingWithoutError) {
  auto d = std::make_shared<TTriggerFilesDescriptor>(std::make_shared<TQLTriggerFiles>());
  EXPECT_EQ(EvalMember(d, u"Count"), u"0");
  EXPECT_EQ(d->ToString(), u"");
  // With no entries even 5 and -1 must pass without a message; the same -1 raises on the two-entry
  // list above.
  for (const String index : {u"0", u"5", u"-1"}) EXPECT_EQ(Pick(d, {index}, u"FileName"), u"");
}

}  // namespace
}  // namespace ql
