// QL_ASAN and QL_TSAN: 1 when this unit is built under the address or thread sanitizer, else 0.
// gcc defines __SANITIZE_*__; clang answers only through __has_feature. Test these, never those.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QL_ASAN 1
#endif
#endif
#ifndef QL_ASAN
#define QL_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define QL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QL_TSAN 1
#endif
#endif
#ifndef QL_TSAN
#define QL_TSAN 0
#endif
