/*
 * Exercises the log options along their whole path: values come from the INI files, change through
 * setters or the option page, are written out and read back. Cases about loading seed INI keys
 * first and then call the fixture's Loaded(), which registers the options afresh so that they see
 * those keys. Cases about setters and the page build a TQLLogOptions directly instead, so they
 * start from its member initialisers, which differ in places from what loading gives for an absent
 * key.
 */
#include "core/logging/Options.h"

#include <gtest/gtest.h>

#include "core/appservices/options/TestSupport.h"

namespace ql {
namespace {

class LogOptionsTest : public testsupport::TOptionsTest {
 protected:
  // The same string as GetOptionKey returns, so seeded and raw values meet the keys the object
  // loads and saves.
  static constexpr const char16_t* kSection = u"Quillon\\Logging";

  // The options as the options service loads them from the INI files as they are now.
  static IQLLogOptionsPtr Loaded() {
    ReleaseOptionDocuments();
    // With the old service still in place RegisterLogOptions would do nothing, and the earlier
    // object with its earlier values would come back.
    TCoreIoC::ReleaseSingleton<IOptionsService>();
    RegisterLogOptions();
    return LogOptions();
  }
};

TEST_F(LogOptionsTest, RegistersOnceUnderItsKeyWithItsImageAndPage) {
  // Holds only while nothing has registered the options before this case runs.
  EXPECT_EQ(LogOptions(), nullptr);
  RegisterLogOptions();
  RegisterLogOptions();
  ASSERT_EQ(OptionsDef()->GetOptionInfoCount(), 1);
  TOptionInfoPtr info = OptionsDef()->GetOptionInfo(0);
  EXPECT_EQ(info->Name, u"Quillon\\Logging");
  EXPECT_EQ(info->Bitmap, u"LOGOPT");
  ASSERT_EQ(info->PageClasses.size(), 1u);
  EXPECT_EQ(info->PageClasses[0], &TQLLogOptionsFrame::StaticClassInfo());
  IQLOptionsObjectPtr object = OptionsList()->GetItem(0);
  EXPECT_EQ(object->GetOptionKey(), kSection);
  EXPECT_EQ(object->GetOptionType(), ktMachine);
  EXPECT_NE(LogOptions(), nullptr);
}

// No stored settings: the absent-key values, with the theme taken from the designer's setting
// (1 is light, anything else dark, none stored is light); a new object differs where its
// defaults do.
TEST_F(LogOptionsTest, AbsentKeysGiveTheirDefaultsAndTheDesignerDecidesTheTheme) {
  IQLLogOptionsPtr options = Loaded();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetLogHistoryCount(), 25);
  EXPECT_EQ(options->GetDefExportFormat(), efHTML);
  EXPECT_EQ(options->GetDefLogExportHtmlStyle(), TLogExportHTMLStyle::Flat);
  EXPECT_EQ(options->GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Light);
  EXPECT_EQ(options->GetDefaultHTMLExportTemplate(), u"ConvertLogToHTML.xsl");
  // Start time, end time and type are true here although their members start as false: loading has
  // its own value for an absent key, so a changed default may need changing in both places.
  EXPECT_TRUE(options->GetIncludeActionStartTime() && options->GetIncludeActionEndTime() &&
              options->GetIncludeActionType() && options->GetIncludeSearch() && options->GetConfirmClearLogFile());
  EXPECT_FALSE(options->GetOnlyIncludeErrorAction() || options->GetLiveLogging() || options->GetShowHiddenActions());
  EXPECT_EQ(options->GetOtherXMLOptions()->Count(), 0);
  // Filling in values while loading does not count as a change by the user.
  EXPECT_FALSE(OptionsList()->IsModified());

  Seed(ktUser, u"IDEDesignTime", {{u"Theme", u"3"}});
  EXPECT_EQ(Loaded()->GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Dark);
  // The designer's 3 is still stored and would give Dark, so Light shows that the log's own key
  // goes first.
  Seed(ktMachine, kSection, {{u"DefExportHtmlTheme", u"1"}});
  EXPECT_EQ(Loaded()->GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Light);

  TQLLogOptions fresh;
  EXPECT_FALSE(fresh.GetIncludeActionStartTime() || fresh.GetIncludeActionEndTime() || fresh.GetIncludeActionType());
  EXPECT_EQ(fresh.GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Dark);
  EXPECT_EQ(fresh.GetDefLogExportHtmlStyle(), TLogExportHTMLStyle::Flat);
}

// The template's name is compared with the built-in flat one without regard to case, and an empty
// name also means Flat. A valid stored style beats the template: 1 gives Tree even with mine.xsl.
TEST_F(LogOptionsTest, AStoredTemplateWithoutAStyleDecidesTheStyle) {
  const struct {
    const char16_t* templateFile;
    const char16_t* style;  // nullptr: not stored
    TLogExportHTMLStyle expected;
  } cases[] = {
      {u"/styles/mine.xsl", nullptr, TLogExportHTMLStyle::Custom},
      {u"convertlogtohtml.XSL", nullptr, TLogExportHTMLStyle::Flat},
      {u"", nullptr, TLogExportHTMLStyle::Flat},
      {u"/styles/mine.xsl", u"1", TLogExportHTMLStyle::Tree},
      {u"/styles/mine.xsl", u"7", TLogExportHTMLStyle::Custom},  // no such style: as if absent
  };
  for (const auto& c : cases) {
    Seed(ktMachine, kSection, {{u"DefaultHTMLExportTemplate", c.templateFile}});
    if (c.style) Seed(ktMachine, kSection, {{u"DefExportHtmlStyle", c.style}});
    EXPECT_EQ(Loaded()->GetDefLogExportHtmlStyle(), c.expected) << ToUtf8(c.templateFile);
    // Empties the section after each row, so that a style stored by one row cannot decide a later
    // row that stores none.
    IQLOptionsWriterPtr eraser = NewOptionsWriter(ktMachine);
    eraser->SetKey(kSection, true);
    eraser->Commit();
  }
}

TEST_F(LogOptionsTest, SettersMarkModifiedOnlyOnChange) {
  TQLLogOptions options;
  // These values equal the member initialisers, so Change has nothing to mark.
  options.SetLogHistoryCount(25);
  options.SetIncludeSearch(true);
  options.SetDefaultHTMLExportTemplate(u"ConvertLogToHTML.xsl");
  options.AssignOtherXMLOptions(String());
  // A real change from false to true, but this setter assigns the field without going through
  // Change.
  options.SetLiveLoggingForThisRun(true);
  EXPECT_TRUE(options.GetLiveLogging());
  EXPECT_FALSE(options.IsModified());

  TStringList same;
  options.SetOtherXMLOptions(same);
  EXPECT_FALSE(options.IsModified());
  same.Add(u"Title=Nightly");
  options.SetOtherXMLOptions(same);
  EXPECT_TRUE(options.IsModified());
  EXPECT_EQ(options.GetOtherXMLOptions()->Text(), u"Title=Nightly\r\n");

  // A second object is needed, as the first is already modified and would hide a setter that marks
  // nothing.
  TQLLogOptions other;
  other.SetIncludeSearch(false);
  EXPECT_TRUE(other.IsModified());
}

// Everything written reads back, including false flags, a theme and a parameter list whose
// values hold blanks, quotes and tabs' neighbours.
TEST_F(LogOptionsTest, SavedSettingsReadBack) {
  IQLLogOptionsPtr options = Loaded();
  options->SetIncludeSearch(false);
  options->SetAutoCollapse(false);
  options->SetLogHistoryCount(7);
  options->SetDefExportFormat(efText);
  // Dark and Tree differ from the Light and Flat of absent keys, so a value lost in saving would
  // show.
  options->SetDefLogExportHtmlTheme(TLogExportHtmlTheme::Dark);
  options->SetDefLogExportHtmlStyle(TLogExportHTMLStyle::Tree);
  TStringList lines;
  lines.Add(u"Title=My \"nightly\" build");
  lines.Add(u"Empty=");
  lines.Add(u"Path=%BUILD_DIR%/out");
  options->SetOtherXMLOptions(lines);
  // Through a writer of its own: the test process's machine INI counts as not writable for the list.
  IQLOptionsWriterPtr writer = NewOptionsWriter(ktMachine);
  writer->SetKey(kSection, false);
  // IQLLogOptions has no SaveOptions; the cast crosses to the object's other base, which does.
  std::dynamic_pointer_cast<IQLOptionsObject>(options)->SaveOptions(writer);
  writer->Commit();
  // A false flag has to be written out, because an absent IncludeSearch reads as true.
  EXPECT_EQ(Raw(ktMachine, kSection, u"IncludeSearch"), u"0");
  // The three lines share one INI value. None of them contains a tab, so the one found here was
  // put in by saving.
  EXPECT_NE(Raw(ktMachine, kSection, u"IncludeOtherXMLOptions").find(u'\t'), String::npos);

  IQLLogOptionsPtr back = Loaded();
  EXPECT_FALSE(back->GetIncludeSearch());
  EXPECT_FALSE(back->GetAutoCollapse());
  EXPECT_EQ(back->GetLogHistoryCount(), 7);
  EXPECT_EQ(back->GetDefExportFormat(), efText);
  EXPECT_EQ(back->GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Dark);
  EXPECT_EQ(back->GetDefLogExportHtmlStyle(), TLogExportHTMLStyle::Tree);
  EXPECT_EQ(back->GetOtherXMLOptions()->Text(), lines.Text());
}

TEST_F(LogOptionsTest, ThePageMovesValuesBothWays) {
  TQLLogOptions options;
  TQLLogOptionsFrame page;
  // Loading and saving without an edit must change nothing, so each control has to give back
  // exactly the value it was given.
  page.LoadFrom(options);
  page.SaveTo(options);
  EXPECT_FALSE(options.IsModified());

  options.SetDefLogExportHtmlStyle(TLogExportHTMLStyle::Tree);
  options.AssignOtherXMLOptions(u"A=1\r\nB=2");
  page.LoadFrom(options);
  EXPECT_EQ(page.LogHistoryCount->GetValue(), 25);
  EXPECT_EQ(page.DefExportFormat->GetText(), u"HTML");
  EXPECT_EQ(page.DefExportHtmlStyle->GetText(), u"Tree");
  // Tree does not use the template edit, and LoadFrom already sets its state without a separate
  // StyleChanged call.
  EXPECT_FALSE(page.DefaultHTMLExportTemplate->GetEnabled());
  EXPECT_TRUE(page.CheckBox(u"IncludeSearch")->GetChecked());
  EXPECT_FALSE(page.CheckBox(u"IncludeActionType")->GetChecked());

  page.DefExportHtmlStyle->SetText(u"Custom");
  page.StyleChanged();
  EXPECT_TRUE(page.DefaultHTMLExportTemplate->GetEnabled());
  page.DefaultHTMLExportTemplate->SetText(u"/styles/mine.xsl");
  page.CheckBox(u"ShowHiddenActions")->SetChecked(true);
  // Above the page's limit of 1000 builds: the options receive 1000, not 5000.
  page.LogHistoryCount->SetValue(5000);
  page.OtherXMLOptions->SetText(u"A=1\r\nB=3");
  page.SaveTo(options);
  EXPECT_TRUE(options.IsModified());
  EXPECT_EQ(options.GetDefLogExportHtmlStyle(), TLogExportHTMLStyle::Custom);
  EXPECT_EQ(options.GetDefaultHTMLExportTemplate(), u"/styles/mine.xsl");
  EXPECT_TRUE(options.GetShowHiddenActions());
  EXPECT_EQ(options.GetLogHistoryCount(), 1000);
  EXPECT_EQ(options.GetOtherXMLOptions()->Values(u"B"), u"3");
}

}  // namespace
}  // namespace ql
