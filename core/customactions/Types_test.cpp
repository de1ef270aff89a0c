// Script definitions of action-definition packages: parameters, code and validity, copies, and
// the "script" element they read and write.
#include "core/customactions/Types.h"

#include <gtest/gtest.h>

#include "core/appservices/ioc/IoC.h"
#include "core/customactions/Utils.h"
#include "core/foundation/XML.h"

namespace ql {
namespace {

class ScriptDefs : public ::testing::Test {
 protected:
  void SetUp() override { CustomActionTypes::RegisterTypes(); }
  static IQLUserScriptDefPtr NewScript() { return TCoreIoC::Resolve<IQLUserScriptDef>(); }
};

TEST_F(ScriptDefs, AddParamOfAKnownNameChangesItsDirection) {
  IQLUserScriptDefPtr script = NewScript();
  EXPECT_EQ(script->GetScriptType(), TQLScriptType::stFunction);
  IQLUserActionScriptParamsDefPtr params = script->GetParams();
  EXPECT_EQ(params, script->GetParams());  // the list itself
  IQLUserActionScriptParamDefPtr value = params->AddParam(u"Value", ptIn);
  params->AddParam(u"Result", ptInOut);
  EXPECT_EQ(params->AddParam(u"VALUE", ptInOut), value);
  EXPECT_EQ(params->Count(), 2);
  EXPECT_EQ(value->GetName(), u"Value");
  EXPECT_EQ(value->GetParamType(), ptInOut);
  EXPECT_EQ(params->FindParam(u"result"), params->GetParam(1));
  EXPECT_EQ(params->GetParam(2), nullptr);
  EXPECT_EQ(params->GetParam(-1), nullptr);
  EXPECT_FALSE(params->RemoveParam(std::make_shared<TQLUserActionScriptParamDef>(u"Value", ptIn)));
  params->RemoveParamByName(u"RESULT");
  EXPECT_EQ(params->Count(), 1);
  EXPECT_TRUE(params->RemoveParam(value));
  EXPECT_EQ(params->Count(), 0);
}

TEST_F(ScriptDefs, OnlyDifferentCodeClearsTheValidityFlag) {
  IQLUserScriptDefPtr script = NewScript();
  script->SetScript(u"x = 1");
  script->SetScriptIsValid(true);
  script->SetScript(u"x = 1");
  EXPECT_TRUE(script->GetScriptIsValid());
  script->SetScript(u"x = 2");
  EXPECT_FALSE(script->GetScriptIsValid());
}

TEST_F(ScriptDefs, AClonesChangesStayItsOwn) {
  IQLUserScriptDefPtr script = NewScript();
  script->SetName(u"OnExecute");
  script->SetScript(u"run()");
  script->SetScriptType(TQLScriptType::stProcedure);
  script->SetScriptIsValid(true);
  script->GetParams()->AddParam(u"Value", ptInOut)->SetValue(Variant(1));
  IQLUserScriptDefPtr copy = script->Clone();
  EXPECT_EQ(copy->GetName(), u"OnExecute");
  EXPECT_EQ(copy->GetScript(), u"run()");
  EXPECT_EQ(copy->GetScriptType(), TQLScriptType::stProcedure);
  EXPECT_TRUE(copy->GetScriptIsValid());
  ASSERT_EQ(copy->GetParams()->Count(), 1);
  copy->GetParams()->GetParam(0)->SetValue(Variant(2));
  copy->GetParams()->AddParam(u"Extra", ptIn);
  EXPECT_EQ(script->GetParams()->GetParam(0)->GetValue(), Variant(1));
  EXPECT_EQ(script->GetParams()->Count(), 1);
  EXPECT_EQ(copy->GetParams()->GetParam(0)->GetParamType(), ptInOut);
}

TEST(ScriptDefKeywords, InAndInOutInAnyCase) {
  EXPECT_EQ(QLUserEventStringToType(u"in"), ptIn);
  EXPECT_EQ(QLUserEventStringToType(u"InOut"), ptInOut);
  EXPECT_EQ(QLUserEventStringToType(u"INOUT"), ptInOut);
  EXPECT_EQ(QLUserEventTypeToString(ptIn), u"in");
  EXPECT_EQ(QLUserEventTypeToString(ptInOut), u"inout");
  for (const Char* bad : {u"out", u"", u" in", u"InOut2"}) {
    try {
      QLUserEventStringToType(bad);
      ADD_FAILURE() << ToUtf8(bad);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Unknown QLEventParamType : " + String(bad));
    }
  }
}

TEST_F(ScriptDefs, TheScriptElementReadsBackByteForByte) {
  IQLUserScriptDefPtr script = NewScript();
  script->SetName(u"OnValidate");
  script->SetScriptType(TQLScriptType::stStandalone);
  script->SetScript(u"if (a < b && c) {\r\n  say(\"]]>\");\r\n}");
  script->GetParams()->AddParam(u"Action", ptIn);
  script->GetParams()->AddParam(u"Result", ptInOut);
  TXMLDocument document;
  script->SaveToXML(document, TXMLNode());  // the root
  const std::string bytes = document.SaveToBytes();

  auto read = TXMLDocument::Parse(FromUtf8(bytes));
  IQLUserScriptDefPtr loaded = NewScript();
  loaded->SetScriptIsValid(true);
  loaded->LoadFromXML(read->DocumentElement());
  EXPECT_EQ(loaded->GetName(), u"OnValidate");
  EXPECT_EQ(loaded->GetScriptType(), TQLScriptType::stStandalone);
  EXPECT_EQ(loaded->GetScript(), script->GetScript());
  EXPECT_FALSE(loaded->GetScriptIsValid());
  EXPECT_EQ(loaded->GetParams()->Count(), 0);  // parameters come from the definitions, not the file
  TXMLDocument again;
  loaded->SaveToXML(again, TXMLNode());
  EXPECT_EQ(again.SaveToBytes(), bytes);

  // Parameters write themselves as "parameter" elements of their parent.
  TXMLDocument events;
  TXMLNode event = events.CreateElement(u"event");
  events.AsNode().AppendChild(event);
  for (int i = 0; i < script->GetParams()->Count(); ++i) script->GetParams()->GetParam(i)->SaveToXML(events, event);
  EXPECT_EQ(event.XML(),
            u"<event><parameter name=\"Action\" type=\"in\"/><parameter name=\"Result\" type=\"inout\"/></event>");
  EXPECT_THROW(script->GetParams()->GetParam(0)->SaveToXML(events, TXMLNode()), EArgumentNilException);
}

TEST_F(ScriptDefs, AScriptTypeThatIsNoNumberEndsTheRead) {
  IQLUserScriptDefPtr script = NewScript();
  auto document = TXMLDocument::Parse(u"<script name=\"x\" scripttype=\"one\"/>");
  EXPECT_THROW(script->LoadFromXML(document->DocumentElement()), EConvertError);
  // A code child without CDATA is ignored.
  document = TXMLDocument::Parse(u"<script name=\"y\" scripttype=\"1\"><scriptcode>plain</scriptcode></script>");
  script->SetScript(u"kept");
  script->LoadFromXML(document->DocumentElement());
  EXPECT_EQ(script->GetScript(), u"kept");
  EXPECT_EQ(script->GetScriptType(), TQLScriptType::stProcedure);
}

}  // namespace
}  // namespace ql
