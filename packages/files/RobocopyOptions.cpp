// The robocopy option page.
#include "packages/files/RobocopyOptions.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TQLRobocopyOptions, TQLOptionsObject) {
  b.String(u"Location", &TQLRobocopyOptions::GetLocation, &TQLRobocopyOptions::SetLocation);
}

TQLOptionsObjectClassRef TQLRobocopyOptions::GetClass() const { return OptionsClassOf<TQLRobocopyOptions>(); }

// The base part is loaded first. A missing Location reads as empty text, which replaces whatever
// the object held before.
void TQLRobocopyOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FLocation = reader->ReadString(u"Location", String());
}

void TQLRobocopyOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  // The name must stay equal to the one LoadOptions reads, or a saved location would come back
  // empty.
  writer->WriteString(u"Location", FLocation);
}

}  // namespace ql::filepack
