// Well-known folders of the system mapped to Linux: configuration, state, runtime and temp folders,
// the folder of the core library, and the folder helpers the platform layer needs to create them.
#pragma once

#include <string>

#include "base/Text.h"

namespace ql::win {

// Shell folder ids the system asks for.
enum ShellFolderId : int {
  CSIDL_PERSONAL = 5,         // the user's documents
  CSIDL_APPDATA = 26,         // the user's application data (the product's user folder)
  CSIDL_COMMON_APPDATA = 35,  // all users' application data (the product's machine folder)
  CSIDL_PROGRAM_FILES_COMMON = 43,
  CSIDL_COMMON_DOCUMENTS = 46,
};

// Result codes of GetShellFolderPath.
constexpr int S_OK = 0;
constexpr int S_FALSE = 1;
constexpr int E_FAIL = static_cast<int>(0x80004005u);
constexpr int E_INVALIDARG = static_cast<int>(0x80070057u);

// Sets `path` (no trailing '/') for a shell folder id and answers S_OK. E_INVALIDARG for an id
// this layer does not map; E_FAIL when the folder cannot be determined (no home folder).
// The folder need not exist. Mapping:
//   CSIDL_APPDATA               $QL_USER_DIR, else $XDG_CONFIG_HOME/Quillon8, else ~/.config/Quillon8
//   CSIDL_COMMON_APPDATA        $QL_MACHINE_DIR, else /etc/xdg/Quillon8
//   CSIDL_PERSONAL              $XDG_DOCUMENTS_DIR, else ~/Documents
//   CSIDL_PROGRAM_FILES_COMMON  the share folder beside the core library's folder (<prefix>/share)
//   CSIDL_COMMON_DOCUMENTS      /srv
// Reads the environment on every call; safe from any thread while nobody changes it.
int GetShellFolderPath(int csidl, String& path);

// $TMPDIR (when set and not empty), else /tmp; with a trailing '/'.
String GetTempPath();
// Stand-ins for the Windows system and Windows folders: /usr/bin and /usr.
String GetSystemDirectory();
String GetWindowsDirectory();
// Folder of libqlcore.so (found through the loader), no trailing '/'.
String GetModuleFolder();
// Folder of the running executable (/proc/self/exe), no trailing '/'.
String GetExecutableFolder();
// The user's home: $HOME, else the password database; empty when neither gives one.
String GetHomeFolder();

// Per-user state folder for crash reports: $XDG_STATE_HOME/Quillon8, else ~/.local/state/Quillon8.
// Empty when there is no home folder.
String GetUserStateFolder();

// A per-user folder only its owner can use (mode 0700, owned by the caller, not a link):
// $XDG_RUNTIME_DIR/Quillon8, else <temp>/Quillon8-<uid>. Created when missing. Empty when no such
// folder can be had.
String GetUserRuntimeFolder();
// The same folder, but the first choice only: raises EOSError naming what is wrong when it
// cannot be created or is not private.
std::string EnsureUserRuntimeFolder();

// Creates `dir` and its missing parents with `mode` (umask applies). True when it exists as a
// folder afterwards.
bool ForceDirectories(const std::string& dir, unsigned mode = 0777);

}  // namespace ql::win
