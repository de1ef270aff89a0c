// The resource compiler and IL assembler actions.
#include "packages/dotnet/tools/ResourceTools.h"

#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// One argument of its own, in double quotes when it needs them (a blank or a quote in it), so that
// it reaches the tool whole.
void AddWhole(const ICommandLineBuilderPtr& builder, const String& text, TQuoted quoted = TQuoted::qtAutoDouble) {
  // The text goes in as the value of an empty option name, so the quoting covers all of it,
  // including a prefix such as /r: that the caller has put in front.
  builder->AddArgument(String(), text, quoted);
}

// A file as AddWhole adds it; the tools have no end of their switches, so one that begins with "-"
// goes as "./-...".
void AddFile(const ICommandLineBuilderPtr& builder, const String& file, TQuoted quoted = TQuoted::qtAutoDouble) {
  // Quotes are stripped first, since a leading quote would hide a leading "-" from OperandPath.
  AddWhole(builder, OperandPath(StripQuotes(file)), quoted);
}

}  // namespace

// ---- resgen -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLResGenAction, TQLDotNetAction) {
  using T = TQLResGenAction;
  b.SerializeAs(u"action.dotnet.resgen");
  b.Strings(u"InputFiles", &T::GetInputFiles);
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
  b.String(u"TypeFile", &T::GetTypeFile, &T::SetTypeFile);
  b.Bool(u"CreateClassFile", &T::GetCreateClassFile, &T::SetCreateClassFile);
  b.String(u"ClassLanguage", &T::GetClassLanguage, &T::SetClassLanguage);
  b.Bool(u"IsPublicClass", &T::GetIsPublicClass, &T::SetIsPublicClass);
  b.String(u"Namespace", &T::GetNamespace, &T::SetNamespace);
  b.String(u"StrongClassName", &T::GetStrongClassName, &T::SetStrongClassName);
  b.String(u"ClassFileName", &T::GetClassFileName, &T::SetClassFileName);
  b.String(u"TypeAssemblyFileName", &T::GetTypeAssemblyFileName, &T::SetTypeAssemblyFileName);
  b.String(u"WorkingDirectory", &T::GetWorkingDirectory, &T::SetWorkingDirectory);
}

const TQLActionTypeInfo& TQLResGenAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Resource Compiler [ResGen]", u"", false};
  return info;
}

String TQLResGenAction::GetFormattedDescription() const {
  return ListDescription(GetActionName(), FInputFiles, u"Input Files");
}

bool TQLResGenAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = TQLDotNetAction::Validate(error);
  // The two checks exclude each other: an empty list is refused in any case, a list of several
  // files only when a class file is wanted. With class creation on, exactly one input file passes.
  if (FInputFiles.Count() == 0) {
    error->AddError(u"Input files", u"The input file(s) need to be specified", nullptr);
    ok = false;
  } else if (FCreateClassFile && FInputFiles.Count() > 1) {
    error->AddError(u"Input Files", u"Creating Strongly-Typed Class Files is only allowed with a single input file",
                    nullptr);
    ok = false;
  }
  return ok;
}

String TQLResGenAction::GetStartingDir(const String& executable) {
  // The choice is made on the expanded text, so an expression that expands to nothing also falls
  // back to the base class's folder.
  const String folder = ExpandExpression(FWorkingDirectory, true);
  return folder.empty() ? TQLDotNetAction::GetStartingDir(executable) : folder;
}

bool TQLResGenAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(String());
  String value;
  if (FCreateClassFile) {
    String str = u"/str:" + FClassLanguage;
    for (const auto& [caption, text] : {std::pair<const Char*, const String*>{u"Namespace", &FNamespace},
                                        {u"Class", &FStrongClassName},
                                        {u"Class Filename", &FClassFileName}}) {
      if (!TryExpandExpression(caption, *text, value, false)) return false;
      if (!value.empty()) str += u"," + value;
    }
    builder->AddArgument(str, String(), TQuoted::qtNone);
  }
  if (FIsPublicClass) builder->AddArgument(u"/publicClass", String(), TQuoted::qtNone);
  if (!TryExpandExpression(u"Type Assembly File Name", FTypeAssemblyFileName, value, false)) return false;
  // The prefix is joined to the value first, so the double quotes enclose the whole argument, /r:
  // included.
  if (!value.empty()) AddWhole(builder, u"/r:" + value, TQuoted::qtDouble);
  // Validate refuses an empty list; this return keeps the code below from reading element 0 when
  // there is none.
  if (FInputFiles.Count() == 0) return true;
  const String version = GetSDKVersion();
  // In this branch every input file becomes an operand of its own after /compile, and OutputFile
  // is not read. A single file goes to the code further down, which can name an output.
  if (FInputFiles.Count() > 1 && version != u"v1.0" && version != u"v1.1") {
    builder->AddArgument(u"/compile", String(), TQuoted::qtNone);
    for (int i = 0; i < FInputFiles.Count(); ++i) {
      if (!TryExpandExpression(u"InputFiles", FInputFiles[i], value, true)) return false;
      AddFile(builder, value);
    }
    return true;
  }
  if (!TryExpandExpression(u"InputFiles", FInputFiles[0], value, true)) return false;
  // resgen takes the first operand as the source and the second as the destination, so the input
  // has to be added before the output. Without an output text the second operand is left out.
  AddFile(builder, value, TQuoted::qtDouble);
  if (!TryExpandExpression(u"OutputFile", FOutputFile, value, false)) return false;
  if (!value.empty()) AddFile(builder, value);
  return true;
}

// ---- ilasm ------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLMSILAssemblerAction, TQLDotNetAction) {
  using T = TQLMSILAssemblerAction;
  // This spelling is part of the saved form of the action and has to stay as it is for stored data
  // to match.
  b.SerializeAs(u"action.dotnet.msil.assember");
  b.String(u"SourceFile", &T::FSourceFile);
  b.Bool(u"OverrideFileAlignment", &T::FOverrideFileAlignment);
  b.Integer(u"FileAlignment", &T::FFileAlignment);
  b.Bool(u"OverrideImageBase", &T::FOverrideImageBase);
  b.Integer(u"ImageBase", &T::FImageBase);
  b.Bool(u"OverrideImageFlags", &T::FOverrideImageFlags);
  b.Integer(u"ImageFlags", &T::FImageFlags);
  b.Bool(u"OverrideImageSubsystem", &T::FOverrideImageSubsystem);
  b.Integer(u"ImageSubsystem", &T::FImageSubsystem);
  b.Bool(u"UseKey", &T::FUseKey);
  b.String(u"Key", &T::FKey);
  b.String(u"ResourceFile", &T::FResourceFile);
  b.String(u"OutputFile", &T::FOutputFile);
  b.Bool(u"BuildDLL", &T::FBuildDLL);
  b.Bool(u"Debug", &T::FDebug);
  b.Bool(u"Quiet", &T::FQuiet);
}

const TQLActionTypeInfo& TQLMSILAssemblerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"MSIL Assembler [ILASM]", u"", false};
  return info;
}

bool TQLMSILAssemblerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The base check runs first, so its errors are reported even when the source is missing too.
  // Trim makes text of only blanks or line breaks count as missing.
  const bool base = TQLDotNetAction::Validate(error);
  if (Trim(FSourceFile).empty()) {
    error->AddError(u"Source File(s)", u"No source file specified.", nullptr);
    return false;
  }
  return base;
}

bool TQLMSILAssemblerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The separator is state in the builder and applies to the arguments added after it, so each
  // group below depends on the call before it. Here it is "=", and an alignment of 512 goes out as
  // /alignment=512.
  builder->SetDefValueSep(u"=");
  // A number is sent only when its override flag is on; the flag decides, not the value, so 0 can
  // be sent as well.
  for (const auto& [on, name, number] :
       {std::tuple<bool, const Char*, int32_t>{FOverrideFileAlignment, u"/alignment", FFileAlignment},
        {FOverrideImageBase, u"/base", FImageBase},
        {FOverrideImageSubsystem, u"/subsystem", FImageSubsystem},
        {FOverrideImageFlags, u"/flags", FImageFlags}})
    if (on) builder->AddArgument(name, IntToStr(number), TQuoted::qtNone);
  builder->SetDefValueSep(String());
  if (FDebug) builder->AddArgument(u"/debug", String(), TQuoted::qtNone);
  // Exactly one of the two is passed on each run.
  builder->AddArgument(FBuildDLL ? u"/dll" : u"/exe", String(), TQuoted::qtNone);
  if (FQuiet) builder->AddArgument(u"/quiet", String(), TQuoted::qtNone);
  // From here on name and value are joined by a colon, as in /output:a.dll.
  builder->SetDefValueSep(u":");
  String value;
  // With the flag off, FKey is neither expanded nor passed, even when it holds text.
  if (FUseKey) {
    if (!TryExpandExpression(u"Key File/Key Source", FKey, value, true)) return false;
    builder->AddArgument(u"/key", value, TQuoted::qtAutoDouble);
  }
  if (!TryExpandExpression(u"Resource File", FResourceFile, value, false)) return false;
  if (!value.empty()) builder->AddArgument(u"/res", value, TQuoted::qtAutoDouble);
  if (!TryExpandExpression(u"Output file name", FOutputFile, value, false)) return false;
  if (!value.empty()) builder->AddArgument(u"/output", value, TQuoted::qtAutoDouble);
  builder->SetDefValueSep(String());
  if (!TryExpandExpression(u"Source file", FSourceFile, value, true)) return false;
  // The text is split only after expansion, so an expression may itself yield several lines. Text
  // with a.il, an empty line and b.il adds two operands; blank lines are dropped because they
  // would reach ilasm as empty file names.
  TStringList lines;
  lines.SetText(value);
  for (int i = 0; i < lines.Count(); ++i)
    if (!Trim(lines[i]).empty()) AddFile(builder, lines[i]);
  return true;
}

void TQLMSILAssemblerAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLDotNetAction::BeforeExecute(builder);
  // Logs the arguments the builder holds once the base class's own preparation is done. The tool
  // name is fixed text, not the path of the executable.
  LogInfo(u"Command line : ilasm " + builder->GetAsLogString());
}

}  // namespace ql::dotnetpack
