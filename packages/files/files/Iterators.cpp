// The folder, file-contents, INI file and list iterators.
#include "packages/files/files/Iterators.h"

#include "core/foundation/Strings.h"
#include "packages/files/FileCommon.h"
#include "packages/files/text/TextFiles.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/PrivateProfile.h"

namespace ql::filepack {

// Registers the properties of four loop actions and implements how they build a list and hand out
// one entry per pass. BeforeFirstIteration expands the user's expressions, fills the list and
// reports its size through SetIterationCount; GetCurrentValue then picks the entry for
// GetCurrentIteration, which counts from 1. The list is a snapshot, so later changes to the
// folders or files do not alter a running loop. Exceptions caught while the list is built are
// rethrown as EIteratorException. The INI iterator differs in that its GetCurrentValue sets
// variables itself and returns an empty Variant.
QL_DEFINE_CLASS(TFolderIterator, TQLBaseIterator) {
  using T = TFolderIterator;
  b.SerializeAs(u"action.folder.iterator");
  // The loop variable is stored under this name alone.
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName").Stored(false);
  b.String(u"VariableName", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.String(u"StartingFolder", &T::GetStartingFolder, &T::SetStartingFolder);
  // The setters of Recurse and IncludeFolderPath change each other's field, so order matters:
  // Recurse on, then IncludeFolderPath off, leaves both off; the reverse order leaves both on.
  b.Bool(u"Recurse", &T::GetRecurse, &T::SetRecurse).Default(false);
  b.Bool(u"IncludeFolderPath", &T::GetIncludeFolderPath, &T::SetIncludeFolderPath).Default(true);
  b.Bool(u"IncludeHiddenSystem", &T::GetIncludeHiddenSystem, &T::SetIncludeHiddenSystem).Default(false);
}

QL_DEFINE_CLASS(TReadTextFileIterator, TQLBaseIterator) {
  using T = TReadTextFileIterator;
  b.SerializeAs(u"action.textfile.iterator");
  // VariableName reaches the loop variable through GetQLVariable and SetQLVariable; it is not
  // stored, and GetHiddenProperties hides it.
  b.String(u"VariableName", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName").Stored(false);
  b.String(u"TextFileName", &T::GetTextFileName, &T::SetTextFileName);
  // Count and index have no setter: they are answers from the running loop, not settings.
  b.Integer(u"LineCount", &T::GetLineCount).Stored(false);
  b.Integer(u"LineIndex", &T::GetLineIndex).Stored(false);
}

QL_DEFINE_CLASS(TIniFileIterator, TQLBaseIterator) {
  using T = TIniFileIterator;
  b.SerializeAs(u"action.inifile.iterator");
  b.String(u"IniFilename", &T::GetIniFilename, &T::SetIniFilename);
  // The default repeats the field's initial value in the header; change both together, or a new
  // object would not match its declared default.
  b.Enum<TIniIteratorMode>(u"IteratorMode", &T::GetIteratorMode, &T::SetIteratorMode).Default(iiSections);
  b.String(u"SectionsVar", &T::GetSectionsVar, &T::SetSectionsVar).TypeName(u"TVariableName");
  b.String(u"SectionName", &T::GetSectionName, &T::SetSectionName);
  b.String(u"NameVariable", &T::GetNameVariable, &T::SetNameVariable).TypeName(u"TVariableName");
  b.String(u"ValueVariable", &T::GetValueVariable, &T::SetValueVariable).TypeName(u"TVariableName");
  b.Integer(u"ItemCount", &T::GetItemCount).Stored(false);
  b.Integer(u"ItemIndex", &T::GetItemIndex).Stored(false);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName").Stored(false);
}

QL_DEFINE_CLASS(TQLListIterator, TQLBaseIterator) {
  using T = TQLListIterator;
  b.SerializeAs(u"action.list.iterator");
  b.Strings(u"ListOfItems", &T::GetListOfItems);
  b.Integer(u"ItemCount", &T::GetItemCount).Stored(false);
  b.Integer(u"ItemIndex", &T::GetItemIndex).Stored(false);
  b.Bool(u"SkipBlankLines", &T::GetSkipBlankLines, &T::SetSkipBlankLines).Default(true);
  b.Enum<TQLListSeparator>(u"ListSeparator", &T::GetListSeparator, &T::SetListSeparator).Default(lsCRLF);
  b.String(u"SeparatorChar", &T::GetSeparatorChar, &T::SetSeparatorChar);
}

const TQLActionTypeInfo& TFolderIterator::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Folder Iterator", String(), false};
  return info;
}

const TQLActionTypeInfo& TReadTextFileIterator::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"File Contents Iterator", String(), false};
  return info;
}

const TQLActionTypeInfo& TIniFileIterator::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Ini File Iterator", String(), false};
  return info;
}

const TQLActionTypeInfo& TQLListIterator::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"List Iterator", String(), false};
  return info;
}

namespace {

// The break goes between items only, so an empty list gives an empty text and the last item has no
// break after it.
String Joined(const std::vector<String>& items) {
  String text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += u"\r\n";
    text += items[i];
  }
  return text;
}

// Turns the 1-based pass number into a 0-based index. With three items, pass 3 reads index 2,
// while pass 0 or 4 gives an empty string instead of reading outside the vector.
Variant Item(const std::vector<String>& items, int iteration) {
  if (iteration < 1 || iteration > static_cast<int>(items.size())) return Variant(String());
  return Variant(items[iteration - 1]);
}

Variant Item(const TStringList& items, int iteration) {
  if (iteration < 1 || iteration > items.Count()) return Variant(String());
  return Variant(items[iteration - 1]);
}

}  // namespace

// ---- folder iterator --------------------------------------------------------------------------

void TFolderIterator::SetRecurse(bool value) {
  FRecurse = value;
  // Recursion implies full paths, since a bare name would not tell at which depth a folder was
  // found. Switching recursion off leaves the path setting as it is.
  if (value) FIncludeFolderPath = true;
}

void TFolderIterator::SetIncludeFolderPath(bool value) {
  FIncludeFolderPath = value;
  // The other half of the rule: bare names are possible only without recursion. The field is set
  // directly, so the two setters do not call each other.
  if (!value) FRecurse = false;
}

String TFolderIterator::GetFormattedDescription() const { return GetActionName() + u" [ " + FStartingFolder + u" ]"; }

void TFolderIterator::GetPropertyAlias(TStringList& alias) {
  TQLBaseIterator::GetPropertyAlias(alias);
  for (const Char* line : {u"VariableName=Iterator Variable", u"StartingFolder=Starting Folder", u"Recurse=Recurse",
                           u"IncludeFolderPath=Include Folder Path", u"IncludeHiddenSystem=Include Hidden and System"})
    alias.Add(line);
}

void TFolderIterator::GetPropertyHelp(TStringList& desc) {
  TQLBaseIterator::GetPropertyHelp(desc);
  for (const Char* line :
       {u"VariableName=The name of the variable to set to the folder name for each iteration",
        u"StartingFolder=Enter the root folder to begin the search from.",
        u"Recurse=Select recurse to recurse into subfolders.",
        u"IncludeFolderPath=When set, the variable holds the complete path of the folder (eg. \"/work/src/lib\") "
        u"instead of just the folder name (eg. \"lib\").",
        u"IncludeHiddenSystem=Set this option to also include directories marked with the hidden and/or system "
        u"attributes."})
    desc.Add(line);
}

bool TFolderIterator::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Only an empty setting is caught here. The text may hold an expression that is expanded at the
  // start of the run, so a folder that cannot be read shows up in Collect.
  if (!FStartingFolder.empty()) return true;
  error->AddError(u"Starting Folder", u"A starting folder has not been set", nullptr);
  return false;
}

void TFolderIterator::StopSignalled() {
  TQLBaseIterator::StopSignalled();
  // Collect polls this flag, so a stop can end a long search before the first pass has begun.
  FStopped = true;
}

// Depth first: each folder right before its own subfolders. Links to folders are listed but not
// entered, so a link back up the tree cannot make the walk endless.
void TFolderIterator::Collect(const std::string& folder) {
  winfiles::TFindOptions options;
  // The wider filter brings in hidden and system folders; whatever it returns, the attribute test
  // in the loop below keeps only folders.
  options.Filter = FIncludeHiddenSystem ? winfiles::faAnyFile : winfiles::faDirectory;
  options.DirectoriesOnly = true;
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  // One unreadable folder, at whatever depth, ends the whole search; no partial list is iterated.
  if (!winfiles::FindFiles(folder + "/*.*", options, entries, error))
    throw Exception(u"Cannot read folder \"" + Shown(folder) + u"\". " + winfiles::ErrorText(error));
  for (const winfiles::TFindEntry& entry : entries) {
    if (!(entry.Attributes & winfiles::faDirectory) || entry.Name == "." || entry.Name == "..") continue;
    // Throwing leaves all levels of the recursion at once, where a plain return would only end the
    // current folder.
    if (FStopped || GetStopSignalled()) throw EIteratorException(u"Stopping folder search.");
    const std::string path = folder + "/" + entry.Name;
    // With "/work" as the start and "src/lib" below it, a recursive walk lists "/work/src" and
    // then "/work/src/lib". The starting folder itself is not in the list.
    FList.push_back(FIncludeFolderPath ? Shown(path) : Shown(entry.Name));
    if (FRecurse && !(entry.Attributes & winfiles::faSymLink)) Collect(path);
  }
}

bool TFolderIterator::BeforeFirstIteration() {
  if (!TQLBaseIterator::BeforeFirstIteration()) return false;
  // Must precede the search, or a stop left over from an earlier run would end this one at its
  // first folder.
  FStopped = false;
  String folder;
  if (!TryExpandExpression(u"Starting Folder", FStartingFolder, folder, true)) return false;
  LogInfo(u"Searching for Folders...");
  FList.clear();
  try {
    // Collect puts its own "/" before each name, so a separator left at the end of the start
    // folder would be doubled in the listed paths.
    Collect(WithoutTrailingSeparator(ToPath(folder)));
  } catch (const EIteratorException&) {
    // Keeps the stop message as it is; the handler below would put "Error while searching" in
    // front of it.
    throw;
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while searching for folders : " + MessageOf(e));
  }
  StartMessageGroup(u"Found " + IntToStr(static_cast<int64_t>(FList.size())) + u" Folders", gtMessages,
                    TStatusTag::Information);
  LogInfo(Joined(FList));
  EndMessageGroup();
  // An empty list is no error here: the count is 0 and the method still returns true.
  SetIterationCount(static_cast<int>(FList.size()));
  return true;
}

void TFolderIterator::AfterLastIteration() {
  TQLBaseIterator::AfterLastIteration();
  // From here on GetCurrentValue answers an empty string, as no pass number fits an empty list.
  FList.clear();
  FStopped = false;
}

Variant TFolderIterator::GetCurrentValue() { return Item(FList, GetCurrentIteration()); }

// ---- file contents iterator -------------------------------------------------------------------

void TReadTextFileIterator::GetHiddenProperties(TStringList& props) {
  TQLBaseIterator::GetHiddenProperties(props);
  // The two line numbers are run state and VariableName is a second way to the loop variable, so
  // none of them is shown as a setting of its own.
  for (const Char* name : {u"LineIndex", u"LineCount", u"VariableName"}) props.Add(name);
}

bool TReadTextFileIterator::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FTextFileName.empty()) return true;
  error->AddError(u"Filename", u"A filename has not been set", nullptr);
  return false;
}

bool TReadTextFileIterator::BeforeFirstIteration() {
  if (!TQLBaseIterator::BeforeFirstIteration()) return false;
  LogInfo(u"Reading file...");
  // Cleared before anything below can fail, so a failed start does not leave the lines of an
  // earlier run behind.
  FLines.Clear();
  String fileName;
  if (!TryExpandExpression(u"Filename", FTextFileName, fileName, true)) return false;
  const std::string path = ToPath(fileName);
  // A missing file is logged and answered with false, while a file that exists but fails to read
  // raises EIteratorException further down.
  if (!winfiles::FileExists(path)) {
    LogError(u"File doesn't exist");
    return false;
  }
  try {
    // The whole text is held in memory before the first pass, so the loop does not keep reading
    // from the file.
    FLines.SetText(ReadTextFile(path, TDetect::MarkOnly).Text);
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while reading file : " + MessageOf(e));
  }
  LogInfo(u"File contains " + IntToStr(FLines.Count()) + u" lines");
  SetIterationCount(FLines.Count());
  return true;
}

Variant TReadTextFileIterator::GetCurrentValue() { return Item(FLines, GetCurrentIteration()); }

// ---- INI file iterator ------------------------------------------------------------------------

// It sets variables of its own and needs no loop variable.
TIniFileIterator::TIniFileIterator() { SetVariableNotCompulsory(true); }

String TIniFileIterator::GetFormattedDescription() const { return GetActionName() + u" [ " + FIniFilename + u" ]"; }

void TIniFileIterator::GetHiddenProperties(TStringList& props) {
  TQLBaseIterator::GetHiddenProperties(props);
  for (const Char* name : {u"ItemCount", u"ItemIndex", u"QLVariable"}) props.Add(name);
}

bool TIniFileIterator::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Collects the faults instead of returning at the first, so an empty file name and a missing
  // variable are both reported in one go.
  bool ok = true;
  if (FIniFilename.empty()) {
    error->AddError(u"Inifile", u"An INI file has not been set", nullptr);
    ok = false;
  }
  // Sections mode needs its one variable; values mode is content with either the name or the value
  // variable.
  if (FIteratorMode == iiSections) {
    if (FSectionsVar.empty()) {
      error->AddError(u"Sections Variable", u"The Sections Variable has not been set", nullptr);
      ok = false;
    }
  } else if (FNameVariable.empty() && FValueVariable.empty()) {
    error->AddError(u"Variable", u"Both Name variable and Values variable has not been set", nullptr);
    ok = false;
  }
  return ok;
}

bool TIniFileIterator::BeforeFirstIteration() {
  // The same rule as in Validate, applied again at run time, because without a variable the passes
  // would have nowhere to put their results.
  if (FIteratorMode == iiSections && FSectionsVar.empty()) throw EIteratorException(u"Sections Variable not set");
  if (FIteratorMode == iiValues && FNameVariable.empty() && FValueVariable.empty())
    throw EIteratorException(u"Name and Value variables not set");
  String fileName;
  if (!TryExpandExpression(u"Ini File", FIniFilename, fileName, true)) return false;
  LogInfo(u"Searching for items...");
  FItems.Clear();
  try {
    TIniFile ini(fileName);
    if (FIteratorMode == iiSections) {
      ini.ReadSections(FItems);
    } else {
      String section;
      // The section name matters in values mode only. This exception is caught just below and
      // rethrown with the search message in front.
      if (!TryExpandExpression(u"Section Name", FSectionName, section, true))
        throw Exception(u"Failed to populate list from Ini file.");
      ini.ReadSectionValues(section, FItems);
    }
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while searching for items : " + MessageOf(e));
  }
  LogInfo(u"Found " + IntToStr(FItems.Count()) + u" Items");
  SetIterationCount(FItems.Count());
  return true;
}

// The work of a pass is the side effect: the variables are set here, and the empty return value
// carries nothing.
Variant TIniFileIterator::GetCurrentValue() {
  const int index = GetCurrentIteration() - 1;
  try {
    // Outside the list nothing is set, so the variables keep what the last valid pass gave them.
    if (index < 0 || index >= FItems.Count()) return Variant();
    const String& item = FItems[index];
    if (FIteratorMode == iiSections) {
      SetVariable(FSectionsVar, Variant(item));
    } else {
      // Splits at the first "=" only: "Path=a=b" gives the name "Path" and the value "a=b". An
      // entry without "=" is all name, with an empty value.
      const size_t eq = item.find(u'=');
      const String name = eq == String::npos ? item : item.substr(0, eq);
      const String value = eq == String::npos ? String() : item.substr(eq + 1);
      // Either variable may be left unset when only the other half of the entry is wanted.
      if (!FNameVariable.empty()) SetVariable(FNameVariable, Variant(name));
      if (!FValueVariable.empty()) SetVariable(FValueVariable, Variant(value));
    }
  } catch (const EIteratorException&) {
    throw;
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error Setting Variable: " + MessageOf(e));
  }
  return Variant();
}

// ---- list iterator ----------------------------------------------------------------------------

namespace {

// Stands for a line break inside an item while BuildList uses line breaks as separators. It must
// be a text that no item contains, since each occurrence in a split list is turned back into a
// line break.
constexpr const Char* kEscapedBreak = u"<@@--!!QLESCAPED!!--@@>";

}  // namespace

String TQLListIterator::GetFormattedDescription() const {
  return GetActionName() + u" [Iterator variable: " + GetQLVariable() + u"]";
}

void TQLListIterator::GetHiddenProperties(TStringList& props) {
  TQLBaseIterator::GetHiddenProperties(props);
  for (const Char* name : {u"ItemIndex", u"ItemCount"}) props.Add(name);
}

void TQLListIterator::GetPropertyAlias(TStringList& alias) {
  TQLBaseIterator::GetPropertyAlias(alias);
  for (const Char* line : {u"ListOfItems=Item List", u"SkipBlankLines=Skip blank lines", u"ListSeparator=Separator",
                           u"SeparatorChar=Custom separator"})
    alias.Add(line);
}

void TQLListIterator::GetPropertyHelp(TStringList& desc) {
  TQLBaseIterator::GetPropertyHelp(desc);
  for (const Char* line :
       {u"ListOfItems=The list of items to iterate over",
        u"SkipBlankLines=Blank items will be skipped if this option is checked",
        u"ListSeparator=The character that separates each item in the list",
        u"SeparatorChar=The character that separates each item in the list if Separator property is set to "
        u"IsCharacter"})
    desc.Add(line);
}

void TQLListIterator::BuildList() {
  String text;
  // The lines are joined before they are expanded, so a variable holding several lines can supply
  // several items.
  for (int i = 0; i < FListOfItems.Count(); ++i) text += FListOfItems[i] + u"\r\n";
  if (!TryExpandExpression(u"Item List", text, text, false)) throw Exception(u"Failed to expand list of items.");
  // Drops the break added after the last line. In a split list it would otherwise be masked and
  // come back as a line break at the end of the last item.
  if (EndsStr(u"\r\n", text)) text.resize(text.size() - 2);
  const bool split = FListSeparator == lsTab || FListSeparator == lsCharacter;
  if (split) {
    // Real breaks are masked first, then separators become breaks. With a comma, the lines "a,b"
    // and "c" become "a", a break, "b", the marker and "c", which gives two items: "a", and "b"
    // and "c" on two lines.
    text = FastReplace(text, u"\r\n", kEscapedBreak, true);
    if (FListSeparator == lsTab) {
      text = FastReplace(text, u"\t", u"\r\n", true);
    } else {
      String separator;
      // The separator is itself an expression and may be longer than one character, as it is
      // replaced as a whole string.
      if (!TryExpandExpression(u"Custom Separator", FSeparatorChar, separator, true))
        throw Exception(u"Failed to expand list of items.");
      text = FastReplace(text, separator, u"\r\n", true);
    }
  }
  // Longer runs of blanks may not vanish completely here; BeforeFirstIteration deletes what is
  // left. In a split list the breaks within items are masked by now, so blank lines inside an item
  // survive.
  if (FSkipBlankLines) {
    text = FastReplace(text, u"\r\n\r\n", u"\r\n", true);
    if (StartsStr(u"\r\n", text)) text.erase(0, 2);
  }
  FItems.SetText(text);
  // The markers may only be turned back once SetText has cut the text into items, or the restored
  // breaks would cut the items again.
  if (split)
    for (int i = 0; i < FItems.Count(); ++i) FItems.Put(i, FastReplace(FItems[i], kEscapedBreak, u"\r\n", true));
}

bool TQLListIterator::BeforeFirstIteration() {
  if (!TQLBaseIterator::BeforeFirstIteration()) return false;
  LogInfo(u"Setting items...");
  FItems.Clear();
  try {
    BuildList();
  } catch (const EIteratorException&) {
    throw;
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while searching for items : " + MessageOf(e));
  }
  // Runs backwards so that a deletion does not shift the entries still to be checked. Only empty
  // strings count as blank: an item of spaces, or one holding just a line break, stays.
  if (FSkipBlankLines)
    for (int i = FItems.Count() - 1; i >= 0; --i)
      if (FItems[i].empty()) FItems.Delete(i);
  LogInfo(u"Found " + IntToStr(FItems.Count()) + u" Items");
  // Has to follow the deletion; a count taken earlier would add passes beyond the end, each with
  // an empty value.
  SetIterationCount(FItems.Count());
  return true;
}

Variant TQLListIterator::GetCurrentValue() { return Item(FItems, GetCurrentIteration()); }

}  // namespace ql::filepack
