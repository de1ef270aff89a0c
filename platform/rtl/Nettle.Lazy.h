// nettle is loaded at the first digest, cipher or Base64 text rather than at every start: it binds
// its own exported tables and functions when it is loaded (465 symbol look-ups), a tenth of what
// `--version` cost. The sources that call it include this header in place of nettle's own: the
// names below then call through the table, loaded on the first call. nettle's headers come first,
// so that a later include of one of them (guarded) sees no renamed declarations.
#pragma once

#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cfb.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include "platform/rtl/LazyLibrary.h"

// Functions, then the hash descriptions (data) the core reads.
#define QL_NETTLE_SYMBOLS(X)        \
  X(nettle_aes256_decrypt)          \
  X(nettle_aes256_encrypt)          \
  X(nettle_aes256_set_decrypt_key)  \
  X(nettle_aes256_set_encrypt_key)  \
  X(nettle_base64_encode_raw)       \
  X(nettle_blowfish_decrypt)        \
  X(nettle_blowfish_encrypt)        \
  X(nettle_blowfish_set_key)        \
  X(nettle_cfb8_decrypt)            \
  X(nettle_cfb8_encrypt)            \
  X(nettle_sha1_digest)             \
  X(nettle_sha1_init)               \
  X(nettle_sha1_update)             \
  X(nettle_sha256_digest)           \
  X(nettle_sha256_init)             \
  X(nettle_sha256_update)           \
  X(nettle_md5)                     \
  X(nettle_sha1)                    \
  X(nettle_sha256)                  \
  X(nettle_sha384)                  \
  X(nettle_sha512)

namespace ql {

QL_LAZY_API(TNettleApi, QL_NETTLE_SYMBOLS)

// The table, the library loaded on the first call; raises Exception when it cannot be loaded.
const TNettleApi& NettleApi();

}  // namespace ql

#define QL_NETTLE_LAZY_NAME(name) ::ql::NettleApi().name
#define nettle_aes256_decrypt QL_NETTLE_LAZY_NAME(nettle_aes256_decrypt)
#define nettle_aes256_encrypt QL_NETTLE_LAZY_NAME(nettle_aes256_encrypt)
#define nettle_aes256_set_decrypt_key QL_NETTLE_LAZY_NAME(nettle_aes256_set_decrypt_key)
#define nettle_aes256_set_encrypt_key QL_NETTLE_LAZY_NAME(nettle_aes256_set_encrypt_key)
#define nettle_base64_encode_raw QL_NETTLE_LAZY_NAME(nettle_base64_encode_raw)
#define nettle_blowfish_decrypt QL_NETTLE_LAZY_NAME(nettle_blowfish_decrypt)
#define nettle_blowfish_encrypt QL_NETTLE_LAZY_NAME(nettle_blowfish_encrypt)
#define nettle_blowfish_set_key QL_NETTLE_LAZY_NAME(nettle_blowfish_set_key)
#define nettle_cfb8_decrypt QL_NETTLE_LAZY_NAME(nettle_cfb8_decrypt)
#define nettle_cfb8_encrypt QL_NETTLE_LAZY_NAME(nettle_cfb8_encrypt)
#define nettle_sha1_digest QL_NETTLE_LAZY_NAME(nettle_sha1_digest)
#define nettle_sha1_init QL_NETTLE_LAZY_NAME(nettle_sha1_init)
#define nettle_sha1_update QL_NETTLE_LAZY_NAME(nettle_sha1_update)
#define nettle_sha256_digest QL_NETTLE_LAZY_NAME(nettle_sha256_digest)
#define nettle_sha256_init QL_NETTLE_LAZY_NAME(nettle_sha256_init)
#define nettle_sha256_update QL_NETTLE_LAZY_NAME(nettle_sha256_update)
#define nettle_md5 (*QL_NETTLE_LAZY_NAME(nettle_md5))
#define nettle_sha1 (*QL_NETTLE_LAZY_NAME(nettle_sha1))
#define nettle_sha256 (*QL_NETTLE_LAZY_NAME(nettle_sha256))
#define nettle_sha384 (*QL_NETTLE_LAZY_NAME(nettle_sha384))
#define nettle_sha512 (*QL_NETTLE_LAZY_NAME(nettle_sha512))
