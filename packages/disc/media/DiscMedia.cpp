// The disc layer as the actions see it: the part's factory, opened on first use.
#include "packages/disc/media/DiscMedia.h"

#include <atomic>

#include "packages/disc/media/DiscMediaPart.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::discpack::media {

namespace {

std::atomic<IDiscMediaFactory*> gOverride{nullptr};

IDiscMediaFactory& Part() {
  static const TLazyPart<IDiscMediaFactory> part(reinterpret_cast<const void*>(&Part), kDiscMediaPartFile,
                                                 kDiscMediaPartEntry);
  return part.Required<EOleSysError>(u"The disc actions", kDiscLayerError);
}

}  // namespace

IDiscMediaFactory& DiscMedia() {
  if (IDiscMediaFactory* factory = gOverride.load()) return *factory;
  return Part();
}

void SetDiscMediaFactory(IDiscMediaFactory* factory) { gOverride.store(factory); }

}  // namespace ql::discpack::media
