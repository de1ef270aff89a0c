// The credential store over libsecret. Every call first makes sure a Secret Service owns its
// name on the session bus (over a private, time-bounded connection), then runs the libsecret
// calls under a deadline that cancels them, so an absent or stuck service fails fast.
#include "platform/win/CredentialStore.h"
#include "platform/rtl/Environment.h"

#include <libsecret/secret.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/Format.h"
#include "platform/rtl/LazyLibrary.h"
#include "platform/rtl/SysUtils.h"

namespace ql::win {

namespace {

// libsecret and the GLib libraries under it load at the first use of the store, so that the many
// runs that never touch a credential do not map a dozen libraries at start.
#define QL_SECRET_FUNCTIONS(X)              \
  X(g_cancellable_cancel)                   \
  X(g_cancellable_new)                      \
  X(g_dbus_connection_call_sync)            \
  X(g_dbus_connection_close_sync)           \
  X(g_dbus_connection_new_for_address_sync) \
  X(g_error_free)                           \
  X(g_free)                                 \
  X(g_hash_table_lookup)                    \
  X(g_hash_table_new_full)                  \
  X(g_hash_table_replace)                   \
  X(g_hash_table_unref)                     \
  X(g_list_free_full)                       \
  X(g_object_unref)                         \
  X(g_str_equal)                            \
  X(g_str_hash)                             \
  X(g_strdup)                               \
  X(g_variant_get)                          \
  X(g_variant_new)                          \
  X(g_variant_unref)                        \
  X(secret_item_delete_sync)                \
  X(secret_item_get_attributes)             \
  X(secret_item_get_secret)                 \
  X(secret_service_clear_sync)              \
  X(secret_service_get_sync)                \
  X(secret_service_search_sync)             \
  X(secret_service_store_sync)              \
  X(secret_value_get)                       \
  X(secret_value_new)                       \
  X(secret_value_unref)

// The code below reaches the libraries only through this table, so a newly used GLib or libsecret
// function must be added to the list above first.
QL_LAZY_API(TSecretApi, QL_SECRET_FUNCTIONS)

const TLazyApi<TSecretApi>& LoadedSecretApi() {
  // Loading happens once, even with several threads, and its outcome is kept for the life of the
  // process. A failed load is therefore not retried by later calls.
  static const auto loaded = LoadLazyApi<TSecretApi>(QL_SECRET_SONAME);
  return loaded;
}

// Only reached once ProbeService has found the library loaded.
const TSecretApi& Lib() { return LoadedSecretApi().Api; }

constexpr int kBusCallTimeoutMs = 2000;
constexpr int kActivationTimeoutMs = 5000;
// One limit for a whole operation, from opening the service to the last libsecret call, not for
// each call. The probe before it has its own limit.
constexpr auto kOperationTimeout = std::chrono::seconds(10);
constexpr const char* kServiceName = "org.freedesktop.secrets";

// Built once and kept for the whole process. Zeroing the struct leaves a null name after the last
// attribute, which ends the list for libsecret and for the comparison loop in CredWrite. An
// attribute added here also takes part in that comparison.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s;
    memset(&s, 0, sizeof s);
    s.name = "org.quillon8.Credential";
    s.flags = SECRET_SCHEMA_NONE;
    const struct {
      const char* name;
      SecretSchemaAttributeType type;
    } attributes[] = {
        {"target-key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"type", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},     {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},    {"persist", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
    };
    for (size_t i = 0; i < sizeof attributes / sizeof attributes[0]; ++i) {
      s.attributes[i].name = attributes[i].name;
      s.attributes[i].type = attributes[i].type;
    }
    return s;
  }();
  return &schema;
}

// Cancels the calls given its cancellable once the time limit passes.
class Deadline {
 public:
  // The watcher starts in the body, when all the members it uses are built. wait_for returns false
  // only if the limit passed with done_ still unset, so an early finish never cancels.
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(Lib().g_cancellable_new()) {
    watcher_ = std::thread([this, limit] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
        // Set before the cancel, so that a caller whose call returns as cancelled already sees
        // Expired() as true.
        expired_ = true;
        Lib().g_cancellable_cancel(cancellable_);
      }
    });
  }
  // done_ is set under the lock so that the watcher cannot miss the wake-up between testing it and
  // going to sleep. The join must come before the unref, because the watcher may still be
  // cancelling the object.
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watcher_.join();
    Lib().g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* Cancellable() const { return cancellable_; }
  bool Expired() const { return expired_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  // Atomic because the calling thread reads it without taking the mutex.
  std::atomic<bool> expired_{false};
  std::thread watcher_;
};

// Owns a GError and frees it.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) Lib().g_error_free(error);
  }
  String Text() const { return error ? FromUtf8(error->message) : String(u"unknown error"); }
};

// A UTF-8 copy of a secret that is wiped when it goes.
class SecretBytes {
 public:
  explicit SecretBytes(StringView text) : bytes_(ToUtf8(text)) {}
  // explicit_bzero is used because the compiler may drop a plain memset on memory that is about to
  // be freed.
  ~SecretBytes() { explicit_bzero(bytes_.data(), bytes_.size()); }
  const std::string& Get() const { return bytes_; }

 private:
  std::string bytes_;
};

[[noreturn]] void Unavailable(const String& why) {
  throw ECredentialStoreUnavailable(Format(u"The credential store is not available: %s", why));
}

// The session bus address as GLib will find it, or empty.
std::string SessionBusAddress() {
  // The environment variable wins. Otherwise the usual socket in the runtime directory is used,
  // but only if it exists as a socket: /run/user/1000 gives "unix:path=/run/user/1000/bus".
  const std::string env = ToUtf8(TEnvironment::GetValue(u"DBUS_SESSION_BUS_ADDRESS"));
  if (!env.empty()) return env;
  const std::string runtime = ToUtf8(TEnvironment::GetValue(u"XDG_RUNTIME_DIR"));
  if (!runtime.empty()) {
    const std::string socket = runtime + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return {};
}

// Empty when a Secret Service owns (or was just activated under) its name; the reason otherwise.
String ProbeService() {
  // This must stay first: everything after it, the Deadline included, calls through Lib(), which
  // needs the library loaded.
  if (const String& problem = LoadedSecretApi().Problem; !problem.empty()) return problem;
  const std::string address = SessionBusAddress();
  if (address.empty())
    return u"no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set), so no Secret Service is reachable";
  // Connecting and both bus calls share this limit of 2000 + 5000 = 7000 ms. It also bounds the
  // connection step, which takes no timeout of its own.
  Deadline deadline(std::chrono::milliseconds(kBusCallTimeoutMs + kActivationTimeoutMs));
  ErrorHolder err;
  // A connection of our own, not GLib's shared one, can be closed at the end without disturbing
  // other users of the bus. The message bus flag makes GLib perform the bus greeting that must
  // precede other calls.
  GDBusConnection* bus = Lib().g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, deadline.Cancellable(), &err.error);
  if (bus == nullptr) {
    return Format(u"the D-Bus session bus at \"%s\" cannot be reached (%s), so no Secret Service is reachable",
                  FromUtf8(address), err.Text());
  }
  // The call takes over the floating reference of args, so the callers do not release it. A reply
  // of another type than replyType comes back as an error, which makes the g_variant_get below
  // match its format.
  auto call = [&](const char* method, GVariant* args, const char* replyType, int timeoutMs) {
    return Lib().g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", method, args,
                                             reinterpret_cast<const GVariantType*>(replyType), G_DBUS_CALL_FLAGS_NONE,
                                             timeoutMs, deadline.Cancellable(), &err.error);
  };
  String reason;
  GVariant* reply = call("NameHasOwner", Lib().g_variant_new("(s)", kServiceName), "(b)", kBusCallTimeoutMs);
  gboolean owned = FALSE;
  if (reply) {
    Lib().g_variant_get(reply, "(b)", &owned);
    Lib().g_variant_unref(reply);
  } else {
    reason = Format(u"the session bus does not answer (%s)", err.Text());
  }
  if (reply && !owned) {
    // Activatable services are started here, with a bound, rather than inside libsecret.
    reply = call("StartServiceByName", Lib().g_variant_new("(su)", kServiceName, 0u), "(u)", kActivationTimeoutMs);
    // The number in the reply is not read: started now and already running are both success, so a
    // service that another program starts in the meantime does no harm.
    if (reply) {
      Lib().g_variant_unref(reply);
    } else {
      reason = u"no Secret Service (org.freedesktop.secrets) runs on the session bus";
    }
  }
  // Reached on every path once connected. A failure to close is ignored, as the reason is already
  // settled.
  Lib().g_dbus_connection_close_sync(bus, nullptr, nullptr);
  Lib().g_object_unref(bus);
  return reason;
}

// Runs before each operation instead of once, because the service can stop or appear between
// calls.
void RequireService() {
  const String reason = ProbeService();
  if (!reason.empty()) Unavailable(reason);
}

// A failed libsecret call: unavailable when the deadline cut it, refused otherwise.
[[noreturn]] void Failed(const Deadline& deadline, const ErrorHolder& err, const char16_t* what) {
  // The deadline is tested first, since a cancelled call also sets an error and would otherwise be
  // reported as a refusal by the service.
  if (deadline.Expired()) {
    Unavailable(Format(u"the Secret Service did not answer within %d seconds",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kOperationTimeout).count())));
  }
  throw EOSError(Format(u"The Secret Service could not %s the credential: %s", what, err.Text()), ERROR_INTERNAL_ERROR);
}

// The caller owns the returned reference and must release it, also before throwing. Opening the
// session here puts that exchange under the caller's deadline too.
SecretService* Service(const Deadline& deadline) {
  ErrorHolder err;
  SecretService* service =
      Lib().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.Cancellable(), &err.error);
  if (service == nullptr) {
    // Expiry cannot be undone, so Failed takes its timeout branch here and the caller gets the
    // unavailable exception in both cases.
    if (deadline.Expired()) Failed(deadline, err, u"reach");
    Unavailable(Format(u"the Secret Service cannot be opened (%s)", err.Text()));
  }
  return service;
}

// String-valued attribute table (libsecret's form, integers in decimal).
class Attributes {
 public:
  // The table frees its keys and values with g_free, which is why Set stores g_strdup copies.
  // Callers may therefore pass temporary strings.
  Attributes() : table_(Lib().g_hash_table_new_full(Lib().g_str_hash, Lib().g_str_equal, Lib().g_free, Lib().g_free)) {}
  ~Attributes() { Lib().g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  void Set(const char* name, const std::string& value) {
    Lib().g_hash_table_replace(table_, Lib().g_strdup(name), Lib().g_strdup(value.c_str()));
  }
  GHashTable* Get() const { return table_; }

 private:
  GHashTable* table_;
};

// These two attributes identify a credential. Lower-casing the name makes lookups ignore case:
// "Server/A" and "server/a" both search for "server/a", while CredWrite keeps the original
// spelling in "target". Reading, writing and deleting must all build the key here, or they would
// miss each other's entries.
void SetKeyAttributes(Attributes& attrs, StringView targetName, uint32_t type) {
  attrs.Set("target-key", ToUtf8(AnsiLowerCase(targetName)));
  attrs.Set("type", std::to_string(type));
}

// A missing attribute reads as empty text, which suits the comment that CredWrite leaves out when
// empty.
String Attribute(GHashTable* attrs, const char* name) {
  const auto* value = static_cast<const char*>(Lib().g_hash_table_lookup(attrs, name));
  return value ? FromUtf8(value) : String();
}

// Called before the service is probed, so an unsupported type fails at once, with or without a
// service.
void CheckType(uint32_t type) {
  if (type < CRED_TYPE_GENERIC || type > CRED_TYPE_DOMAIN_PASSWORD) {
    throw EOSError(Format(u"The credential type %u is not supported.", type), ERROR_INVALID_PARAMETER);
  }
}

// Releases the list and the reference it holds on each item. A null list, GLib's empty list, is
// fine.
void FreeItems(GList* items) { Lib().g_list_free_full(items, Lib().g_object_unref); }

}  // namespace

bool IsCredentialStoreAvailable(String* reason) {
  // The probe may block for up to about seven seconds and may start the service. On success the
  // caller's reason is set to empty text.
  const String why = ProbeService();
  if (reason) *reason = why;
  return why.empty();
}

// Returns false with credential untouched when nothing matches; an unreachable service or a failed
// search throws instead.
bool CredRead(StringView targetName, uint32_t type, TStoredCredential& credential) {
  CheckType(type);
  RequireService();
  Deadline deadline(kOperationTimeout);
  SecretService* service = Service(deadline);
  Attributes attrs;
  SetKeyAttributes(attrs, targetName, type);
  ErrorHolder err;
  // Without SECRET_SEARCH_ALL at most one item comes back. Unlocking may prompt the user, and the
  // time spent on the prompt counts against the deadline.
  GList* items = Lib().secret_service_search_sync(
      service, Schema(), attrs.Get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      deadline.Cancellable(), &err.error);
  Lib().g_object_unref(service);
  // The error is tested rather than the list, because a search that finds nothing also returns
  // null.
  if (err.error) {
    FreeItems(items);
    Failed(deadline, err, u"read");
  }
  if (items == nullptr) return false;
  auto* item = static_cast<SecretItem*>(items->data);
  GHashTable* found = Lib().secret_item_get_attributes(item);
  SecretValue* value = Lib().secret_item_get_secret(item);
  credential.Type = type;
  credential.TargetName = Attribute(found, "target");
  credential.UserName = Attribute(found, "user");
  credential.Comment = Attribute(found, "comment");
  // A missing or non-numeric persist attribute becomes 0.
  credential.Persist = static_cast<uint32_t>(std::strtoul(ToUtf8(Attribute(found, "persist")).c_str(), nullptr, 10));
  credential.Secret.clear();
  // There is no value when the secret could not be loaded, for instance from an item that stayed
  // locked. The secret is then left empty and the read still succeeds.
  if (value) {
    gsize length = 0;
    const gchar* bytes = Lib().secret_value_get(value, &length);
    // The bytes belong to value, so they are converted before it is released. The explicit length
    // keeps any embedded zero bytes.
    credential.Secret = FromUtf8(std::string_view(bytes, length));
    Lib().secret_value_unref(value);
  }
  Lib().g_hash_table_unref(found);
  FreeItems(items);
  return true;
}

void CredWrite(const TStoredCredential& credential) {
  CheckType(credential.Type);
  if (credential.Persist < CRED_PERSIST_SESSION || credential.Persist > CRED_PERSIST_ENTERPRISE) {
    throw EOSError(Format(u"The credential persistence %u is not supported.", credential.Persist),
                   ERROR_INVALID_PARAMETER);
  }
  RequireService();
  Deadline deadline(kOperationTimeout);
  SecretService* service = Service(deadline);

  Attributes attrs;
  SetKeyAttributes(attrs, credential.TargetName, credential.Type);
  attrs.Set("target", ToUtf8(credential.TargetName));
  attrs.Set("user", ToUtf8(credential.UserName));
  // An empty comment is left out altogether, so the comparison below sees it as absent on both
  // sides.
  if (!credential.Comment.empty()) attrs.Set("comment", ToUtf8(credential.Comment));
  attrs.Set("persist", std::to_string(credential.Persist));

  // The secret value makes its own copy of the bytes; this one is wiped when the function ends,
  // also by an exception.
  const SecretBytes secret(credential.Secret);
  SecretValue* value =
      Lib().secret_value_new(secret.Get().data(), static_cast<gssize>(secret.Get().size()), "text/plain");
  // The session collection lives only as long as the login session. The other persistence values
  // all go to the default collection and differ just in the stored attribute.
  const char* collection =
      credential.Persist == CRED_PERSIST_SESSION ? SECRET_COLLECTION_SESSION : SECRET_COLLECTION_DEFAULT;
  ErrorHolder err;
  const std::string label = ToUtf8(credential.TargetName);
  // An item in the collection with the same attributes is replaced, so writing only a changed
  // secret updates the entry in place. The label is the name that keyring tools display.
  const gboolean stored = Lib().secret_service_store_sync(service, Schema(), attrs.Get(), collection, label.c_str(),
                                                          value, deadline.Cancellable(), &err.error);
  Lib().secret_value_unref(value);
  if (!stored) {
    // Failed does not return, so the service has to be released first.
    Lib().g_object_unref(service);
    Failed(deadline, err, u"store");
  }

  // One entry per target and type: drop the older ones that differ (another user name, comment
  // or persistence). They go only after the new entry is safely stored.
  Attributes key;
  SetKeyAttributes(key, credential.TargetName, credential.Type);
  // The search uses only the name and type, so it also finds entries with another user, comment or
  // persistence, in any collection. SECRET_SEARCH_ALL is needed to get more than one.
  GList* items = Lib().secret_service_search_sync(service, Schema(), key.Get(), SECRET_SEARCH_ALL,
                                                  deadline.Cancellable(), &err.error);
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    GHashTable* found = Lib().secret_item_get_attributes(item);
    bool same = true;  // on every attribute of the schema (the service adds its own)
    // The entry just stored matches on every attribute and survives. If an older one has a comment
    // and the new one has none, mine is null and theirs is not, so same becomes false and the
    // older one is deleted.
    for (const SecretSchemaAttribute* a = Schema()->attributes; same && a->name != nullptr; ++a) {
      const auto* mine = static_cast<const char*>(Lib().g_hash_table_lookup(attrs.Get(), a->name));
      const auto* theirs = static_cast<const char*>(Lib().g_hash_table_lookup(found, a->name));
      same = (mine == nullptr && theirs == nullptr) || (mine && theirs && strcmp(mine, theirs) == 0);
    }
    Lib().g_hash_table_unref(found);
    // No error is collected here: the new credential is already stored, so a failed removal does
    // not fail the write.
    if (!same) Lib().secret_item_delete_sync(item, deadline.Cancellable(), nullptr);
  }
  FreeItems(items);
  Lib().g_object_unref(service);
}

void CredDelete(StringView targetName, uint32_t type) {
  CheckType(type);
  RequireService();
  Deadline deadline(kOperationTimeout);
  SecretService* service = Service(deadline);
  Attributes attrs;
  SetKeyAttributes(attrs, targetName, type);
  ErrorHolder err;
  const gboolean deleted =
      Lib().secret_service_clear_sync(service, Schema(), attrs.Get(), deadline.Cancellable(), &err.error);
  Lib().g_object_unref(service);
  // FALSE comes back both for a failure and for no match, so the error is tested first. Only a
  // clean FALSE becomes the not-found error.
  if (err.error) Failed(deadline, err, u"delete");
  if (!deleted) throw EOSError(u"System Error.  Code: 1168.\nElement not found.", ERROR_NOT_FOUND);
}

}  // namespace ql::win
