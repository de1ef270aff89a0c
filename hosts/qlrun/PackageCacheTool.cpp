// qlpackcache: writes the registration cache beside each package library named on its command
// line, so that qlrun can leave a package closed until a project uses one of its types.
//
//   qlpackcache package.so [package.so ...]
//   qlpackcache --core libqlcore.so
//
// Run by the build after a package is linked and by the install step on the installed copy. The
// settings are a temporary folder's of its own: what a package finds on this machine at load (a
// JDK written to the INI, say) is not kept, and the machine's and the user's settings stay as they
// are. One process for all the packages given, each recorded by what it adds.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/appservices/ioc/IoC.h"
#include "core/startup/CoreStartup.h"
#include "hosts/qlrun/HostStart.h"

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "qlpackcache: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: qlpackcache <package.so> [package.so ...] | --core <libqlcore.so>");
  namespace fs = std::filesystem;
  const ql::host::TPrivateSettings settings(u"qlpackcache-");
  if (settings.Folder().empty()) return Fail("cannot make a temporary folder");

  int code = 0;
  const bool core = std::string(argv[1]) == "--core";
  if (core && argc != 3) return Fail("usage: qlpackcache --core <libqlcore.so>");
  // The core's groups each register alone, by what they add to what was there.
  if (core) ql::PrepareCoreRegistrationCache();
  try {
    ql::host::StartCore();
    if (core) {
      std::error_code error;
      const fs::path library = fs::absolute(argv[2], error);
      try {
        ql::WriteCoreRegistrationCache(ql::FromUtf8(library.string()));
      } catch (const std::exception& e) {
        code = Fail(library.string() + ": " + e.what());
      }
      argc = 1;  // no package follows
    }
    for (int i = 1; i < argc; ++i) {
      std::error_code error;
      const fs::path library = fs::absolute(argv[i], error);
      try {
        ql::WritePackageRegistrationCache(ql::FromUtf8(library.string()));
      } catch (const std::exception& e) {
        code = Fail(library.string() + ": " + e.what());
      }
    }
  } catch (const std::exception& e) {
    code = Fail(e.what());
  }
  ql::ShutDownCore();
  ql::TCoreIoC::ReleaseSingletons();
  return code;
}
