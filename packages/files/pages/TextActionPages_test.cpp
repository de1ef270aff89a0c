// The pages of the find/replace, older replace, replace variables, sort and get-line actions: each
// reads an action, has controls changed as a user would, is validated where its action validates,
// and is written back.
#include "packages/files/pages/TextActionPages.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/ValidationErrors.h"

namespace ql::filepack {
namespace {

// The order matters to the index checks below: "Out" is second here, at list index 1.
TStringList Vars() {
  TStringList list;
  list.SetCommaText(u"Count,Out");
  return list;
}

// Each row starts from a fresh action and page, stores settings, reads them into the page, acts as
// the user, writes back, then checks both page and action. The check therefore sees enabling rules
// and stored values after one full round trip.
TEST(TextFindPages, SourcePageRulesAndWhatItTellsTheOtherPages) {
  // "stored" runs before the read and "click" between the read and the write, so a row can test
  // either a value loaded from the action or a change made on the page.
  struct Case {
    const char* what;
    std::function<void(TQLTextFindAction&)> stored;
    std::function<void(TTextFindFrame&)> click;
    std::function<void(const TTextFindFrame&, const TQLTextFindAction&)> check;
  } cases[] = {
      {"file by default", [](TQLTextFindAction&) {}, [](TTextFindFrame&) {},
       [](const TTextFindFrame& p, const TQLTextFindAction& a) {
         EXPECT_TRUE(p.txtSourcePath->GetEnabled());
         EXPECT_FALSE(p.cboVariable->GetEnabled());
         // With neither flag set the source is the plain file path, so there is no third flag to
         // check.
         EXPECT_FALSE(a.GetUseVariable() || a.GetUseFileSet());
         EXPECT_EQ(a.GetSourcePath(), u"in.txt");
       }},
      {"file set chosen", [](TQLTextFindAction&) {}, [](TTextFindFrame& p) { p.ClickSource(p.rbFileSet); },
       [](const TTextFindFrame& p, const TQLTextFindAction& a) {
         EXPECT_TRUE(p.UsingFileSet());
         EXPECT_TRUE(p.cboFileSet->GetEnabled());
         EXPECT_FALSE(p.txtSourcePath->GetEnabled());
         EXPECT_TRUE(a.GetUseFileSet());
         // The name was stored before the read and has to survive the trip through the combo box,
         // which finds it by its text in the file set list.
         EXPECT_EQ(a.GetFileSetName(), u"texts");
       }},
      {"a variable stored",
       [](TQLTextFindAction& a) {
         a.SetUseVariable(true);
         a.SetQLVariable(u"Out");
       },
       [](TTextFindFrame&) {},
       [](const TTextFindFrame& p, const TQLTextFindAction& a) {
         EXPECT_TRUE(p.UsingVariable());
         // "Out" has index 1 in the variable list but 2 in the combo box, so one entry stands
         // ahead of the variables there. The file set combo has no such shift.
         EXPECT_EQ(p.cboVariable->GetItemIndex(), 2);
         EXPECT_EQ(a.GetQLVariable(), u"Out");
       }},
      {"a regular expression disables the plain options", [](TQLTextFindAction& a) { a.SetMatchWildcards(true); },
       [](TTextFindFrame& p) { p.ClickCheck(p.chkRegExpr, true); },
       [](const TTextFindFrame& p, const TQLTextFindAction& a) {
         for (TCheckBox* box : {p.chkCaseSensitive, p.chkWholeWords, p.chkWildcards, p.chkWholeLines})
           EXPECT_FALSE(box->GetEnabled()) << ToUtf8(box->GetName());
         EXPECT_TRUE(p.RegExpEnabled());
         // The replace page must not offer wildcard substitution while a regular expression is in
         // force, so this query needs the box enabled as well as ticked, while RegExpEnabled looks
         // at the tick alone.
         EXPECT_FALSE(p.WildCardsEnabled());  // ticked, but disabled
         EXPECT_TRUE(a.GetMatchRegExpr());
       }},
      {"whole lines clears whole words", [](TQLTextFindAction& a) { a.SetWholeWords(true); },
       [](TTextFindFrame& p) { p.ClickCheck(p.chkWholeLines, true); },
       [](const TTextFindFrame& p, const TQLTextFindAction& a) {
         EXPECT_FALSE(p.chkWholeWords->GetEnabled());
         // The action held true before the read, so the false can come only from the page: ticking
         // whole lines takes whole words away, and the write stores that.
         EXPECT_FALSE(a.GetWholeWords());
         EXPECT_TRUE(a.GetWholeLinesOnly());
       }},
      {"whole words disables whole lines", [](TQLTextFindAction&) {},
       [](TTextFindFrame& p) { p.ClickCheck(p.chkWholeWords, true); },
       [](const TTextFindFrame& p, const TQLTextFindAction&) { EXPECT_FALSE(p.chkWholeLines->GetEnabled()); }},
      {"match type by its text", [](TQLTextFindAction& a) { a.SetMatchType(mtLastOnly); },
       [](TTextFindFrame& p) { p.cboMatchType->SetText(u"First Only"); },
       [](const TTextFindFrame&, const TQLTextFindAction& a) { EXPECT_EQ(a.GetMatchType(), mtFirstOnly); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLTextFindAction action;
    action.SetSourcePath(u"in.txt");
    action.SetFileSetName(u"texts");
    c.stored(action);
    TTextFindFrame page;
    page.Variables = Vars();
    page.FileSets.SetCommaText(u"other,texts");
    page.ReadActionData(action);
    // "texts" is the second of "other,texts", hence index 1. This is checked before the click, so
    // it tests the read alone.
    EXPECT_EQ(page.cboFileSet->GetItemIndex(), 1);
    c.click(page);
    page.WriteActionData(action);
    c.check(page, action);
  }
}

// The replace and behaviour pages keep no copy of the search options. Their UpdateControls looks
// up the find page in the container passed in and asks it, so the test changes the find page first
// and then runs their rules.
TEST(TextFindPages, ReplaceAndBehaviourPagesFollowTheSourcePage) {
  struct Case {
    const char* what;
    // A pointer to member lets a row name a radio button before any page exists; the loop applies
    // it to that row's own find page.
    TCheckBox* TTextFindFrame::*source;
    bool wildcards, regex;
    // Substitution needs wildcards or a regular expression. Another file or a variable as
    // destination is ruled out by a file set, which in turn is what opens the matches panel.
    bool substituteEnabled, otherDestinations, matchesPanel;
    const Char* originalCaption;
  } cases[] = {
      {"file, plain", &TTextFindFrame::rbFile, false, false, false, true, false,
       u"Replace text and write back to source file"},
      {"file, wildcards", &TTextFindFrame::rbFile, true, false, true, true, false,
       u"Replace text and write back to source file"},
      {"variable, regex", &TTextFindFrame::rbVariable, false, true, true, true, false,
       u"Replace text and write back to variable"},
      {"file set", &TTextFindFrame::rbFileSet, false, true, true, false, true,
       u"Replace text and write back to source file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLTextFindAction action;
    // Storing the variable destination makes the destination combo box depend on the source alone:
    // it is enabled in each row except the file set one.
    action.SetReplacementMode(trDestinationVariable);
    action.SetDestinationVariable(u"Out");
    action.SetTextFindBehaviour(tfFailOnLess);
    // A count of 1 selects the singular wording, "there is LESS than" and "match.", checked below.
    action.SetFailMatchCount(1);
    TTextFindFrame find;
    TTextFindReplaceFrame replace;
    TTextFindBehaviourFrame behaviour;
    const TPropertyPages pages{&find, &replace, &behaviour};
    find.ReadActionData(action);
    find.ClickSource(find.*c.source);
    find.ClickCheck(find.chkWildcards, c.wildcards);
    find.ClickCheck(find.chkRegExpr, c.regex);
    replace.Variables = Vars();
    replace.ReadActionData(action);
    // Nothing notifies this page when the find page changes, so the rules have to be run again
    // after the clicks and after the read.
    replace.UpdateControls(pages);
    EXPECT_TRUE(replace.memReplacement->GetEnabled());
    EXPECT_EQ(replace.chkSubstitute->GetEnabled(), c.substituteEnabled);
    EXPECT_EQ(replace.rbOtherFile->GetEnabled(), c.otherDestinations);
    EXPECT_EQ(replace.cboDestinationVariable->GetEnabled(), c.otherDestinations);
    EXPECT_EQ(replace.OriginalCaption, c.originalCaption);
    // The mode here is the destination variable, which takes no byte order mark; the box becomes
    // available further down, once the original file is the target.
    EXPECT_FALSE(replace.chkWriteBOM->GetEnabled());
    // The caption follows the regular expression tick alone, so the plain row shows the wildcard
    // wording even though its box is disabled.
    EXPECT_EQ(replace.SubstituteCaption,
              c.regex ? u"Substitute regular expression matches (syntax is $&&, $0, $1, $2, etc.)"
                      : u"Substitute wildcard matches (syntax is $1, $2, etc.)");
    behaviour.ReadActionData(action);
    behaviour.UpdateControls(pages);
    EXPECT_EQ(behaviour.MatchesPanelEnabled, c.matchesPanel);
    EXPECT_EQ(behaviour.LessCaption, u"Fail if there is LESS than");
    EXPECT_EQ(behaviour.LessLabel, u"match.");
    EXPECT_TRUE(behaviour.spinLess->GetEnabled());
    EXPECT_FALSE(behaviour.cboCountVariable->GetEnabled());
  }

  // Changing a mode and the counts writes them; "Do not replace text" disables the memo.
  TQLTextFindAction action;
  TTextFindFrame find;
  TTextFindReplaceFrame replace;
  TTextFindBehaviourFrame behaviour;
  const TPropertyPages pages{&find, &replace, &behaviour};
  replace.ReadActionData(action);
  replace.ClickMode(trNone, pages);
  EXPECT_FALSE(replace.memReplacement->GetEnabled());
  EXPECT_FALSE(replace.chkExpand->GetEnabled());
  replace.ClickMode(trOriginalFile, pages);
  EXPECT_TRUE(replace.chkWriteBOM->GetEnabled());
  // The trailing blank is deliberate: replacement text must be stored untrimmed.
  replace.memReplacement->SetText(u"$1 ");
  replace.WriteActionData(action);
  EXPECT_EQ(action.GetReplacementMode(), trOriginalFile);
  EXPECT_EQ(action.GetReplacementText(), u"$1 ");
  behaviour.ReadActionData(action);
  // The number is a zero-based position in the list given, so 2 picks rbFailMore. Controls set
  // this way do not run the page's rules, hence the UpdateControls call before the captions are
  // checked.
  SelectRadio({behaviour.rbDontFail, behaviour.rbFailLess, behaviour.rbFailMore, behaviour.rbPutIntoVar}, 2);
  behaviour.spinMore->SetValue(3);
  behaviour.rbCountAll->SetChecked(true);
  behaviour.UpdateControls(pages);
  EXPECT_EQ(behaviour.MoreCaption, u"Fail if there are MORE than");
  EXPECT_EQ(behaviour.MoreLabel, u"matches.");
  behaviour.WriteActionData(action);
  EXPECT_EQ(action.GetTextFindBehaviour(), tfFailOnMore);
  EXPECT_EQ(action.GetFailOnMoreMatchCount(), 3);
  EXPECT_TRUE(action.GetFileSetCountAllMatches());
}

// The search controls open with the replace text box, and a regular expression then closes the
// case and whole word boxes again. Writing does not validate: an incomplete page is stored and the
// action itself reports what is missing.
TEST(TextReplacePage, PanelFollowsReplaceTextAndTheFileIsRequired) {
  TTextReplaceAction action;
  TfrmTextReplace page;
  page.ReadActionData(action);
  EXPECT_FALSE(page.memSearch->GetEnabled());
  EXPECT_FALSE(page.chkCaseSensitive->GetEnabled());
  page.chkReplaceText->SetChecked(true);
  page.UpdateControls();
  EXPECT_TRUE(page.memSearch->GetEnabled());
  EXPECT_TRUE(page.chkWholeWords->GetEnabled());
  page.chkRegExpr->SetChecked(true);
  page.UpdateControls();
  EXPECT_TRUE(page.spinFailMinimum->GetEnabled());
  EXPECT_FALSE(page.chkCaseSensitive->GetEnabled());
  EXPECT_FALSE(page.chkWholeWords->GetEnabled());
  page.memSearch->SetText(u"a(b)");
  page.spinMaxReplacements->SetValue(2);
  page.WriteActionData(action);
  EXPECT_EQ(ValidationErrors(action), u"Filename=A filename has not been specified");
  // A variable reference counts as a filename; validation passes although no variable F is set up
  // here.
  page.txtFilename->SetText(u"%F%");
  page.WriteActionData(action);
  EXPECT_EQ(ValidationErrors(action), u"");
  EXPECT_TRUE(action.GetDoReplaceText());
  EXPECT_TRUE(action.GetMatchRegularExpression());
  EXPECT_EQ(action.GetSearchText(), u"a(b)");
  // The maximum number of replacements is stored in the action as DoRepeat.
  EXPECT_EQ(action.GetDoRepeat(), 2);
}

// The destination controls depend on two things: the panel is open while write back is off, and
// within it the ticked radio decides which control is enabled.
TEST(ReplaceVariablesPage, DestinationPanelAndTypesByRadio) {
  struct Case {
    const char* what;
    std::function<void(TReplaceVariablesFrame&)> change;
    TQLReplaceDataType source, dest;
    bool panel;
  } cases[] = {
      {"read as stored", [](TReplaceVariablesFrame&) {}, rfVariable, rfFile, false},
      {"write back off opens the panel",
       [](TReplaceVariablesFrame& p) {
         p.chkWriteBack->SetChecked(false);
         SelectRadio({p.rbDestFile, p.rbDestVariable}, 1);
       },
       rfVariable, rfVariable, true},
      {"no radio keeps the stored types",
       [](TReplaceVariablesFrame& p) {
         // With no radio ticked the write has no type to take, so the action keeps what it held:
         // rfVariable for the source and rfFile for the destination.
         for (TCheckBox* r : {p.rbSourceFile, p.rbSourceVariable, p.rbDestFile, p.rbDestVariable}) r->SetChecked(false);
       },
       rfVariable, rfFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLReplaceVariablesAction action;
    // Only the source is set. The destination type and write back keep their defaults, which is
    // why the first row expects rfFile and a closed panel.
    action.SetSourceType(rfVariable);
    action.SetSourceVariable(u"Out");
    TReplaceVariablesFrame page;
    page.Variables = Vars();
    page.ReadActionData(action);
    EXPECT_TRUE(page.cboSourceVariable->GetEnabled());
    EXPECT_FALSE(page.txtSourceFile->GetEnabled());
    c.change(page);
    page.UpdateControls();
    EXPECT_EQ(page.DestinationPanelEnabled, c.panel);
    // Both conditions are needed: in the second row the panel is open and the variable radio
    // ticked, while the other rows fail on both.
    EXPECT_EQ(page.cboDestVariable->GetEnabled(), c.panel && c.dest == rfVariable);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetSourceType(), c.source);
    EXPECT_EQ(action.GetDestType(), c.dest);
    // Write back and the destination panel are opposites, so one expected flag serves for both.
    EXPECT_EQ(action.GetWriteBackToSource(), !c.panel);
    EXPECT_EQ(action.GetSourceVariable(), u"Out");
  }
}

TEST(SortAndGetLinePages, ReadChangeValidateWrite) {
  TQLSortAction sort;
  TSortFrame sortPage;
  sortPage.Variables = Vars();
  sortPage.ReadActionData(sort);
  EXPECT_TRUE(sortPage.rbTextList->GetChecked());
  EXPECT_TRUE(sortPage.rbAscending->GetEnabled());
  // Index 3 is "Random", for which a direction has no meaning, so the direction radios are
  // disabled.
  sortPage.cboSortType->SetItemIndex(3);
  sortPage.UpdateControls();
  EXPECT_FALSE(sortPage.rbAscending->GetEnabled());
  SelectRadio({sortPage.rbTextList, sortPage.rbFile}, 1);
  // Position 0 is rbDescending in this list. The radios are disabled by now, yet the write still
  // stores their state, as the false from GetAscending shows.
  SelectRadio({sortPage.rbDescending, sortPage.rbAscending}, 0);
  sortPage.WriteActionData(sort);
  // Choosing the file source without a name adds the first error; the output variable is required
  // as well. Several errors are joined by "; ".
  EXPECT_EQ(ValidationErrors(sort), u"FileName=Input file not specified; Variable=Output variable not specified");
  EXPECT_EQ(sort.GetSortType(), stRandom);
  EXPECT_FALSE(sort.GetAscending());
  sortPage.txtFileName->SetText(u"list.txt");
  sortPage.cboOutVariable->SetText(u"Out");
  sortPage.WriteActionData(sort);
  EXPECT_EQ(ValidationErrors(sort), u"");

  struct Case {
    const char* what;
    std::function<void(TQLTextGetLineFrame&)> change;
    // The index box and the custom separator box are shown or hidden, not merely enabled, and each
    // depends on its own combo box.
    bool indexShown, separatorShown;
    TQLLine line;
    TQLLineSep separator;
    Char character;
  } cases[] = {
      {"defaults", [](TQLTextGetLineFrame&) {}, false, false, tlFirst, tlsCRLF, u';'},
      {"index", [](TQLTextGetLineFrame& p) { p.cboItem->SetItemIndex(1); }, true, false, tlIndex, tlsCRLF, u';'},
      {"custom separator",
       [](TQLTextGetLineFrame& p) {
         p.cboSeparator->SetText(u"Custom");
         // The action holds a single character, so of "|x" only the "|" is stored.
         p.txtSeparator->SetText(u"|x");
       },
       false, true, tlFirst, tlsCustom, u'|'},
      {"an empty separator box keeps the stored one",
       [](TQLTextGetLineFrame& p) {
         p.cboSeparator->SetText(u"Custom");
         // An empty box has no first character to take, so the ";" stored before the read stays,
         // while the separator type still changes to custom.
         p.txtSeparator->SetText(u"");
       },
       false, true, tlFirst, tlsCustom, u';'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLTextGetLineAction action;
    action.SetCustomLineSepChar(u';');
    TQLTextGetLineFrame page;
    page.Variables = Vars();
    page.ReadActionData(action);
    EXPECT_EQ(page.txtSeparator->GetText(), u";");
    c.change(page);
    page.UpdateControls();
    EXPECT_EQ(page.spinIndex->GetVisible(), c.indexShown);
    EXPECT_EQ(page.txtSeparator->GetVisible(), c.separatorShown);
    page.WriteActionData(action);
    // No row picks an output variable, so each one yields this same error, and the settings are
    // written all the same.
    EXPECT_EQ(ValidationErrors(action), u"Variable=Output variable not specified");
    EXPECT_EQ(action.GetLineToGet(), c.line);
    EXPECT_EQ(action.GetLineSepType(), c.separator);
    EXPECT_EQ(action.GetCustomLineSepChar(), c.character);
  }
  TQLTextGetLineFrame page;
  // The range comes with the page's construction, as no action has been read here: 500 is cut to
  // the upper limit of 100.
  page.spinIndex->SetValue(500);
  EXPECT_EQ(page.spinIndex->GetValue(), 100);
}

}  // namespace
}  // namespace ql::filepack
