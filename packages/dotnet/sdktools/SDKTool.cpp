// The shared pieces of the .NET SDK tool actions.
#include "packages/dotnet/sdktools/SDKTool.h"

#include "core/foundation/SecretValues.h"
#include "core/foundation/Strings.h"

namespace ql::dotnetpack {

String MaskedLogText(const ICommandLineBuilderPtr& builder) {
  String text = builder->GetAsLogString();
  // Avoids fetching the list when no secret has been met.
  if (!TSecretValues::Any()) return text;
  const auto values = TSecretValues::Values();
  if (!values) return text;
  // Longest first, so that a value holding another is masked whole.
  for (const String& value : *values) {
    // The search resumes after the four inserted asterisks, so the mask itself is never scanned
    // again. With the value abc, "/p:abc /q" matches at 3, and the search goes on at 7.
    for (size_t at = text.find(value); at != String::npos; at = text.find(value, at + 4))
      text.replace(at, value.size(), u"****");
  }
  return text;
}

bool AddFreeArguments(TQLAction& action, const String& options, const ICommandLineBuilderPtr& builder) {
  String expanded;
  if (!action.TryExpandExpression(u"Options", options, expanded, false)) return false;
  if (!expanded.empty()) builder->AddArgument(expanded, String(), TQuoted::qtNone);
  return true;
}

String FreeArgumentsFolder(TQLAction& action, const String& startDir) {
  String folder;
  if (action.TryExpandExpression(u"Working Directory", startDir, folder, true)) return folder;
  action.SendLogMessage(u"Warning: working directory is blank", TStatusTag::Warning);
  return String();
}

String FolderWithoutDelimiter(const String& path) {
  const size_t cut = path.find_last_of(u"/\\");
  if (cut == String::npos) return String();
  // A separator at position 0 is the root, so it is kept: /lib.dll gives / rather than the empty
  // string that means no folder.
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

}  // namespace ql::dotnetpack
