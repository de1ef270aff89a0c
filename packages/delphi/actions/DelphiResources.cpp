// The Delphi compile action's resource steps: the project's resource script and its compiler,
// the resources the project settings list, and the type library of a RIDL source.
#include <algorithm>
#include <vector>

#include "base/Exception.h"
#include "core/foundation/Files.h"
#include "core/foundation/Strings.h"
#include "packages/delphi/actions/DelphiCompilerAction.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

using V = TCompilerVersion;

namespace {

// Prepares the resources and type library that a Delphi compile needs. GenerateResource writes the
// project's .rc script from the icon, manifest, styles and version information. CompileResource
// runs the chosen resource compiler on a script, and DoCompileProjectResources builds a second
// script from the settings file and hands it to that same method. DoTypeLibGen stands apart and
// runs the type library generator. The steps take their choices from the action's fields and
// return false to report failure, while a missing settings file or an empty resource list counts
// as success.
String DoubledBackslashes(const String& path) {
  return StringReplace(path, u"\\", u"\\\\", TReplaceFlags{rfReplaceAll});
}

// An empty folder stays empty, because a lone separator would turn a relative file name into one
// at the root.
String WithSeparator(const String& folder) {
  if (folder.empty() || folder.back() == u'/' || folder.back() == u'\\') return folder;
  return folder + u"/";
}

// Closes the message group however the step ends.
struct TGroup {
  TQLAction& Action;
  // Use it as a named local: an unnamed temporary would close the group again at once.
  TGroup(TQLAction& action, const String& name) : Action(action) {
    Action.StartMessageGroup(name, gtMessages, TStatusTag::Information);
  }
  ~TGroup() { Action.EndMessageGroup(); }
};

}  // namespace

// The options' variables expanded, the "%1%" and "%2%" places kept for the file names.
String TCustomDelphiCompilerAction::ExpandTemplate(const String& options) {
  const TReplaceFlags all{rfReplaceAll, rfIgnoreCase};
  // ExpandExpression would take "%1%" and "%2%" for variables, so both are hidden between \x01
  // characters first. The literal is split in two because "\x011" would be read as one longer
  // hexadecimal escape.
  String text = StringReplace(StringReplace(options, u"%1%",
                                            u"\x01"
                                            u"1\x01",
                                            all),
                              u"%2%",
                              u"\x01"
                              u"2\x01",
                              all);
  text = TQLAction::ExpandExpression(text, true);
  // Puts the places back after the expansion, ready for the script and output names.
  return StringReplace(StringReplace(text,
                                     u"\x01"
                                     u"1\x01",
                                     u"%1%", all),
                       u"\x01"
                       u"2\x01",
                       u"%2%", all);
}

// The lines are collected in memory and saved as the last step, so a return of false on the way
// writes no new script.
bool TCustomDelphiCompilerAction::GenerateResource(const String& project, const String& workDir) {
  TGroup group(*this, u"Generating Resource File....");
  String manifest;
  // Without a manifest to include, the text stays empty and the manifest block below is skipped.
  if (FIncludeManifest && !TQLAction::TryExpandExpression(u"Manifest File", FManifestFile, manifest, true))
    return false;
  const String script = WithSeparator(workDir) + DelphiChangeExt(DelphiFileName(project), u".rc");
  const String base = DelphiChangeExt(DelphiFileName(project), u"");
  if (winfiles::FileExists(ToUtf8(script))) {
    int error = 0;
    winfiles::DeleteFile(ToUtf8(script), error);
  }
  // A resource script reads a backslash in a quoted text as an escape, so C:\a\b.ico is written as
  // C:\\a\\b.ico. Only the Borland compiler of releases before Delphi 2010 gets its paths with
  // single backslashes.
  const bool doubled = FDelphiVersion >= V::Delphi2010 || FResourceCompilerType != rcBorland;
  auto shown = [doubled](const String& path) { return doubled ? DoubledBackslashes(path) : path; };
  TStringList lines;
  String icon;
  try {
    // A failed expansion arrives as an exception here and is turned into a logged error and false.
    icon = TQLAction::ExpandExpression(FIconFile, true);
  } catch (const std::exception& e) {
    LogError(MessageOf(e));
    return false;
  }
  if (!icon.empty()) {
    icon = shown(icon);
    LogInfo(u"Including ICON File :" + icon);
    lines.Add(u"MAINICON ICON \"" + icon + u"\"");
  }
  if (!manifest.empty()) {
    LogInfo(u"Including Manifest File :" + manifest);
    lines.Add(u"/*");
    lines.Add(u"Include manifest xml for XP/Vista");
    lines.Add(u"*/");
    lines.Add(u"1 24 \"" + shown(manifest) + u"\"");
  }
  const String styles = FOptions->GetCustomVCLStyles();
  // Styles set in the options are ignored for releases before XE2.
  if (FDelphiVersion >= V::DelphiXE2 && !Trim(styles).empty()) {
    std::vector<String> items;
    for (size_t from = 0; from < styles.size();) {
      // Without a further ";" find gives npos, which min cuts to the length. "A;B" gives "A" (0 to
      // 1), then "B" (2 to 3), and from = 4 ends the loop. A trailing ";" adds no item, but two in
      // a row give an empty one.
      const size_t to = std::min(styles.find(u';', from), styles.size());
      items.push_back(styles.substr(from, to - from));
      from = to + 1;
    }
    for (const String& item : items) {
      String path;
      if (!TQLAction::TryExpandExpression(u"Custom VCL Style", item, path, true)) return false;
      lines.Add(DelphiChangeExt(DelphiFileName(path), u"") + u" VCLSTYLE \"" + DoubledBackslashes(path) + u"\"");
    }
  }
  if (FVersionInfo.GetIncludeVerInfo()) {
    LogInfo(u"Generating Version Info...");
    // Lets an event handler change both version texts or skip the version information. The results
    // are read by position, so they must keep the order of the three inputs. If the event does not
    // run or gives fewer than three results, the texts stay as they were.
    auto callback = [this](String& fileVersion, String& productVersion, bool& skip) {
      std::vector<std::pair<String, Variant>> out;
      if (!RunEvent(u"OnGenerateResourceScript",
                    {{u"SkipResource", Variant(false)},
                     {u"FileVersion", Variant(fileVersion)},
                     {u"ProductVersion", Variant(productVersion)}},
                    out) ||
          out.size() < 3)
        return;
      if (out[0].second.AsBoolean()) {
        skip = true;
        return;
      }
      fileVersion = out[1].second.AsString();
      productVersion = out[2].second.AsString();
    };
    if (!TVersionInfo::GenerateVersionInfoRC(FVersionInfo, lines, base, true, callback)) return false;
  }
  LogInfo(u"Saving Resource file : " + script);
  // The script is saved in the code page of the version information; one that has no encoding
  // falls back to ANSI.
  const TEncoding* encoding = TEncoding::GetEncoding(FVersionInfo.GetCodePage());
  TFileWriter::SaveToFile(script, lines.Text(), false, encoding ? encoding : TEncoding::ANSI());
  return true;
}

// Builds the program and its parameters, runs it in workDir and judges the result by the exit
// code. Setup errors, a blank program, blank parameters, a failed start and a nonzero code are
// each logged and give false.
bool TCustomDelphiCompilerAction::CompileResource(const String& workDir, const String& script, const String& output) {
  String executable, parameters;
  try {
    if (FResourceCompilerType == rcBorland) {
      // The Borland compiler is found through a variable of the selected release; the other types
      // use the path and option template set on the action.
      executable =
          Trim(TQLAction::ExpandExpression(u"%" + CompilerVersionToVariablePrefix(FDelphiVersion) + u"_BRCC32%", true));
      parameters = BorlandResourceParameters(FDelphiVersion, FVersionInfo.GetCodePage(), FVersionInfo.GetLocale(),
                                             script, output);
    } else {
      executable = TQLAction::ExpandExpression(FResourceCompilerPath, false);
      // The template is expanded before the paths go in: a "%" in a path is no variable.
      parameters =
          TemplateResourceParameters(FResourceCompilerType == rcMicrosoft, ExpandTemplate(FResourceCompilerOptions),
                                     FVersionInfo.GetCodePage(), FVersionInfo.GetLocale(), script, output);
    }
  } catch (const std::exception& e) {
    LogError(u"Error setting up Resource compiler");
    LogError(MessageOf(e));
    return false;
  }
  // Only a blank name is caught here; a path that leads to no program goes on to RunChild.
  if (Trim(executable).empty()) {
    LogError(u"Resource Compiler exe not found!");
    return false;
  }
  if (Trim(parameters).empty()) {
    LogError(u"Resource Compiler Parameters not set!");
    return false;
  }
  // Only the custom compiler shows its path in the group title; the other two have fixed titles.
  const String groupName = FResourceCompilerType == rcBorland ? String(u"Running Borland Resource compiler....")
                           : FResourceCompilerType == rcMicrosoft
                               ? String(u"Running Microsoft Resource compiler....")
                               : u"Running Custom Resource compiler [" + executable + u"]....";
  TGroup group(*this, groupName);
  LogInfo(parameters);
  // Starts as a failure, so nothing but a zero from RunChild counts as success.
  uint32_t code = 1;
  try {
    bool timedOut = false;
    code = RunChild(executable, parameters, workDir, false, timedOut);
  } catch (const std::exception& e) {
    LogError(u"Error running Resource Compiler : " + executable + u"\r\n" + MessageOf(e));
    return false;
  }
  if (code != 0) {
    LogError(u"Resource Compile Failed.");
    return false;
  }
  LogSuccess(u"Resource Compiled OK.");
  return true;
}

// Writes the resources listed in the settings file to a script of their own and compiles it. A
// project without a settings file or without listed resources passes with nothing done.
bool TCustomDelphiCompilerAction::DoCompileProjectResources(const String& workDir, const String& settingsFile) {
  if (!winfiles::FileExists(ToUtf8(settingsFile))) return true;
  String script, output;
  {
    auto loader = CreateProjectResourceLoader(FDelphiVersion);
    // The surrounding block ends this group before CompileResource opens its own, so the two do
    // not nest.
    TGroup group(*this, u"Generating Project Resources");
    LogInfo(u"Loding resources from file : " + settingsFile);
    TStringList items;
    String message;
    // False with an empty message is no error; the step goes on with whatever items there are.
    if (!loader->GetProjectResources(settingsFile, items, message) && !message.empty()) {
      LogError(u"Error loading RCItem from settings file : " + settingsFile + u"\r\n" + message);
      return false;
    }
    if (items.Count() > 0) {
      LogInfo(u"Found [" + IntToStr(items.Count()) + u"] Project resources.");
      // App.dproj gives AppResource.rc, which keeps this script apart from the App.rc of
      // GenerateResource; the compiled output becomes App.dres.
      script = DelphiChangeExt(settingsFile, u"") + u"Resource.rc";
      LogInfo(u"Generating Project resources file : " + script);
      int error = 0;
      // An old script that cannot be deleted stops the step before anything is written.
      if (winfiles::FileExists(ToUtf8(script)) && !winfiles::DeleteFile(ToUtf8(script), error)) {
        LogError(u"Error replacing project resources file : " + winfiles::ErrorText(error));
        return false;
      }
      TFileWriter::SaveToFile(script, items.Text(), false, TEncoding::ANSI());
      output = DelphiChangeExt(settingsFile, u".dres");
    }
  }
  // Still empty when no resources were found, so there is nothing to compile.
  if (script.empty()) return true;
  LogInfo(u"Compiling project resources file : " + script);
  return CompileResource(workDir, script, output);
}

// Runs gentlb.exe on the RIDL source named in the settings file. No settings file or no source
// name is a success; a source without a generator is an error.
bool TCustomDelphiCompilerAction::DoTypeLibGen(const String& workDir, const String& settingsFile) {
  if (!winfiles::FileExists(ToUtf8(settingsFile))) return true;
  String ridl, message;
  if (!CreateRIDLLocator(FDelphiVersion)->GetRIDLFileName(settingsFile, ridl, message)) {
    if (message.empty()) return true;  // the project names no RIDL source
    LogError(u"Error loading RIDL filename from settings file : " + settingsFile + u"\r\n" + message);
    return false;
  }
  if (Trim(ridl).empty()) return true;
  const String generator = Trim(TQLAction::ExpandExpression(
      u"%" + CompilerVersionToVariablePrefix(FDelphiVersion) + u"DIR%/bin/gentlb.exe", false));
  // Without the generator there is no type library, and the build would link a stale one.
  if (generator.empty() || !winfiles::FileExists(ToUtf8(generator))) {
    LogError(u"Error detecting path to typlib generator gentlb.exe");
    return false;
  }
  // Blank options become "-P", while any other text replaces that default entirely.
  const String options = Trim(FGenTLBOptions).empty() ? String(u"-P") : Trim(FGenTLBOptions);
  String library = DelphiChangeExt(ridl, u".tlb");
  // With the same-folder option the library keeps the path of the RIDL source. Otherwise only its
  // file name is passed, and "-D" names workDir as the folder.
  if (!FRIDLOutputSameFolder) library = DelphiFileName(library);
  String parameters = options + u" -T" + library;
  if (FPlatform == TPlatform::Win64) parameters += u" -E64";
  parameters += u" -D\"" + workDir + u"\" " + ridl;
  TGroup group(*this, u"Running TypeLib Generator....");
  uint32_t code = 1;
  try {
    bool timedOut = false;
    code = RunChild(generator, parameters, workDir, false, timedOut);
  } catch (const std::exception& e) {
    LogError(u"Error running TypeLib Generator : " + generator + u"\r\n" + MessageOf(e));
    return false;
  }
  if (code != 0) {
    LogError(u"Type Library Generation Failed.");
    return false;
  }
  LogSuccess(u"Type Library Generated OK.");
  return true;
}

}  // namespace ql::delphipack
