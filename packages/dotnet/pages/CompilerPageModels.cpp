// The compiler page models.
#include "packages/dotnet/pages/CompilerPageModels.h"

#include <iconv.h>

#include "core/foundation/Unicode.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// The position of each text is the ordinal of its TDotNetTarget value. TargetText indexes with it
// and TargetFromText casts it back, so the order must follow the enumeration.
constexpr const Char* kTargets[] = {u"Executable", u"Library", u"Module", u"Windows Executable"};
constexpr const Char* kAligns[] = {u"512", u"1024", u"2048", u"4096", u"8192"};

// Whether the system's converter knows the code page.
bool Converts(unsigned codePage) {
  // These three are accepted without asking iconv.
  if (codePage == 65001 || codePage == 1200 || codePage == 1201) return true;
  const std::string name = "CP" + std::to_string(codePage);
  const iconv_t handle = iconv_open("UTF-16LE", name.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  // The handle was opened only as a probe. SupportedCodePageItems may probe thousands of numbers,
  // so each one has to be closed.
  iconv_close(handle);
  return true;
}

}  // namespace

std::vector<TResourceRow> ResourceRowsFromText(const String& text) {
  std::vector<TResourceRow> rows;
  if (text.empty()) return rows;
  size_t start = 0;
  // The loop ends only after a piece with no comma behind it, so a trailing comma yields a last
  // empty row: "a=Id," gives {a, Id} and an empty row. Only the first "=" splits, so "a=b=c" gives
  // the identifier "b=c".
  while (true) {
    const size_t comma = text.find(u',', start);
    const String line = text.substr(start, comma == String::npos ? String::npos : comma - start);
    const size_t eq = line.find(u'=');
    rows.push_back(eq == String::npos ? TResourceRow{line, String()}
                                      : TResourceRow{line.substr(0, eq), line.substr(eq + 1)});
    if (comma == String::npos) break;
    start = comma + 1;
  }
  return rows;
}

String ResourceTextFromRows(const std::vector<TResourceRow>& rows) {
  String text;
  bool started = false;
  for (const TResourceRow& row : rows) {
    const String item = row.Identifier.empty() ? row.File : row.File + u"=" + row.Identifier;
    // Empty rows are skipped only until the first item is written. The rows empty, "a", empty
    // therefore give "a,".
    if (!started && item.empty()) continue;
    if (started) text += u",";
    text += item;
    started = true;
  }
  return text;
}

String TargetText(TDotNetTarget target) { return kTargets[target]; }

TDotNetTarget TargetFromText(const String& text, TDotNetTarget current) {
  for (int i = 0; i < 4; ++i)
    if (text == kTargets[i]) return static_cast<TDotNetTarget>(i);
  return current;
}

TCSharpFileAlign FileAlignFromText(const String& text, TCSharpFileAlign current) {
  if (SameText(text, u"Default")) return faDefault;
  // The sizes start at ordinal 1, after faDefault: "2048" is found at index 2 and becomes value 3.
  for (int i = 0; i < 5; ++i)
    if (text == kAligns[i]) return static_cast<TCSharpFileAlign>(i + 1);
  return current;
}

int IndexOrCurrent(int index, int count, int current) { return index >= 0 && index < count ? index : current; }

std::vector<String> SupportedCodePageItems() {
  std::vector<String> items;
  for (unsigned id = 1; id < 65536; ++id) {
    const String name = TUnicodeUtils::CodePageToString(id);
    // A number is listed only when it has a name and can be converted here. CodePageOfItem relies
    // on the blank after the number to read it back.
    if (name != u"unknown" && Converts(id)) items.push_back(UIntToStr(id) + u" - " + name);
  }
  return items;
}

String CodePageLabel(const String& boxText) {
  if (boxText.empty()) return String();
  return TUnicodeUtils::CodePageToString(static_cast<unsigned>(StrToIntDef(Trim(boxText), 0)));
}

int CodePageOfItem(const String& item) { return StrToIntDef(item.substr(0, item.find(u' ')), 0); }

bool TCodePageForm::Confirm(String& message) const {
  message = ItemIndex < 0 ? String(u"Please select a code page.") : String();
  return ItemIndex >= 0;
}

void LoadConfigurations(TQLManagedCompilerAction& action, const String& projectFileText, TConfigurationList& list) {
  // The remembered text is only read here. When no configuration matches, ItemIndex stays -1 and
  // the caller still has the text in list.Text.
  const String remembered = list.Text;
  String path;
  try {
    path = action.ExpandExpression(projectFileText, false);
  } catch (const Exception&) {
    path = projectFileText;
  }
  TStringList configs;
  list.Items.clear();
  // If the project cannot be loaded, the list stays empty, because the old items are already
  // cleared.
  if (action.LoadConfigListFromProject(path, configs))
    for (int i = 0; i < configs.Count(); ++i) list.Items.push_back(configs[i]);
  list.ItemIndex = -1;
  for (size_t i = 0; i < list.Items.size(); ++i)
    if (list.Items[i] == remembered) list.ItemIndex = static_cast<int>(i);
}

}  // namespace ql::dotnetpack
