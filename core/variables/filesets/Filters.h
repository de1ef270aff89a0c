// File-set filters (contained text, path text, attributes, date, size), the filter list and the
// registry of filter types.
#pragma once

#include <mutex>
#include <vector>

#include "core/variables/filesets/Interfaces.h"

namespace ql {

// Thread-safety of every filter: none; prepared and tested on the thread that scans.
class TQLFileSetFilterContains : public TQLFileSetFilterBase, public IQLFileSetFilterContains {
  // Path and name are judged elsewhere; this filter has to open the file itself, so an entry whose
  // file is missing raises an exception instead of counting as no match.
  QL_CLASS(TQLFileSetFilterContains)
 public:
  bool TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) override;
  String GetTypeName() const override { return u"Contains"; }
  String GetFilterInfo() const override { return u"Select files that contain a particular text string"; }
  // Run this after SetCompareText and before scanning, because the setter stores the raw text and
  // does not touch the expanded copy. A filter that was never prepared has an empty expanded text,
  // which lets the file through.
  bool Prepare(IQLActionInternal* AAction) override;
  // TQLFileSetFilterBase and the interface share one virtual IQLFileSetFilter, so callers of
  // either get the same dispatch object.
  Variant GetDispatch() override { return TQLFileSetFilterBase::GetDispatch(); }
  String GetCompareText() const override { return FCompareText; }
  void SetCompareText(const String& value) override { FCompareText = value; }
  bool GetCaseSensitive() const override { return FCaseSensitive; }
  // Takes effect on the next TestMatch without another Prepare.
  void SetCaseSensitive(bool value) override { FCaseSensitive = value; }

 private:
  String FCompareText;
  bool FCaseSensitive = false;
  // Kept apart from FCompareText so that GetCompareText still returns what the user entered,
  // variable references included.
  String FExpandedCompareText;
};

class TQLFileSetFilterPathContains : public TQLFileSetFilterBase, public IQLFileSetFilterPathContains {
  QL_CLASS(TQLFileSetFilterPathContains)
 public:
  bool TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) override;
  String GetTypeName() const override { return u"Path Contains"; }
  String GetFilterInfo() const override { return u"Select files where the path contains a particular text string"; }
  bool Prepare(IQLActionInternal* AAction) override;
  Variant GetDispatch() override { return TQLFileSetFilterBase::GetDispatch(); }
  String GetCompareText() const override { return FCompareText; }
  void SetCompareText(const String& value) override { FCompareText = value; }
  bool GetCaseSensitive() const override { return FCaseSensitive; }
  void SetCaseSensitive(bool value) override { FCaseSensitive = value; }
  bool GetIsRegExp() const override { return FIsRegExp; }
  // Changes how the compare text is read: as a regular expression, a backslash must be escaped,
  // while plain text may use either path delimiter.
  void SetIsRegExp(bool value) override { FIsRegExp = value; }

 private:
  String FCompareText;
  bool FCaseSensitive = false;
  bool FIsRegExp = false;
  String FExpandedCompareText;
};

class TQLFileSetFilterAttribs : public TQLFileSetFilterBase, public IQLFileSetFilterAttribs {
  QL_CLASS(TQLFileSetFilterAttribs)
 public:
  // An upper-case letter demands the attribute, a lower-case letter demands its absence, and a dot
  // leaves it open. With "..h." an archive file passes, but a hidden archive file does not.
  bool TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) override;
  String GetTypeName() const override { return u"Attributes"; }
  String GetFilterInfo() const override { return u"Select files that match certain attributes"; }
  bool Prepare(IQLActionInternal*) override { return true; }
  Variant GetDispatch() override { return TQLFileSetFilterBase::GetDispatch(); }
  // Always four positions: read-only, system, hidden, archive.
  String GetAttribs() const override { return FAttribs; }
  // Letters are placed by what they are, not by where they stand, so short input is accepted: "rH"
  // becomes "r.H." and "HA" becomes "..HA".
  void SetAttribs(const String& value) override;

 private:
  String FAttribs = u"....";
};

class TQLFileSetFilterDate : public TQLFileSetFilterBase, public IQLFileSetFilterDate {
  QL_CLASS(TQLFileSetFilterDate)
 public:
  // Entry times have 2-second resolution, so finer differences cannot be told apart. The creation
  // and access times may be -1 when they could not be converted.
  bool TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) override;
  String GetTypeName() const override { return u"Date/Time"; }
  String GetFilterInfo() const override { return u"Select files that match a certain date/time"; }
  // A non-empty date string takes precedence over the stored date-time. A string that is just one
  // variable reference uses that variable's date-time directly, without a trip through text; other
  // text must convert, or a message is logged and the result is false.
  bool Prepare(IQLActionInternal* AAction) override;
  Variant GetDispatch() override { return TQLFileSetFilterBase::GetDispatch(); }
  double GetTheDateTime() const override { return FTheDateTime; }
  // Counted in days, so adding 1 moves the reference by one day. It applies while the date string
  // is empty, even without Prepare.
  void SetTheDateTime(double value) override { FTheDateTime = value; }
  String GetTheDateTimeAsStr() const override { return FTheDateTimeAsStr; }
  void SetTheDateTimeAsStr(const String& value) override { FTheDateTimeAsStr = value; }
  TFilterWhen GetWhen() const override { return FWhen; }
  // swBefore includes the reference moment itself: with granularity 0, an entry of exactly that
  // time passes.
  void SetWhen(TFilterWhen value) override { FWhen = value; }
  int32_t GetGranularity() const override { return FGranularity; }
  // Width of the equality window in seconds. With 60, an entry 58 seconds after the reference
  // still counts as equal; with 0, one 2 seconds later does not.
  void SetGranularity(int32_t value) override { FGranularity = value; }
  TFileDateAttrib GetFileDateAttrib() const override { return FFileDateAttrib; }
  void SetFileDateAttrib(TFileDateAttrib value) override { FFileDateAttrib = value; }

 private:
  double FTheDateTime = 0;
  String FTheDateTimeAsStr;
  TFilterWhen FWhen = swBefore;
  int32_t FGranularity = 0;
  TFileDateAttrib FFileDateAttrib = daCreated;
  // Holds the outcome of a converted string, leaving FTheDateTime intact for when the string is
  // cleared again.
  double FExpandedDateTime = 0;
};

class TQLFileSetFilterSize : public TQLFileSetFilterBase, public IQLFileSetFilterSize {
  QL_CLASS(TQLFileSetFilterSize)
 public:
  // Compares exact byte counts, without rounding the file to whole units: 1536 bytes equals
  // neither 1 KB nor 2 KB. More than 0 rejects an empty file and accepts one of 1 byte.
  bool TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) override;
  String GetTypeName() const override { return u"Size"; }
  String GetFilterInfo() const override { return u"Select files that are of a certain size"; }
  bool Prepare(IQLActionInternal*) override { return true; }
  Variant GetDispatch() override { return TQLFileSetFilterBase::GetDispatch(); }
  int32_t GetSize() const override { return FSize; }
  void SetSize(int32_t value) override { FSize = value; }
  TSizeCompare GetCompareBy() const override { return FCompareBy; }
  void SetCompareBy(TSizeCompare value) override { FCompareBy = value; }
  TFileSizeUnits GetUnits() const override { return FUnits; }
  void SetUnits(TFileSizeUnits value) override { FUnits = value; }

 private:
  // A count of FUnits, not of bytes. The product needs 64 bits: 2 GB is 2147483648, one more than
  // int32_t can hold.
  int32_t FSize = 0;
  TSizeCompare FCompareBy = scLess;
  TFileSizeUnits FUnits = fsuBytes;
};

// The ordered filters of one file set. Thread-safety: none.
class TQLFileSetFilterList : public TSerializableObject, public IQLFileSetFilterList {
  QL_CLASS(TQLFileSetFilterList)
 public:
  IQLFileSetFilterPtr AddFileSetFilter(const IQLFileSetFilterPtr& filter) override;
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  // Releases the list's references; a filter that someone else still holds lives on.
  void Clear() override { FItems.clear(); }
  IQLFileSetFilterPtr GetFileSetFilter(int index) const override;
  Variant GetDispatch() override;

  void GetChildren(const TSerializeChildProc& proc) override;
  // The child arrives under the general serialization interface, while FItems stores filters, so
  // it has to be converted before it can join the list.
  void AddChildObject(const ISerializablePtr& child) override;

  // Script methods.
  Variant AddFilter(const String& filterType);  // empty for an unregistered type name
  void Delete(int index);                       // ignored outside the list
  int IndexOf(const Variant& filter) const;
  Variant GetFilter(int index);

 private:
  // Shared ownership: filters handed out by GetFileSetFilter stay valid after they are deleted
  // from the list.
  std::vector<IQLFileSetFilterPtr> FItems;
};

// Filter type names to classes and editor frames. Thread-safety: every operation locks.
class TQLFileSetFilterRegistry : public IQLFileSetFilterRegistry {
 public:
  void GetFilterTypeNames(TStringList& list) const override;
  // Lookup ignores case, so "date/time" creates a date filter. An unregistered name gives nullptr,
  // which callers must check.
  IQLFileSetFilterPtr CreateFilter(const String& typeName) const override;
  // Yields nullptr for a known filter type too, as long as no frame was registered for it.
  const TClassInfo* GetFilterFrameClass(const String& typeName) const override;
  // Registering a class that is already present changes nothing, so the names keep their count and
  // order.
  void RegisterFilterClass(const TClassInfo& filterClass) override;
  void RegisterFilterFrame(const TClassInfo& filterClass, const TClassInfo& frameClass) override;

 private:
  struct TEntry {
    String TypeName;
    // Not owned, so the class information must outlive the registry.
    const TClassInfo* Class;
  };
  // Serves both lists. Being static it cannot take FLock, so the caller must hold the lock, and
  // keep it while using the result: the pointer aims into the vector and a later insertion may
  // move the entries.
  static const TEntry* Find(const std::vector<TEntry>& list, StringView typeName);
  // Mutable because the const lookups lock as well.
  mutable std::mutex FLock;
  std::vector<TEntry> FFilters;
  std::vector<TEntry> FFrames;
};

// IoC and serialization registration of the filter classes (a second call does nothing).
void RegisterFilterListTypes();
// The five filter types with the registry, in their fixed order.
void RegisterFilterTypes();
// Registers the filter-list script methods with the scripting service.
void RegisterFilterScriptFunctions();

}  // namespace ql
