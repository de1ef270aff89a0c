// The disc layer as the actions see it: the part's factory, opened on first use.
#include "packages/disc/media/DiscMedia.h"

#include <atomic>

#include "packages/disc/media/DiscMediaPart.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::discpack::media {

namespace {

std::atomic<IDiscMediaFactory*> gOverride{nullptr};

IDiscMediaFactory& Part() {
  static const TLazyModule module =
      LoadModuleBeside(reinterpret_cast<const void*>(&Part), kDiscMediaPartFile, kDiscMediaPartEntry);
  if (!module.Entry) throw EOleSysError(u"The disc actions cannot run: " + module.Problem, kDiscLayerError);
  static IDiscMediaFactory* const factory = reinterpret_cast<IDiscMediaFactory* (*)()>(module.Entry)();
  return *factory;
}

}  // namespace

IDiscMediaFactory& DiscMedia() {
  if (IDiscMediaFactory* factory = gOverride.load()) return *factory;
  return Part();
}

void SetDiscMediaFactory(IDiscMediaFactory* factory) { gOverride.store(factory); }

}  // namespace ql::discpack::media
