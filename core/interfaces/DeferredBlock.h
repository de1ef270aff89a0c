// A block of a project text kept as its text until something first needs its objects, and the
// load warnings every reader hands out.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/foundation/SourcePlace.h"

namespace ql {

class ISerializable;
class TClassInfo;

// What a warning is about, for a host that adds its own advice to some kinds.
// A Reference is no warning of its own: a "%Name.Member%" the text holds (Subject: Name, Text: the
// reference as written), for a host that checks the names before a build.
enum class TLoadWarningKind { Other, UnknownType, UnknownValue, DependencyByName, Reference };

// One thing a load could not take as it stood. The place and the subject are set where the warning
// is raised, so that no one needs to read them back out of the text.
struct TLoadWarning {
  String Text;  // without its place; UnknownValue: without what the load did instead (Said() adds it)
  TSourcePlace At;
  TLoadWarningKind Kind = TLoadWarningKind::Other;
  String Subject;  // UnknownType: the type id; DependencyByName: the target id as written
  // The text with what the load did about it.
  String Said() const;
  // "[line],[column] text", or the text alone without a place: the form readers have always said.
  String Worded() const;
};

// A block whose structure the load has checked (nesting, quoting, known type names) but whose
// objects it has not made. Thread-safe: blocks of one load are made one at a time.
class IDeferredBlock {
 public:
  virtual ~IDeferredBlock() = default;
  // Makes the block's object with its children and hands it to the parent's AddChildObject, as
  // the load would have; what the load would have warned of goes to `warnings`. A block that
  // does not parse raises the load's own error, with its line.
  virtual void Make(const std::shared_ptr<ISerializable>& parent, std::vector<TLoadWarning>& warnings) = 0;
};
using IDeferredBlockPtr = std::shared_ptr<IDeferredBlock>;

// A class whose blocks, as they load, do what the rest of the project sees (they register a
// project object, or run a design-time hook): a tree that holds one is made at load.
class IMadeAtLoad {
 public:
  virtual ~IMadeAtLoad() = default;
};

// An object that takes a child block of some classes as its text (the reader asks its
// implementation object).
class IDeferredBlockHolder {
 public:
  virtual ~IDeferredBlockHolder() = default;
  virtual bool DefersChild(const TClassInfo& cls) const = 0;
  virtual void SetDeferredChild(IDeferredBlockPtr block) = 0;
  // The warnings of such a child block read at once (not kept), other than unknown types, which
  // are said wherever they stand: they are the holder's, as a kept block's are once made.
  virtual void KeepLoadWarnings(std::vector<TLoadWarning> warnings) = 0;
};

}  // namespace ql
