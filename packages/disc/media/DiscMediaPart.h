// The disc layer on the disc libraries is a library of its own, discpack-media.so beside
// discpack.so: DiscMedia.cpp opens it on the first disc call, so that loading the package maps
// none of those libraries. Its one entry, QLDiscMediaPart, hands out the factory.
#pragma once

#include "packages/disc/media/DiscMedia.h"

namespace ql::discpack::media {

inline constexpr const char* kDiscMediaPartFile = "discpack-media.so";
inline constexpr const char* kDiscMediaPartEntry = "QLDiscMediaPart";

}  // namespace ql::discpack::media
