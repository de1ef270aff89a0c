// The runtime, its domains, assemblies and objects on Mono.
#include "core/clr/MonoRuntime.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/tokentype.h>
#include <mono/metadata/threads.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <mutex>
#include <set>
#include <vector>

#include "core/appservices/packages/List.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"
#include "platform/rtl/SysUtils.h"

// Exported by the runtime, not declared by its installed headers.
extern "C" {
// Returns a cookie that the matching exit call must be given, together with the address of the
// same stackdata variable; TryUnloadUnsafe keeps both in one frame for that reason.
void* mono_threads_enter_gc_unsafe_region(void** stackdata);
void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackdata);
}

namespace ql::clr {

// A null managed string becomes an empty one, so callers cannot tell the two apart. The length is
// passed along, so a zero character inside the text does not cut it short.
String FromMono(MonoString* text) {
  if (!text) return String();
  return String(reinterpret_cast<const char16_t*>(mono_string_chars(text)), mono_string_length(text));
}

// The string is allocated in the thread's current domain, so a TDomainScope for the target's
// domain has to be open when this is called.
MonoString* ToMono(const String& text) {
  return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(text.data()),
                               static_cast<int32_t>(text.size()));
}

namespace {

// Null until Start has succeeded, and not changed after that. Closing a TDomainScope makes this
// domain current again.
MonoDomain* gRoot = nullptr;

// Detaches a thread that ends; the process's main thread stays attached until the process goes.
struct TAttachment {
  // Null means that this thread is not attached yet. Start, CurrentThread and the TDomainScope
  // constructor fill it in, so a thread is attached once however many scopes it opens.
  MonoThread* Thread = nullptr;
  ~TAttachment() {
    // On Linux the main thread's id equals the process id: in process 4100, thread 4100 is left
    // attached and thread 4107 is detached when it ends.
    if (Thread && syscall(SYS_gettid) != getpid()) mono_thread_detach(Thread);
  }
};
thread_local TAttachment tAttachment;

// Searches from the object's own class up through its parents. Null stands for three outcomes
// alike: no such property, a getter that threw, and a property whose value is null.
MonoObject* PropertyValue(MonoObject* object, const char* name) {
  for (MonoClass* klass = mono_object_get_class(object); klass; klass = mono_class_get_parent(klass)) {
    if (MonoProperty* property = mono_class_get_property_from_name(klass, name)) {
      MonoObject* exception = nullptr;
      MonoObject* value = mono_property_get_value(property, object, nullptr, &exception);
      return exception ? nullptr : value;
    }
  }
  return nullptr;
}

// The class is compared before the cast, because reading another kind of object as a MonoString
// would misread its memory. Anything but a string gives empty text.
String PropertyText(MonoObject* object, const char* name) {
  MonoObject* value = PropertyValue(object, name);
  return value && mono_object_get_class(value) == mono_get_string_class()
             ? FromMono(reinterpret_cast<MonoString*>(value))
             : String();
}

// Runs the object's managed ToString. Empty text also stands for a ToString that threw, and
// ExceptionFromManaged relies on that to build its own description.
String TextForm(MonoObject* object) {
  MonoObject* exception = nullptr;
  MonoString* text = mono_object_to_string(object, &exception);
  return exception ? String() : FromMono(text);
}

// A directory does not count, which matters for Load: its candidate without an extension may well
// be the name of a folder.
bool FileThere(const std::string& path) {
  TFileStatus status;
  return CurrentFileSystem().Stat(path, status) && status.Kind == TFileKind::Regular;
}

String NotFound(const String& key) {
  return u"File or assembly name " + key + u", or one of its dependencies, was not found.";
}

// ---- objects ----------------------------------------------------------------------------------------------

class TMonoDomain;

// The domain's part that its objects share: the objects' handles go before the domain does.
struct TDomainState {
  // The domain and its objects and assemblies hold this state through shared pointers, so it can
  // still be asked about Unloaded after the TMonoDomain itself is gone.
  MonoDomain* Domain = nullptr;
  MonoImage* Interop = nullptr;
  // Guards Handles and the change of Unloaded, so that an object's destructor and an unload on
  // another thread do not both free one handle.
  std::mutex Lock;
  std::set<uint32_t*> Handles;  // the live objects' GC handles
  // Goes from false to true once and is not reset. From then on the objects' handles have already
  // been freed and must not be used.
  bool Unloaded = false;
};
using TDomainStatePtr = std::shared_ptr<TDomainState>;

// Reaches its managed object through a GC handle, which keeps the object alive while the collector
// is free to move it. The public methods call Domain() first, which throws after an unload, then
// open a TDomainScope, and read Target() only inside it.
class TMonoObject final : public IManagedObject {
 public:
  TMonoObject(TDomainStatePtr state, MonoObject* object) : FState(std::move(state)) {
    FHandle = mono_gchandle_new(object, false);
    std::lock_guard<std::mutex> guard(FState->Lock);
    // The set stores the address of the field, not the handle's value, so the object must stay
    // where it was built until its destructor takes the address out.
    FState->Handles.insert(&FHandle);
  }
  ~TMonoObject() override {
    // Gives back the mailbox handles even when the domain is already unloaded, since they belong
    // to the bridge and not to the domain. It comes before the lock, so the state's lock is not
    // held during the bridge call.
    bridge::ReleaseGroup(FKeepGroup);
    std::lock_guard<std::mutex> guard(FState->Lock);
    // Unload has freed this handle already; freeing it again could release a handle that the
    // runtime has since given to something else.
    if (FState->Unloaded) return;
    FState->Handles.erase(&FHandle);
    mono_gchandle_free(FHandle);
  }

  String GetTypeName() const override {
    TDomainScope scope(Domain());
    MonoClass* klass = mono_object_get_class(Target());
    const String ns = FromUtf8(mono_class_get_namespace(klass));
    // A type without a namespace gets no leading dot: "System" and "Version" give
    // "System.Version", while an empty namespace and "Tool" give "Tool".
    return (ns.empty() ? String() : ns + u".") + FromUtf8(mono_class_get_name(klass));
  }

  bool Implements(const String& interfaceName) const override {
    TDomainScope scope(Domain());
    MonoClass* iface = Interface(interfaceName);
    return iface && mono_object_isinst(Target(), iface);
  }

  Variant Invoke(const String& interfaceName, const String& method, std::vector<TManagedArg>& args) override;
  Variant InvokeMember(const String& name, const Variant& parameter) override;
  String PropertyDefinitions() override;

 private:
  MonoDomain* Domain() const {
    if (FState->Unloaded) throw Exception(u"The application domain of the object was unloaded.");
    return FState->Domain;
  }
  // The handle is not pinned, so the address is fetched anew for each use and is not kept in a
  // field.
  MonoObject* Target() const { return mono_gchandle_get_target(FHandle); }
  // Finds the class by name in the interop assembly's image and namespace. Null means unknown:
  // Implements answers false then, and Invoke throws.
  MonoClass* Interface(const String& name) const {
    return mono_class_from_name(FState->Interop, kInteropNamespace, ToUtf8(name).c_str());
  }
  MonoObject* Wrap(TManagedArg::TWrap kind, int64_t handle) const;
  Variant Run(MonoMethod* method, MonoObject* target, std::vector<TManagedArg>& args);

  TDomainStatePtr FState;
  uint32_t FHandle = 0;
  // Mailboxes outlive the call that hands them over: the object keeps them, one handle each.
  int64_t FKeepGroup = bridge::NewGroup();
  // Held while a mailbox is looked up and added, so two threads passing the same new mailbox to
  // this object end up with one handle.
  std::mutex FKeptLock;
  // Keyed by the native object's address; the value is its handle in FKeepGroup, where 0 means
  // that none has been made yet.
  std::map<IDispatch*, int64_t> FKept;
};

// Calls the static managed method Native.Wrap, which turns a kind and a bridge handle into the
// managed object that the callee receives. A missing method and a managed exception both surface
// as native exceptions.
MonoObject* TMonoObject::Wrap(TManagedArg::TWrap kind, int64_t handle) const {
  MonoClass* native = mono_class_from_name(FState->Interop, kInteropNamespace, "Native");
  MonoMethod* wrap = native ? mono_class_get_method_from_name(native, "Wrap", 2) : nullptr;
  if (!wrap) throw Exception(u"The interop assembly has no Native.Wrap");
  // The runtime reads value arguments through pointers, so the enum is first copied into a
  // variable of exactly 32 bits.
  int32_t code = kind;
  void* params[] = {&code, &handle};
  MonoObject* exception = nullptr;
  MonoObject* wrapped = mono_runtime_invoke(wrap, nullptr, params, &exception);
  if (exception) throw ExceptionFromManaged(exception);
  return wrapped;
}

// Marshals the arguments by the method's parameter types, calls it and hands back ref values.
Variant TMonoObject::Run(MonoMethod* method, MonoObject* target, std::vector<TManagedArg>& args) {
  // The number of arguments must equal the method's parameter count. Both callers see to it:
  // Invoke looks the method up by that count, and InvokeMember accepts methods of one parameter
  // only.
  MonoMethodSignature* signature = mono_method_signature(method);
  const size_t count = args.size();
  // Each argument has a slot at its own index in all of these vectors. They get their full size
  // here and do not grow later, because params holds addresses of their elements during the call.
  std::vector<void*> params(count);
  std::vector<int32_t> ints(count);
  std::vector<double> doubles(count);
  std::vector<MonoBoolean> flags(count);
  struct TGroup {
    // The handles made for this call alone belong to this group, and its destructor releases them
    // on a normal return as well as on a throw.
    int64_t Id = bridge::NewGroup();
    ~TGroup() { bridge::ReleaseGroup(Id); }
  } group;
  void* iter = nullptr;
  for (size_t i = 0; i < count; ++i) {
    // The iterator has to advance for each argument, also for those that do not use the type. Were
    // it skipped for a wrapped object in (object, int), the int would be marshalled by the
    // object's type.
    MonoType* type = mono_signature_get_params(signature, &iter);
    TManagedArg& arg = args[i];
    // A mailbox is registered in the object's own group instead of the call's, so its handle stays
    // valid after Run returns. Passing the same mailbox again reuses the handle. The lock is
    // dropped before Wrap, which runs managed code.
    if (arg.Wrap == TManagedArg::wkMailbox && arg.Object) {
      int64_t handle;
      {
        std::lock_guard<std::mutex> guard(FKeptLock);
        auto& kept = FKept[arg.Object.get()];
        if (!kept) kept = bridge::Add(FKeepGroup, arg.Wrap, arg.Object);
        handle = kept;
      }
      params[i] = Wrap(arg.Wrap, handle);
      continue;
    }
    // Other native objects get a handle that ends with this call. A null object, a null mailbox
    // included, is passed as a managed null.
    if (arg.Wrap != TManagedArg::wkValue) {
      params[i] = arg.Object ? Wrap(arg.Wrap, bridge::Add(group.Id, arg.Wrap, arg.Object)) : nullptr;
      continue;
    }
    // The callee gets the address of the slot and may write to it; the loop after the call copies
    // the slot back to the caller's variable.
    if (arg.RefBool) {
      flags[i] = *arg.RefBool;
      params[i] = &flags[i];
      continue;
    }
    // The declared parameter type decides the conversion, not the type held by the variant: text
    // "5" for an int parameter goes through AsInteger into ints[i]. Without a type the argument is
    // treated as a string.
    switch (type ? mono_type_get_type(type) : MONO_TYPE_STRING) {
      case MONO_TYPE_BOOLEAN:
        flags[i] = arg.Value.AsBoolean();
        params[i] = &flags[i];
        break;
      case MONO_TYPE_I4:
        ints[i] = arg.Value.AsInteger();
        params[i] = &ints[i];
        break;
      case MONO_TYPE_R8:
        doubles[i] = arg.Value.AsDouble();
        params[i] = &doubles[i];
        break;
      // All remaining parameter types are given text, and an Empty or Null variant becomes a
      // managed null.
      default: params[i] = arg.Value.IsEmptyOrNull() ? nullptr : ToMono(arg.Value.AsString()); break;
    }
  }
  MonoObject* exception = nullptr;
  MonoObject* result = mono_runtime_invoke(method, target, params.data(), &exception);
  // Done before the exception is looked at, so a flag that the method set before it threw still
  // reaches the caller.
  for (size_t i = 0; i < count; ++i)
    if (args[i].RefBool) *args[i].RefBool = flags[i] != 0;
  if (exception) throw ExceptionFromManaged(exception);
  // A void method and a method that returned null both end here as an empty variant.
  if (!result) return Variant();
  // Value results come back boxed, so the exact class picks the unboxing. A type not listed is
  // returned as its ToString text: a 64-bit 7 arrives as the string "7".
  MonoClass* klass = mono_object_get_class(result);
  if (klass == mono_get_string_class()) return Variant(FromMono(reinterpret_cast<MonoString*>(result)));
  if (klass == mono_get_boolean_class()) return Variant(*static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0);
  if (klass == mono_get_int32_class())
    return Variant(static_cast<int>(*static_cast<int32_t*>(mono_object_unbox(result))));
  if (klass == mono_get_double_class()) return Variant(*static_cast<double*>(mono_object_unbox(result)));
  return Variant(TextForm(result));
}

// Finds the method on the interface by name and argument count, then resolves it to the target's
// own implementation. Overloads that differ just in parameter types are not told apart.
Variant TMonoObject::Invoke(const String& interfaceName, const String& method, std::vector<TManagedArg>& args) {
  TDomainScope scope(Domain());
  MonoClass* iface = Interface(interfaceName);
  if (!iface) throw Exception(u"Unknown interface " + interfaceName);
  MonoObject* target = Target();
  if (!mono_object_isinst(target, iface))
    throw Exception(u"The object does not implement the " + interfaceName + u" interface");
  MonoMethod* declared = mono_class_get_method_from_name(iface, ToUtf8(method).c_str(), static_cast<int>(args.size()));
  if (!declared) throw Exception(interfaceName + u" has no method " + method);
  MonoMethod* actual = mono_object_get_virtual_method(target, declared);
  return Run(actual ? actual : declared, target, args);
}

// Searches from the object's own class upwards and runs the first match, so a method of a derived
// class wins over one of the same name in its base. The name must match in case.
Variant TMonoObject::InvokeMember(const String& name, const Variant& parameter) {
  TDomainScope scope(Domain());
  MonoObject* target = Target();
  const std::string wanted = ToUtf8(name);
  for (MonoClass* klass = mono_object_get_class(target); klass; klass = mono_class_get_parent(klass)) {
    // Must start as null for each class, since the runtime keeps its position in the method list
    // here.
    void* iter = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iter)) {
      if (wanted != mono_method_get_name(method)) continue;
      // The access level is a number in the low bits and not a flag of its own, so it is masked
      // and compared as a whole; testing single bits would let other levels pass.
      const uint32_t flags = mono_method_get_flags(method, nullptr);
      // Public instance methods of one parameter, as the binding flags of the call ask.
      if ((flags & MONO_METHOD_ATTR_ACCESS_MASK) != MONO_METHOD_ATTR_PUBLIC || (flags & MONO_METHOD_ATTR_STATIC))
        continue;
      if (mono_signature_get_param_count(mono_method_signature(method)) != 1) continue;
      std::vector<TManagedArg> args{TManagedArg::Of(parameter)};
      return Run(method, target, args);
    }
  }
  throw ECLRException(u"Method '" + GetTypeName() + u"." + name + u"' not found.", String(), String());
}

// Hands the object's managed Type to the static Native.PropertyDefinitions and returns the text it
// produces. An interop assembly without that method gives empty text, where Wrap would throw.
String TMonoObject::PropertyDefinitions() {
  TDomainScope scope(Domain());
  MonoClass* native = mono_class_from_name(FState->Interop, kInteropNamespace, "Native");
  MonoMethod* method = native ? mono_class_get_method_from_name(native, "PropertyDefinitions", 1) : nullptr;
  if (!method) return String();
  MonoReflectionType* type = mono_type_get_object(FState->Domain, mono_class_get_type(mono_object_get_class(Target())));
  void* params[] = {type};
  MonoObject* exception = nullptr;
  MonoObject* lines = mono_runtime_invoke(method, nullptr, params, &exception);
  if (exception) throw ExceptionFromManaged(exception);
  return FromMono(reinterpret_cast<MonoString*>(lines));
}

// ---- assemblies and domains ---------------------------------------------------------------------------------

class TMonoAssembly final : public IManagedAssembly {
 public:
  TMonoAssembly(TDomainStatePtr state, MonoImage* image) : FState(std::move(state)), FImage(image) {}

  // Walks the assembly's type table and lets the first matching name decide. No match, an abstract
  // type or interface, and a class without a parameterless constructor give null; a constructor
  // that throws gives an exception.
  IManagedObjectPtr CreateInstance(const String& typeName, bool ignoreCase) override {
    if (FState->Unloaded) throw Exception(u"The application domain of the assembly was unloaded.");
    TDomainScope scope(FState->Domain);
    const int rows = mono_image_get_table_rows(FImage, MONO_TABLE_TYPEDEF);
    // Rows count from 1 and form the low part of the metadata token: row 2 is 0x02000002.
    for (int row = 1; row <= rows; ++row) {
      MonoClass* klass = mono_class_get(FImage, MONO_TOKEN_TYPE_DEF | row);
      if (!klass) continue;
      const String ns = FromUtf8(mono_class_get_namespace(klass));
      const String name = (ns.empty() ? String() : ns + u".") + FromUtf8(mono_class_get_name(klass));
      // With ignoreCase, two types whose names differ only in case are resolved to the one that
      // comes first in the table.
      if (ignoreCase ? CompareText(name, typeName) != 0 : name != typeName) continue;
      if (mono_class_get_flags(klass) & (MONO_TYPE_ATTR_ABSTRACT | MONO_TYPE_ATTR_INTERFACE)) return nullptr;
      // This only allocates; the fields hold zeros until the constructor is invoked below.
      MonoObject* object = mono_object_new(FState->Domain, klass);
      MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", 0);
      if (!object || !constructor) return nullptr;
      MonoObject* exception = nullptr;
      mono_runtime_invoke(constructor, object, nullptr, &exception);
      if (exception) throw ExceptionFromManaged(exception);
      return std::make_shared<TMonoObject>(FState, object);
    }
    return nullptr;
  }

 private:
  TDomainStatePtr FState;
  MonoImage* FImage;
};

// The unload starts a thread of the runtime's, which a thread that the runtime counts as blocked (the
// one that started it, between calls) may not do. Entering the unsafe region copies the raw stack
// from the runtime's frame up to stackData for its collector: this frame stays out of the address
// sanitizer, whose red zones that copy would read.
__attribute__((noinline, no_sanitize("address"))) bool TryUnloadUnsafe(MonoDomain* domain) {
  // Its address goes to both the enter and the exit call, so it has to live in this frame across
  // the unload.
  void* stackData = nullptr;
  void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
  MonoObject* exception = nullptr;
  mono_domain_try_unload(domain, &exception);
  mono_threads_exit_gc_unsafe_region(cookie, &stackData);
  return exception == nullptr;
}

// A view of one Mono domain, with its own base folder, private paths and shared state. Several
// views may stand on the root domain; paths added to one do not affect the others.
class TMonoDomain final : public IAppDomain {
 public:
  TMonoDomain(MonoDomain* domain, String applicationBase) : FState(std::make_shared<TDomainState>()) {
    FState->Domain = domain;
    FBase = std::move(applicationBase);
    // Load joins the base and the name without a separator: "/opt/app" is kept as "/opt/app/". An
    // empty base stays empty, which leaves the candidates relative.
    if (!FBase.empty() && FBase.back() != u'/') FBase += u'/';
  }

  // Opens the interop assembly, which user assemblies reference; false when it is missing.
  bool OpenInterop(String& error) {
    const std::string path = ToUtf8(GetPackagesFolder() + u"/" + FromUtf8(kInteropAssemblyFile));
    TDomainScope scope(FState->Domain);
    MonoAssembly* assembly = FileThere(path) ? mono_domain_assembly_open(FState->Domain, path.c_str()) : nullptr;
    if (!assembly) {
      error = u"The interop assembly " + FromUtf8(path) + u" cannot be opened.";
      return false;
    }
    // Objects and assemblies of this domain find the interfaces and the Native class through this
    // image, so OpenInterop must succeed before the domain is handed out.
    FState->Interop = mono_assembly_get_image(assembly);
    return true;
  }

  IManagedAssemblyPtr Load(const String& key) override {
    if (FState->Unloaded) throw Exception(u"The application domain was unloaded.");
    const String simple = key.substr(0, key.find(u','));
    std::vector<String> candidates;
    auto addFile = [&](const String& stem) {
      // The empty extension serves keys that already carry one, such as "Tools.dll".
      for (const char16_t* ext : {u".dll", u".exe", u""}) candidates.push_back(stem + ext);
    };
    // An absolute path is taken as it is; the base folder and the private paths play no part.
    if (!simple.empty() && simple[0] == u'/') {
      addFile(simple);
    } else {
      addFile(FBase + simple);
      for (const String& path : FPrivatePaths) addFile(FBase + path + u"/" + simple);
    }
    TDomainScope scope(FState->Domain);
    for (const String& candidate : candidates) {
      const std::string path = ToUtf8(candidate);
      if (!FileThere(path)) continue;
      MonoAssembly* assembly = mono_domain_assembly_open(FState->Domain, path.c_str());
      if (!assembly)
        throw ECLRException(u"Could not load file or assembly '" + candidate + u"': not a valid assembly.", String(),
                            String());
      return std::make_shared<TMonoAssembly>(FState, mono_assembly_get_image(assembly));
    }
    // A display name may name an assembly of the runtime's own.
    if (key.find(u',') != String::npos) {
      if (MonoAssemblyName* name = mono_assembly_name_new(ToUtf8(key).c_str())) {
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoAssembly* assembly = mono_assembly_load(name, nullptr, &status);
        mono_assembly_name_free(name);
        if (assembly) return std::make_shared<TMonoAssembly>(FState, mono_assembly_get_image(assembly));
      }
    }
    throw ECLRException(NotFound(key), String(), String());
  }

  // The path is taken relative to the base folder, is searched in the order of adding, and counts
  // for later calls of Load.
  void AppendPrivatePath(const String& path) override { FPrivatePaths.push_back(path); }

  // Frees the objects' handles, then the domain itself.
  bool Unload() {
    {
      std::lock_guard<std::mutex> guard(FState->Lock);
      // A second unload is refused here, before any handle is touched.
      if (FState->Unloaded) return false;
      // Set under the same lock that frees the handles: an object being destroyed on another
      // thread has either removed its handle before this or sees the flag and leaves it alone.
      FState->Unloaded = true;
      for (uint32_t* handle : FState->Handles) mono_gchandle_free(*handle);
      FState->Handles.clear();
    }
    // Takes this thread out of the domain that is about to go. The lock is released by then, so it
    // is not held while the runtime unloads.
    TDomainScope scope(gRoot);
    mono_domain_set(gRoot, false);
    return TryUnloadUnsafe(FState->Domain);
  }

  MonoDomain* Domain() const { return FState->Domain; }

 private:
  TDomainStatePtr FState;
  String FBase;
  std::vector<String> FPrivatePaths;
};

// ---- the runtime --------------------------------------------------------------------------------------------

// Environment.Exit would end the build's process from inside an action (and under the embedding
// it waits for every thread, the caller's too): managed code gets an exception instead.
void RefuseExit(int32_t) {
  // The call does not return: the exception unwinds into the managed code that called Exit, which
  // may catch it.
  mono_raise_exception(mono_get_exception_invalid_operation("a .NET action cannot end the build process"));
}

// Sets an environment variable while the runtime starts, which reads it then; it is put back at
// once, so that no program the build starts inherits it.
class TStartSetting {
 public:
  TStartSetting(const char* name, std::string value) : FName(name) {
    const char* before = std::getenv(name);
    // Unset and set to empty are different states, so the destructor needs this flag to choose
    // between restoring and removing.
    FHad = before != nullptr;
    // Copied into a string before the variable is overwritten, as the pointer from getenv may not
    // survive setenv.
    if (FHad) FBefore = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~TStartSetting() {
    if (FHad)
      ::setenv(FName, FBefore.c_str(), 1);
    else
      ::unsetenv(FName);
  }
  // A copy would restore the variable a second time, possibly after someone else has changed it.
  TStartSetting(const TStartSetting&) = delete;
  TStartSetting& operator=(const TStartSetting&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* FName;
  bool FHad = false;
  std::string FBefore;
};

// The settings are local objects, so they are undone as the function returns, after
// mono_jit_init_version has read them.
MonoDomain* InitRuntime(size_t heapLimit) {
  // The collector's heap budget. Without one a managed loop that allocates takes the machine's memory.
  const char* gcBefore = std::getenv("MONO_GC_PARAMS");
  // Options already in the environment stay in front: "nursery-size=4m" and a limit of 536870912
  // bytes give "nursery-size=4m,max-heap-size=512m". The shift by 20 drops any part of a megabyte.
  std::string params = gcBefore && *gcBefore ? std::string(gcBefore) + "," : std::string();
  if (heapLimit) params += "max-heap-size=" + std::to_string(heapLimit >> 20) + "m";
  std::optional<TStartSetting> gc;
  if (!params.empty()) gc.emplace("MONO_GC_PARAMS", params);
  // Threads are stopped for a collection by signals: the build's threads that called into the
  // runtime wait in native code between calls, where they never reach a point that stops itself.
  std::optional<TStartSetting> suspend;
  // A value already present in the environment takes precedence over this one.
  if (!std::getenv("MONO_THREADS_SUSPEND")) suspend.emplace("MONO_THREADS_SUSPEND", "preemptive");
  return mono_jit_init_version("Quillon8", "v4.0.30319");
}

class TMonoRuntime final : public IManagedRuntime {
 public:
  // The version check is a prefix test and runs even when the runtime is up: "v4.0.30319" passes,
  // "v2.0.50727" is refused with an error text.
  bool Start(const String& clrVersion, size_t heapLimit, String& error) override {
    // Mono implements the one runtime of the 4.x frameworks.
    if (clrVersion.rfind(u"v4", 0) != 0) {
      error = u"The runtime " + clrVersion + u" is not available: Mono runs v4.0.30319.";
      return false;
    }
    std::lock_guard<std::mutex> guard(FLock);
    // The runtime starts once per process. A later call succeeds at once, and its heapLimit has no
    // effect.
    if (gRoot) return true;
    mono_config_parse(nullptr);
    gRoot = InitRuntime(heapLimit);
    if (!gRoot) {
      error = u"Mono did not start.";
      return false;
    }
    // The initialisation has attached this thread already; recording it keeps TDomainScope from
    // attaching it again.
    tAttachment.Thread = mono_thread_current();
    // Before any managed code runs: an internal call is bound when its method is first compiled.
    mono_add_internal_call("System.Environment::Exit", reinterpret_cast<const void*>(&RefuseExit));
    bridge::RegisterInternalCalls();
    return true;
  }

  // A view of the root domain for each caller, with its own private paths.
  IAppDomainPtr GetDefaultDomain() override {
    // Needs a successful Start, since gRoot is null before it.
    auto domain = std::make_shared<TMonoDomain>(gRoot, TPathUtilsAppBase());
    String error;
    if (!domain->OpenInterop(error)) throw Exception(error);
    return domain;
  }

  IAppDomainPtr CreateDomain(const String& friendlyName, const TAppDomainSetup& setup) override {
    // A modifiable copy, because the runtime's function takes a non-const char pointer.
    std::string name = ToUtf8(friendlyName);
    MonoDomain* made;
    {
      TDomainScope scope(gRoot);
      // Created from the root domain. The scope closes before OpenInterop opens its own for the
      // new domain.
      made = mono_domain_create_appdomain(name.data(), nullptr);
    }
    if (!made) return nullptr;
    auto domain = std::make_shared<TMonoDomain>(made, setup.ApplicationBase);
    String error;
    if (!domain->OpenInterop(error)) throw Exception(error);
    return domain;
  }

  bool UnloadDomain(const IAppDomainPtr& domain) override {
    auto mono = std::dynamic_pointer_cast<TMonoDomain>(domain);
    // The root domain lives as long as the runtime, so views from GetDefaultDomain are turned
    // down, as are domains of another class.
    if (!mono || mono->Domain() == gRoot) return false;
    return mono->Unload();
  }

  // Attaches the thread if needed and returns the pointer that AbortThread expects, so that
  // another thread can later stop this one.
  void* CurrentThread() override {
    if (!tAttachment.Thread) tAttachment.Thread = mono_thread_attach(gRoot);
    return tAttachment.Thread;
  }

  void AbortThread(void* thread) override { mono_thread_stop(static_cast<MonoThread*>(thread)); }

 private:
  static String TPathUtilsAppBase() {
    // The default domain looks beside the program's libraries, as a new domain's setup does.
    String base = FromUtf8(LibraryFileOf(reinterpret_cast<const void*>(&GetPackagesFolder)));
    const size_t slash = base.find_last_of(u'/');
    // Keeps the slash: "/opt/app/libcore.so" gives "/opt/app/". A name without a slash gives an
    // empty base.
    return slash == String::npos ? String() : base.substr(0, slash + 1);
  }

  // Serialises Start, so two threads cannot both find gRoot null and initialise Mono twice.
  std::mutex FLock;
};

}  // namespace

TDomainScope::TDomainScope(MonoDomain* domain) {
  // Attached in the root domain, so that the thread's own object outlives an unloaded domain.
  if (!tAttachment.Thread) tAttachment.Thread = mono_thread_attach(gRoot ? gRoot : domain);
  // The current domain is a per-thread setting, so other threads are not affected.
  mono_domain_set(domain, false);
}

// Goes back to the root domain, not to the one that was current before. After an inner scope
// closes, the rest of an outer scope therefore runs in the root domain.
TDomainScope::~TDomainScope() {
  if (gRoot) mono_domain_set(gRoot, false);
}

// Runs managed getters and ToString, so the exception's domain should be current. It calls itself
// for InnerException, so for A holding B holding C, C is converted first and its text ends up in
// both B's and A's message.
ECLRException ExceptionFromManaged(MonoObject* exception) {
  String stack = PropertyText(exception, "StackTrace");
  String text = TextForm(exception);
  if (text.empty()) {
    // An exception whose own ToString fails still says what it is.
    MonoClass* klass = mono_object_get_class(exception);
    text = FromUtf8(mono_class_get_namespace(klass)) + u"." + FromUtf8(mono_class_get_name(klass)) + u": " +
           PropertyText(exception, "Message");
  }
  // From here the two differ: text stays this exception's own description, while message also
  // collects those of the inner ones.
  String message = text;
  std::shared_ptr<ECLRException> inner;
  if (MonoObject* innerObject = PropertyValue(exception, "InnerException")) {
    inner = std::make_shared<ECLRException>(ExceptionFromManaged(innerObject));
    message += u"\n" + inner->ToString();
    stack += u"\n" + inner->StackTrace();
  }
  return ECLRException(message, PropertyText(exception, "Source"), stack, text, inner);
}

}  // namespace ql::clr

// The library's entry point. The one runtime object is built on the first call and owned by this
// function, so callers must not delete it; Mono itself does not run until Start.
QL_MODULE_ENTRY ql::IManagedRuntime* QLManagedRuntime() {
  static ql::clr::TMonoRuntime runtime;
  return &runtime;
}
