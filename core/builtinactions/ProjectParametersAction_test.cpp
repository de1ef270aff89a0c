// Project parameters: the value from the older lines, the collection's copies and bounds, and the
// stored form with its doubled "Out".
#include "core/builtinactions/ProjectParametersAction.h"

#include <gtest/gtest.h>

#include "core/project/dsl/DSLWriter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

// Checks how parameters read, copy and store their values. The helper writes an object as DSL text
// into memory, so the storage test can search the text for property names and values. The other
// tests work on the objects directly, and the last part fills the older lines through the
// published property, as a reader would.
String WriteText(const ISerializablePtr& object) {
  TMemoryStream stream;
  TDSLWriterFactory::CreateWriter()->WriteToStream(object, stream, TEncoding::UTF8());
  return TEncoding::UTF8()->GetString(stream.Bytes());
}

TEST(ProjectParameters, AValueFromTheOlderLinesIsTheirTextWithoutAFinalBreak) {
  TProjectParameter parameter;
  parameter.GetValueLines().Add(u"a");
  parameter.GetValueLines().Add(u"b");
  EXPECT_EQ(parameter.GetValue(), u"a\r\nb");
  parameter.SetValue(u"new");
  EXPECT_EQ(parameter.GetValue(), u"new");
  parameter.SetValue(String());
  EXPECT_EQ(parameter.GetValue(), u"a\r\nb");  // an empty value falls back to the lines again
}

TEST(ProjectParameters, ACollectionCopiesItsParametersAndAnswersNoneOutOfRange) {
  auto source = std::make_shared<TProjectParameterCollection>();
  source->Add(u"A", u"1", u"OutA");
  source->Add(u"B", u"2", String());
  // Just outside on both sides: the valid indexes are 0 and 1.
  for (int index : {-1, 2}) EXPECT_EQ(source->GetParamByIndex(index), nullptr) << index;

  TProjectParameterCollection copy;
  // An entry already present shows that Assign replaces the list and does not append: the count
  // below is 2, not 3.
  copy.Add(u"Old", u"x", String());
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    // Compares pointers: the copies must be other objects with equal contents.
    EXPECT_NE(copy.GetParamByIndex(i), source->GetParamByIndex(i));
    EXPECT_EQ(copy.GetParamByIndex(i)->GetName(), source->GetParamByIndex(i)->GetName());
    EXPECT_EQ(copy.GetParamByIndex(i)->GetValue(), source->GetParamByIndex(i)->GetValue());
    EXPECT_EQ(copy.GetParamByIndex(i)->GetOutVariableName(), source->GetParamByIndex(i)->GetOutVariableName());
  }
  // The object lives on the stack, so the shared pointer gets a deleter that does nothing.
  copy.Assign(std::shared_ptr<IProjectParameterCollection>(&copy, [](IProjectParameterCollection*) {}));
  EXPECT_EQ(copy.Count(), 2);  // assigning itself keeps its parameters
}

TEST(ProjectParameters, StoredWithTheDoubledOutAndTheOlderLinesOnlyRead) {
  auto collection = std::make_shared<TProjectParameterCollection>();
  collection->Add(u"A", u"1", u"Back");
  auto parameter = std::static_pointer_cast<TProjectParameter>(collection->GetParamByIndex(0));
  // Gives the parameter both forms at once, so the text shows which of them is written.
  parameter->GetValueLines().Add(u"old");
  const String text = WriteText(collection);
  EXPECT_NE(text.find(u"outoutvariablename = Back"), String::npos) << ToUtf8(text);
  EXPECT_NE(text.find(u"strvalue = 1"), String::npos) << ToUtf8(text);
  EXPECT_EQ(text.find(u"old"), String::npos) << ToUtf8(text);

  // A reader fills the older lines through the published property.
  TProjectParameter read;
  const TPropInfo* value = read.ClassInfo().FindProperty(u"Value");
  ASSERT_NE(value, nullptr);
  // The final break ends the second line and does not begin a third, so the value read back has no
  // trailing break.
  value->GetStrings(read)->SetText(u"a\r\nb\r\n");
  EXPECT_EQ(read.GetValue(), u"a\r\nb");
}

}  // namespace
}  // namespace ql
