// The root, variable and namespace descriptors.
#include "core/variables/expressions/RootDescriptors.h"

#include <mutex>

#include "base/Exception.h"
#include "core/variables/expressions/ValueDescriptors.h"

namespace ql {
namespace {

// Supplies the objects an expression can reach: a root filled by registered providers, and
// descriptors that wrap variables and namespaces. Registration publishes a new provider list, and
// each root request works on the list that was current when it began. A caller can build the whole
// root, or ask about a single name through the probes and lookups and build the root only when the
// answer is unknown. A variable descriptor reads its value on construction and then forwards
// member and value requests to a descriptor chosen by the variable's type.
struct TProviderEntry {
  int Id;
  TRootMemberProvider Provider;
  TRootMemberProbe Probe;
  TRootMemberLookup Lookup;
};
using TProviderList = std::vector<TProviderEntry>;

// Readers take the current list and walk it unlocked; writers publish a changed copy.
std::mutex GProvidersLock;
// Read and advanced only inside a ChangeProviders callback, so GProvidersLock guards it.
int GNextProviderId = 1;
std::shared_ptr<const TProviderList> GProviders = std::make_shared<TProviderList>();

// The returned pointer keeps its list alive while the caller walks it, even if a writer replaces
// GProviders meanwhile.
std::shared_ptr<const TProviderList> CurrentProviders() {
  std::lock_guard<std::mutex> lock(GProvidersLock);
  return GProviders;
}

// The copy is made under the same lock as the publication, so two writers cannot lose each other's
// change. The callback runs with the non-recursive lock held and must not call CurrentProviders or
// ChangeProviders. If it throws, the published list stays unchanged.
template <class F>
void ChangeProviders(F&& change) {
  std::lock_guard<std::mutex> lock(GProvidersLock);
  auto list = std::make_shared<TProviderList>(*GProviders);
  change(*list);
  GProviders = std::move(list);
}

// Joins two trees by name. If target already has a dynamic "A" holding x, and the incoming "A"
// holds y, y is added beside x; if there is no "A", the incoming descriptor is registered whole.
void Merge(IDynamicDescriptor& target, const IHierarchicalDescriptorPtr& incoming) {
  const String name = incoming->GetName();
  IDescriptorPtr existing;
  if (!target.TryGetMember(name, existing)) {
    target.RegisterMember(name, incoming);
    return;
  }
  auto dynamic = std::dynamic_pointer_cast<IDynamicDescriptor>(existing);
  // Thrown from a nested level, this leaves the members merged before it in place.
  if (!dynamic) throw EInvalidCast(u"Invalid class typecast");
  for (const String& memberName : incoming->GetMemberNames()) {
    IDescriptorPtr member;
    if (!incoming->TryGetMember(memberName, member)) continue;
    // A hierarchical member recurses, so it is merged under its own GetName rather than under
    // memberName.
    if (auto h = std::dynamic_pointer_cast<IHierarchicalDescriptor>(member))
      Merge(*dynamic, h);
    else
      dynamic->RegisterMember(memberName, member);
  }
}

}  // namespace

void TRootDescriptor::AddInHierarchy(const IHierarchicalDescriptorPtr& hierarchicalDesc) {
  if (hierarchicalDesc) Merge(*this, hierarchicalDesc);
}

IRootDescriptorPtr TRootDescriptorFactory::For_Runtime(const ISerializablePtr& project) {
  auto root = std::make_shared<TRootDescriptor>();
  if (!project) return root;
  // Providers are called without the lock held, so one that registers another provider does not
  // deadlock; the newcomer takes part only in later roots.
  const auto providers = CurrentProviders();
  for (const auto& entry : *providers) entry.Provider(project, *root);
  return root;
}

bool TRootDescriptorFactory::MayHaveRootMember(const ISerializablePtr& project, StringView name) {
  if (!project) return false;
  const auto providers = CurrentProviders();
  for (const auto& entry : *providers)
    if (!entry.Probe || entry.Probe(project, name)) return true;
  return false;
}

// Looks for exactly one provider that may own the name. With three providers whose probes answer
// no, yes, no, the second one's lookup decides; if the third had no probe, the result would be
// Unknown and no lookup would run.
TRootLookupResult TRootDescriptorFactory::FindRootMember(const ISerializablePtr& project, StringView name,
                                                         IDescriptorPtr& member) {
  member.reset();
  if (!project) return TRootLookupResult::Absent;
  const auto providers = CurrentProviders();
  const TProviderEntry* candidate = nullptr;
  for (const auto& entry : *providers) {
    if (entry.Probe && !entry.Probe(project, name)) continue;
    if (candidate) return TRootLookupResult::Unknown;  // a later provider may replace the member
    candidate = &entry;
  }
  if (!candidate) return TRootLookupResult::Absent;
  if (!candidate->Lookup) return TRootLookupResult::Unknown;
  // A probe may say yes wrongly, so a failed lookup here still means Absent.
  return candidate->Lookup(project, name, member) ? TRootLookupResult::Found : TRootLookupResult::Absent;
}

int TRootDescriptorFactory::RegisterRootMemberProvider(TRootMemberProvider provider, TRootMemberProbe probe,
                                                       TRootMemberLookup lookup) {
  int id = 0;
  ChangeProviders([&](TProviderList& list) {
    // The callback runs before ChangeProviders returns, so id is set by the time it is handed
    // back.
    id = GNextProviderId++;
    list.push_back({id, std::move(provider), std::move(probe), std::move(lookup)});
  });
  return id;
}

// An unknown id removes nothing. A root being built from an earlier list can still call the
// provider after this returns, so whatever the provider uses must outlive such calls.
void TRootDescriptorFactory::UnregisterRootMemberProvider(int id) {
  ChangeProviders([id](TProviderList& list) { std::erase_if(list, [id](const auto& e) { return e.Id == id; }); });
}

// The id counter is not restarted, so an id issued before the clear never matches a provider
// registered later.
void TRootDescriptorFactory::ClearRootMemberProviders() {
  ChangeProviders([](TProviderList& list) { list.clear(); });
}

TVariableDescriptor::TVariableDescriptor(IVariablePtr variable, const IVariableAntiRecursionPtr& antiRecursion,
                                         bool maskValue)
    : FVariable(std::move(variable)) {
  // Without a variable there is no actual descriptor, and the accessors below return empty
  // results.
  if (!FVariable) return;
  switch (FVariable->GetVariableType()) {
    case btVariant:
      // A variant that cannot be converted to a string becomes empty text instead of being read.
      FActualDescriptor = std::make_shared<TTextDescriptor>(
          FVariable->CanConvertToString() ? FVariable->GetAsString(antiRecursion, true) : String());
      break;
    case btString:
      FActualDescriptor = std::make_shared<TTextDescriptor>(FVariable->GetAsString(antiRecursion, true));
      break;
    case btInteger:
    case btDouble:
      FActualDescriptor = std::make_shared<TNumericDescriptor>(FVariable->GetAsVariant(antiRecursion, true).AsDouble());
      break;
    case btDateTime:
      FActualDescriptor =
          std::make_shared<TDateTimeDescriptor>(FVariable->GetAsVariant(antiRecursion, true).AsDouble());
      break;
    case btBoolean:
      FActualDescriptor =
          std::make_shared<TBooleanDescriptor>(FVariable->GetAsVariant(antiRecursion, true).AsBoolean());
      break;
    case btPassword:
      // When masked, the password is not read at all, so the text has the same four characters
      // whatever its length.
      FActualDescriptor =
          std::make_shared<TTextDescriptor>(maskValue ? String(u"****") : FVariable->GetAsString(antiRecursion, true));
      break;
  }
}

// Named after the variable's type, not the descriptor holding the value: a password reports
// "password" although it is held as text.
String TVariableDescriptor::GetReturnTypeName() const {
  if (!FVariable) return String();
  switch (FVariable->GetVariableType()) {
    case btVariant: return u"variant";
    case btString: return u"string";
    case btInteger: return u"integer";
    case btDouble: return u"float";
    case btDateTime: return u"datetime";
    case btBoolean: return u"boolean";
    case btPassword: return u"password";
  }
  return String();
}

String TVariableDescriptor::GetDescription() const { return FVariable ? FVariable->GetComment() : String(); }

std::vector<String> TVariableDescriptor::GetMemberNames() const {
  return FActualDescriptor ? FActualDescriptor->GetMemberNames() : std::vector<String>();
}

// Members belong to the value's descriptor, so a name after a variable is looked up on its value.
bool TVariableDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  return FActualDescriptor && FActualDescriptor->TryGetMember(name, descriptor);
}

TTypedValue TVariableDescriptor::GetValue() const {
  return FActualDescriptor ? FActualDescriptor->GetValue() : TTypedValue();
}

std::vector<String> TVariableNamespaceDescriptor::GetMemberNames() const {
  std::vector<String> names;
  if (!FVariableNamespace) return names;
  for (const auto& v : FVariableNamespace->Variables()) names.push_back(v->GetName());
  return names;
}

bool TVariableNamespaceDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  IVariablePtr variable = FVariableNamespace ? FVariableNamespace->GetVariable(name) : nullptr;
  if (!variable) return false;
  // A new descriptor is made on every call, so each lookup reads the variable's value again, and
  // any error from that read surfaces here.
  descriptor = std::make_shared<TVariableDescriptor>(variable, FAntiRecursion, FMaskPasswords);
  return true;
}

TTypedValue TVariableNamespaceDescriptor::GetValue() const { throw Exception(u"Namespace does not have a value."); }

// The result tells whether the descriptor is a namespace descriptor; nameSpace can still be null
// on true if that descriptor holds none.
bool TVariableNamespaceDescriptor::TryGetValue(const IDescriptorPtr& descriptor, IVariableNameSpacePtr& nameSpace) {
  auto ns = std::dynamic_pointer_cast<IVariableNameSpaceDescriptor>(descriptor);
  nameSpace = ns ? ns->VariableNamespace() : nullptr;
  return ns != nullptr;
}

}  // namespace ql
