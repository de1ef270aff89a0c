// "Fix TlbImp Project Reference": finds a COM class's type library and its newest registered
// version in the registry and writes GUID and version into the matching reference of a C#, VB.NET
// or J# project file, in the 2002/2003 format or the MSBuild one. The project file is edited in
// place: only the values that change are rewritten, every other byte stays as it was.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/actions/Base.h"

namespace ql::dotnetpack {

// A version key name as (major, minor) read in hexadecimal; an unreadable part counts 0; nullopt
// for a name without a dot.
std::optional<std::pair<uint32_t, uint32_t>> ScoreTypeLibVersion(const String& name);
// The first of the highest-scoring names above 0.0; empty when none scores.
String ChooseTypeLibVersion(const std::vector<String>& names);

// One start tag of a document: its element path, attributes and where its content lies.
struct TXmlAttributeSpan {
  std::string Name;
  size_t ValueBegin = 0, ValueEnd = 0;  // the value between its quotes
};
struct TXmlElementSpan {
  std::vector<std::string> Path;  // names from the root down to this element
  std::vector<TXmlAttributeSpan> Attributes;
  size_t TagBegin = 0;     // at '<'
  size_t StartTagEnd = 0;  // after '>' of the start tag
  size_t InsertAt = 0;     // before "/>" or ">": where a new attribute goes
  size_t ContentEnd = 0;   // at "</" of the end tag; StartTagEnd for an empty element
  size_t ElementEnd = 0;   // after the whole element
  bool Empty = false;      // written as <name/>
  int Parent = -1;
};
// The elements of well-formed XML in document order.
std::vector<TXmlElementSpan> ScanXmlElements(const std::string& text);
// An attribute or element text with its entity and character references replaced.
std::string XmlUnescape(std::string_view text);

class TQLDotNetComReferenceFixAction final : public TQLAction {
  QL_ACTION_CLASS(TQLDotNetComReferenceFixAction)

 public:
  TQLDotNetComReferenceFixAction() = default;

  // The 2002/2003 reference path of the project type, or empty for another extension.
  static String ProjectTypeFromFileExt(const String& fileName);
  static String GetMSBuildString();

  String GetFormattedDescription() const override { return u"Fix TlbImp Project Reference [ " + FProjectFile + u" ]"; }
  int GetHelpTopicID() const override { return 4220; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ComRefAction.html"; }

  String GetProgID() const { return FProgID; }
  void SetProgID(const String& value) { FProgID = value; }
  String GetReferenceName() const { return FReferenceName; }
  void SetReferenceName(const String& value) { FReferenceName = value; }
  String GetProjectFile() const { return FProjectFile; }
  void SetProjectFile(const String& value) { FProjectFile = value; }

 protected:
  bool Execute() override;

 private:
  bool UpdateProject(const String& path, const String& reference, const String& guid, const String& major,
                     const String& minor);

  String FProgID, FReferenceName, FProjectFile;
};

}  // namespace ql::dotnetpack
