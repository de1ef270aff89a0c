// The option page of the robocopy actions: where the robocopy program lies.
#pragma once

#include "core/appservices/options/Options.h"

namespace ql::filepack {

class TQLRobocopyOptions final : public TQLOptionsObject {
  QL_CLASS(TQLRobocopyOptions)

 public:
  static String GetName() { return u"Robocopy"; }
  static String GetCategory() { return u"Archivers"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"Robocopy"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  String GetLocation() const { return FLocation; }
  // Hands the field to the base's Change instead of assigning it, so edits should go through here;
  // LoadOptions writes the field directly.
  void SetLocation(const String& value) { Change(FLocation, value); }

 private:
  // Empty until it is set or loaded, and also after loading options that hold no location.
  String FLocation;
};

}  // namespace ql::filepack
