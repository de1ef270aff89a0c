// Hand-written automation objects: a member table by name, the script run-time errors their members
// raise, and the enumeration protocol of collections (DISPID_NEWENUM).
#pragma once

#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/com/Dispatch.h"

namespace ql {

// ---- run-time errors

// A run-time error by its number (5 invalid procedure call, 13 type mismatch, 53 file not found,
// 438 member not supported, ...). It reaches a script as DISP_E_EXCEPTION whose scode is the
// number in the control facility (0x800A0000 | number), so that an engine can give it back as
// that number.
class EScriptRuntimeError : public Exception {
 public:
  EScriptRuntimeError(int number, const String& message) : Exception(message), FNumber(number) {}
  const char* ClassName() const override { return "EScriptRuntimeError"; }
  int Number() const { return FNumber; }

 private:
  int FNumber;
};

inline constexpr HRESULT kControlFacilityBase = static_cast<HRESULT>(0x800A0000u);
inline constexpr int kErrInvalidCall = 5;
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrSubscript = 9;
inline constexpr int kErrTypeMismatch = 13;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrBadFileMode = 54;
inline constexpr int kErrFileExists = 58;
inline constexpr int kErrPastEnd = 62;
inline constexpr int kErrPermission = 70;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrObjectRequired = 424;
inline constexpr int kErrCannotCreate = 429;
inline constexpr int kErrNotSupported = 438;
inline constexpr int kErrWrongArgs = 450;
inline constexpr int kErrNotCollection = 451;
inline constexpr int kErrKeyExists = 457;
inline constexpr int kErrElementNotFound = 32811;

// The standard text of a run-time error number ("Type mismatch", "File not found", ...); empty
// for a number without one.
String ScriptErrorText(int number);
// The text of the number, with ": '<detail>'" after it when a detail is given.
[[noreturn]] void RaiseScriptError(int number, StringView detail = {});
// "Object doesn't support this property or method: '<member>'" (438).
[[noreturn]] void RaiseNotSupported(StringView member);
// The run-time error number of a result in the control facility; 0 for any other result.
int ScriptErrorNumber(HRESULT hr);

// ---- members by name

struct TAutoMember {
  const Char* Name;
  DISPID Id;
  // A member of the object's interface that this system does not build: calling it raises 438.
  bool NotBuilt = false;
};

// Names to ids, matched without case (ASCII). Built once per class, read from any thread.
class TAutoMemberTable {
 public:
  TAutoMemberTable(std::initializer_list<TAutoMember> members);
  // Null for an unknown name.
  const TAutoMember* Find(StringView name) const;
  const TAutoMember* ById(DISPID id) const;

 private:
  std::vector<TAutoMember> FMembers;
  std::unordered_map<String, size_t> FByName;  // lower-case name
  std::unordered_map<DISPID, size_t> FById;
};

// The base of the objects: names from the class's table, and calls whose failures become results.
// A member raises EScriptRuntimeError for its own errors; a failed variant conversion is a type
// mismatch (13); any other exception is a failure with its message. Unknown names answer
// DISP_E_UNKNOWNNAME; a member that is not built answers 438 naming it.
// Thread-safety: that of the subclass; most objects are used by the one thread running a script.
class TAutoObject : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;

 protected:
  virtual const TAutoMemberTable& Members() const = 0;
  // The source named in the errors of this object ("Scripting.Dictionary", ...).
  virtual String ErrorSource() const = 0;
  // One call, read or write (the written value last in args). Raises on failure.
  virtual Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) = 0;

  // Argument helpers: an argument not given (or given as the missing-parameter error) is absent.
  static bool HasArg(const std::vector<Variant>& args, size_t index);
  // The argument's value (references followed); 450 when a required one is absent.
  static const Variant& Arg(const std::vector<Variant>& args, size_t index);
  static const Variant& ArgOr(const std::vector<Variant>& args, size_t index, const Variant& fallback);
  // 450 unless between min and max arguments are given.
  static void CheckArgs(const std::vector<Variant>& args, size_t min, size_t max);
  static bool IsPut(uint16_t flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
  // 438 for a write to a member that can only be read; the name is the member's.
  void CheckReadOnly(DISPID id, uint16_t flags) const;
};

// ---- enumeration

// The member through which a collection hands out an enumerator of its items.
inline constexpr DISPID DISPID_NEWENUM = -4;

// Walks the items of a collection. The object that DISPID_NEWENUM answers is a dispatch object
// that also is one of these (GetEnumerator finds it). Thread-safety: one thread at a time.
class IEnumVARIANT {
 public:
  virtual ~IEnumVARIANT() = default;
  // The next item; false at the end.
  virtual bool Next(Variant& item) = 0;
  virtual void Reset() = 0;
};

// An enumerator over a fixed list of items (a collection hands out a snapshot of itself).
std::shared_ptr<IDispatch> NewListEnumerator(std::vector<Variant> items);

// The enumerator of a collection: a variant array walks its elements (all dimensions in storage
// order); an object is asked for DISPID_NEWENUM. 451 "Object not a collection" otherwise.
std::shared_ptr<IEnumVARIANT> GetEnumerator(const Variant& collection);

// The enumerator object JavaScript's `new Enumerator(collection)` makes: atEnd(), item(),
// moveNext() and moveFirst() over GetEnumerator(collection); an absent collection enumerates
// nothing.
std::shared_ptr<IDispatch> NewEnumeratorObject(const Variant& collection);

}  // namespace ql
