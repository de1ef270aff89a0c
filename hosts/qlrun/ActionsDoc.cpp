// qlactionsdoc: writes the reference of every action type (docs/actions.md) from the action
// registry, after loading the packages named on its command line.
//
//   qlactionsdoc <output.md> [package.so ...]
//
// The packages are listed in a machine INI of its own in a temporary folder, so that neither the
// machine's nor the user's settings change what the reference holds. Sorted throughout: the same
// core and packages always give the same text.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Exception.h"
#include "core/appservices/ioc/IoC.h"
#include "core/foundation/Files.h"
#include "core/appservices/options/General.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/logging/Options.h"
#include "core/startup/ActionReference.h"
#include "core/startup/CoreStartup.h"
#include "hosts/qlrun/HostStart.h"
#include "platform/rtl/FileSystem.h"

namespace {

using namespace ql;

// A table cell: one line, no column break.
std::string Cell(const String& text) {
  std::string out;
  for (char c : ToUtf8(text)) {
    if (c == '|')
      out += "\\|";
    else
      out += c;
  }
  return out;
}

// The help cell of a property that the type describes nowhere.
constexpr const char* kNoHelp = "No help text: neither the type nor its page gives one.";

// A package by its file name: where the build put it says nothing to the reader.
String PackageName(const String& package) {
  const size_t slash = package.find_last_of(u"/\\");
  return slash == String::npos ? package : package.substr(slash + 1);
}

// The designer's own state, kept in the project file but never written by hand.
bool IsEditorState(const String& name) {
  for (const char16_t* editor : {u"actiontextcolor", u"nodecollapsed", u"actiontypeid", u"locked"})
    if (name == editor) return true;
  return false;
}

std::string Values(const std::vector<String>& values) {
  std::string out;
  for (const String& value : values) out += (out.empty() ? "`" : ", `") + Cell(value) + "`";
  return out;
}

std::string Markdown(const std::vector<TActionTypeReference>& types) {
  std::string md =
      "# Action types\n\n"
      "Every action type of the core and the packages, as a project file names it. Written by `qlactionsdoc`\n"
      "from the action registry at build time; a test checks that it still matches, so edit the action\n"
      "types, not this file.\n\n"
      "A block of a type in a project (`.qlp8`) file starts with its type id; its properties are value lines\n"
      "with the names below (any case):\n\n"
      "    action.variable.set\n"
      "    begin\n"
      "      description = \"Say hello\"\n"
      "      newvalue = \"Hello, %WHO%!\"\n"
      "      variablename = Greeting\n"
      "    end\n\n"
      "A Boolean takes `True` or `False` (any case); an enumeration one of the values listed, a set the\n"
      "values in square brackets (`[a,b]`). A value that a property does not take stops qlrun before the\n"
      "build. A list (TStrings) is a value of several lines, one entry per line (`\"a.cs\" +` then\n"
      "`\"b.cs\"`); the format column says what each entry, or a text that holds several, looks like.\n"
      "docs/project-format.md has the rest of the format and docs/tools.md where the tools are found.\n\n"
      "A property marked `required` is one the type's own check refuses empty: a project whose action\n"
      "leaves it empty stops before the build. The mark is made from that check (with the other\n"
      "properties as a new action has them and the other required ones given), so it cannot drift;\n"
      "where a check wants one of several properties, or one that another switches on, the mark holds\n"
      "for those defaults. The help is the type's own description of the property, else the hint of the\n"
      "control that edits it on the type's property page, else that control's caption, else the caption\n"
      "the designer's property list shows it under; where the type gives none of these, the cell says so.\n"
      "An outside tool runs in the folder of the project file, unless its type has a property that names\n"
      "the folder (its format says so; docs/tools.md lists them): never in the tool's own folder.\n\n"
      "| type id | name | category | package |\n|---|---|---|---|\n";
  for (const TActionTypeReference& type : types)
    md += "| `" + Cell(type.TypeID) + "` | " + Cell(type.Name) + " | " + Cell(type.Category) + " | " +
          Cell(PackageName(type.Package)) + " |\n";
  for (const TActionTypeReference& type : types) {
    md += "\n## " + Cell(type.TypeID) + "\n\n";
    md += Cell(type.Name) + " (category " + Cell(type.Category) + ", package " + Cell(PackageName(type.Package)) +
          ")\n\n";
    md += "| property | type | required | default | values | format | help |\n|---|---|---|---|---|---|---|\n";
    for (const TActionPropertyReference& p : type.Properties) {
      if (IsEditorState(p.Name)) continue;
      md += "| `" + Cell(p.Name) + "` | " + Cell(p.Type) + " | " + (p.Required ? "required" : "") + " | " +
            (p.Default.empty() ? "" : "`" + Cell(p.Default) + "`") + " | " + Values(p.Values) + " | " + Cell(p.Format) +
            " | " + (p.Help.empty() ? std::string(kNoHelp) : Cell(p.Help)) + " |\n";
    }
  }
  return md;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "qlactionsdoc: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: qlactionsdoc <output.md> [package.so ...]");
  namespace fs = std::filesystem;
  const host::TPrivateSettings settings(u"qlactionsdoc-");
  if (settings.Folder().empty()) return Fail("cannot make a temporary folder");
  {
    std::ofstream ini(settings.Folder() / "Quillon8.ini");
    ini << "[KnownPackages]\n";
    for (int i = 2; i < argc; ++i) ini << fs::absolute(argv[i]).string() << "=Package\n";
  }

  int code = 0;
  try {
    host::StartCore();
    bool failed = false;
    ICorePackageLoaderServicePtr loader = CorePackageLoaderService();
    loader->SetErrorCallback([&failed](TPackageErrorReason reason, const String& package, const String& text) {
      if (reason == erAlreadyLoaded) return true;
      std::fprintf(stderr, "qlactionsdoc: package %s : %s\n", ToUtf8(package).c_str(), ToUtf8(text).c_str());
      failed = true;
      return true;
    });
    // As the designer loads them, so that the packages register their property pages.
    loader->LoadPackages(true, false, nullptr, String());
    if (failed) {
      code = 1;
    } else {
      // Replaced whole: a failed write keeps the reference the build made before.
      CurrentFileSystem().ReplaceFile(argv[1], Markdown(DescribeActionTypes()));
    }
  } catch (const std::exception& e) {
    code = Fail(e.what());
  }
  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
  return code;
}
