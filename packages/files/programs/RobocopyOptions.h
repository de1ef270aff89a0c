// The option page of the robocopy actions: where the robocopy program lies (machine INI, section
// "Robocopy", key "Location").
#pragma once

#include "core/appservices/options/Options.h"

namespace ql::filepack {

class IQLRobocopyOptions {
 public:
  virtual ~IQLRobocopyOptions() = default;
  virtual String GetRobocopyPath() const = 0;
  // Marks the page modified when the value differs.
  virtual void SetRobocopyPath(const String& value) = 0;
};
using IQLRobocopyOptionsPtr = std::shared_ptr<IQLRobocopyOptions>;

// Thread-safety: none; the options service owns the object.
class TQLRobocopyOptions final : public TQLOptionsObject, public IQLRobocopyOptions {
  QL_CLASS(TQLRobocopyOptions)

 public:
  static String GetName() { return u"Robocopy"; }
  static String GetCategory() { return u"Archivers"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"Robocopy"; }
  // An empty "Location" falls back to TryToFindRobocopyPath.
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  String GetRobocopyPath() const override { return FRobocopyPath; }
  void SetRobocopyPath(const String& value) override { Change(FRobocopyPath, value); }

  // robocopy.exe in the system folder when that file exists, else empty.
  static String TryToFindRobocopyPath();

 private:
  String FRobocopyPath;
};

// The registered option page, or nullptr when there is none.
IQLRobocopyOptionsPtr RobocopyOptions();

}  // namespace ql::filepack
