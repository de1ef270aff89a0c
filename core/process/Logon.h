// Starting a child as another user: whether this process may give a child other ids, the user's
// password checked through PAM, and the uid, gid and groups the child takes between its fork and
// its exec.
// Thread-safety: every routine may be called from any thread; PAM runs a conversation per call.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/Text.h"

namespace ql {

// Who a child runs as.
struct TUserIdentity {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Groups;  // every group of the user, the primary one among them
  std::string Name;
  std::string Home;
  std::string Shell;
};

// Empty when this process may give a child another user's ids (root, or CAP_SETUID and
// CAP_SETGID in effect); else what it lacks, in words for the user.
String MissingUserChangePrivilege();

// The PAM service the password is checked under. A system without a file of that name under
// /etc/pam.d checks it under the service "other". QL_PAM_CONFDIR names another folder of service
// files (a private stack, as the tests use).
inline constexpr const char* kPamService = "quillon8";

// Looks the user up and checks the password through PAM (authentication, then the account's own
// checks). Empty on success, with `identity` filled; else the reason. The password is handed only
// to PAM's conversation and is never logged or kept.
String CheckUserLogon(const std::string& name, const std::string& password, TUserIdentity& identity);

}  // namespace ql
