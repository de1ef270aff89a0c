// The computer list, read from the Avahi daemon through its client library.
#include "core/builtinactions/ListComputers.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/rtl/LazyLibrary.h"

namespace ql {

namespace {

// The client library is opened at the first refresh: most runs never list computers.
#define QL_AVAHI_FUNCTIONS(X)                                                                         \
  X(avahi_simple_poll_new)                                                                            \
  X(avahi_simple_poll_get) X(avahi_simple_poll_iterate) X(avahi_simple_poll_free) X(avahi_client_new) \
      X(avahi_client_free) X(avahi_service_browser_new) X(avahi_service_browser_free)
QL_LAZY_API(TAvahiApi, QL_AVAHI_FUNCTIONS)

// What a computer announces: a workstation, or files shared with the protocols the hosts here speak.
const char* const kServiceTypes[] = {"_workstation._tcp", "_smb._tcp", "_afpovertcp._tcp", "_nfs._tcp"};

struct TBrowse {
  std::vector<std::string> Names;
  int Pending = 0;  // browsers that have not yet said they have told all they know
};

void OnBrowse(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name, const char*,
              const char*, AvahiLookupResultFlags, void* data) {
  auto* browse = static_cast<TBrowse*>(data);
  if (event == AVAHI_BROWSER_NEW && name && *name) browse->Names.emplace_back(name);
  if (event == AVAHI_BROWSER_ALL_FOR_NOW || event == AVAHI_BROWSER_FAILURE) --browse->Pending;
}

void OnClient(AvahiClient*, AvahiClientState, void*) {}

// A workstation announces itself as "host [its hardware address]": the host is the name.
std::string HostOf(const std::string& serviceName) {
  std::string name = serviceName;
  if (name.size() > 2 && name.back() == ']') {
    const size_t open = name.rfind(" [");
    if (open != std::string::npos) name.erase(open);
  }
  return name;
}

bool LessWithoutCase(const String& a, const String& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](Char x, Char y) {
    return (x >= u'A' && x <= u'Z' ? x + 32 : x) < (y >= u'A' && y <= u'Z' ? y + 32 : y);
  });
}

}  // namespace

String TQLListComputers::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? FNames[static_cast<size_t>(index)] : String();
}

void TQLListComputers::Refresh() {
  FNames.clear();
  static const TLazyApi<TAvahiApi> avahi = LoadLazyApi<TAvahiApi>("libavahi-client.so.3");
  if (!avahi.Problem.empty()) return;
  const TAvahiApi& api = avahi.Api;
  AvahiSimplePoll* poll = api.avahi_simple_poll_new();
  if (!poll) return;
  int error = 0;
  // No daemon (or no system bus) answers no client: the list stays empty.
  if (AvahiClient* client =
          api.avahi_client_new(api.avahi_simple_poll_get(poll), AvahiClientFlags(0), OnClient, nullptr, &error)) {
    TBrowse browse;
    std::vector<AvahiServiceBrowser*> browsers;
    for (const char* type : kServiceTypes) {
      if (AvahiServiceBrowser* browser = api.avahi_service_browser_new(
              client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr, AvahiLookupFlags(0), OnBrowse, &browse)) {
        browsers.push_back(browser);
        ++browse.Pending;
      }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBrowseMs);
    while (browse.Pending > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || api.avahi_simple_poll_iterate(poll, static_cast<int>(left)) != 0) break;
    }
    for (AvahiServiceBrowser* browser : browsers) api.avahi_service_browser_free(browser);
    api.avahi_client_free(client);
    for (const std::string& name : browse.Names) FNames.push_back(FromUtf8(HostOf(name)));
  }
  api.avahi_simple_poll_free(poll);
  std::sort(FNames.begin(), FNames.end(), LessWithoutCase);
  FNames.erase(
      std::unique(FNames.begin(), FNames.end(),
                  [](const String& a, const String& b) { return !LessWithoutCase(a, b) && !LessWithoutCase(b, a); }),
      FNames.end());
}

String TQLListComputers::EmptyListReason() {
  return u"No computer of the local network announces a workstation or file-sharing service, or no service "
         u"discovery daemon (avahi-daemon) runs.";
}

IQLComputerListPtr CreateComputerList() { return std::make_shared<TQLListComputers>(); }

}  // namespace ql
