// The scripting run-time objects scripts create by class name: "Scripting.Dictionary" and
// "Scripting.FileSystemObject" with its File, Folder, collection and TextStream objects.
//
// Members that the system does not build answer run-time error 438 naming them. Paths take '\'
// and '/' alike and are given back with '/'; a relative path is taken from the current folder.
// Text files: ASCII mode (the default) reads and writes the ANSI code page (Windows-1252),
// Unicode mode UTF-16LE with its byte-order mark, the system default UTF-8; a byte-order mark
// at the start of a file read wins. WriteLine ends lines with LF; ReadLine takes LF, CR LF and CR.
// A text file opened for writing is written whole, through the file-system seam, when it is
// closed or released, so that it never holds half of what was written.
// Thread-safety: each object is used by one thread at a time (the thread running its script).
#pragma once

#include <memory>

#include "platform/com/AutoObject.h"
#include "platform/com/Dispatch.h"

namespace ql {

std::shared_ptr<IDispatch> NewDictionary();
std::shared_ptr<IDispatch> NewFileSystemObject();

// A key as an engine hands it to a dictionary's direct members: a text as such, without a variant
// made for it, or any other value as its variant.
struct TDictionaryKey {
  const Variant* Other = nullptr;  // null: the key is Text
  StringView Text;
};

// The members of a dictionary that an engine which knows the object calls without the late-bound
// call. Each does what the member of that name does, or answers false (null) and changes nothing
// where the member would raise: the engine then makes the late-bound call, which raises as the
// member does.
class IDictionaryDirect {
 public:
  // Item read: a missing key is added with an empty item. The item lives until the next change.
  virtual const Variant* DirectItem(const TDictionaryKey& key) = 0;
  virtual bool DirectSetItem(const TDictionaryKey& key, const Variant& item) = 0;
  virtual bool DirectAdd(const TDictionaryKey& key, const Variant& item) = 0;
  virtual bool DirectExists(const TDictionaryKey& key, bool& exists) = 0;
  virtual size_t DirectCount() const = 0;

 protected:
  ~IDictionaryDirect() = default;
};
// The direct members of an object NewDictionary made; null for any other object.
IDictionaryDirect* DictionaryDirect(IDispatch* object);

// The members of a text stream, shared by the file streams here and the program streams of
// WScript.Shell's Exec.
struct TTextStreamMembers {
  enum : DISPID {
    idAtEndOfLine = 1,
    idAtEndOfStream,
    idColumn,
    idLine,
    idClose,
    idRead,
    idReadAll,
    idReadLine,
    idSkip,
    idSkipLine,
    idWrite,
    idWriteBlankLines,
    idWriteLine,
  };
  static const TAutoMemberTable& Table() {
    static const TAutoMemberTable kMembers{
        {u"AtEndOfLine", idAtEndOfLine},
        {u"AtEndOfStream", idAtEndOfStream},
        {u"Column", idColumn},
        {u"Line", idLine},
        {u"Close", idClose},
        {u"Read", idRead},
        {u"ReadAll", idReadAll},
        {u"ReadLine", idReadLine},
        {u"Skip", idSkip},
        {u"SkipLine", idSkipLine},
        {u"Write", idWrite},
        {u"WriteBlankLines", idWriteBlankLines},
        {u"WriteLine", idWriteLine},
    };
    return kMembers;
  }
};

// Registers both with the object factory; a second call does nothing.
void RegisterScriptRuntimeObjects();

}  // namespace ql
