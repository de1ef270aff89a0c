// The privilege check, the user look-up and the PAM password check of a start as another user.
#include "core/process/Logon.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/LazyLibrary.h"

namespace ql {

namespace {

// libpam is opened at the first start as another user: most runs never need it.
#define QL_PAM_FUNCTIONS(X) \
  X(pam_start) X(pam_start_confdir) X(pam_authenticate) X(pam_acct_mgmt) X(pam_end) X(pam_strerror)
QL_LAZY_API(TPamApi, QL_PAM_FUNCTIONS)

// Answers PAM's prompts: the password for a prompt that hides what is typed, nothing for one that
// asks for anything else (the user name was given at the start), and PAM's notes are let pass.
int Conversation(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  // data is the address of secret in CheckUserLogon, handed over through pam_conv.
  const auto* password = static_cast<const std::string*>(data);
  // PAM releases the replies with free, so they have to come from calloc and strdup. The zeroing
  // leaves resp null for the notes that the loop skips.
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const int style = messages[i]->msg_style;
    if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) continue;
    if (style == PAM_PROMPT_ECHO_OFF) replies[i].resp = strdup(password->c_str());
    // Null here means that strdup failed or that the prompt was not a hidden one. Only the replies
    // before i can hold a password; they are wiped and freed, and the caller's pointer stays unset
    // because PAM takes the replies over on success alone.
    if (!replies[i].resp) {
      for (int j = 0; j < i; ++j)
        if (replies[j].resp) {
          explicit_bzero(replies[j].resp, strlen(replies[j].resp));
          free(replies[j].resp);
        }
      free(replies);
      return style == PAM_PROMPT_ECHO_OFF ? PAM_BUF_ERR : PAM_CONV_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

String LookUpUser(const std::string& name, TUserIdentity& identity) {
  // ERANGE means that the buffer is too small: it doubles from 16384 bytes at most six times, up
  // to 1048576, after which ERANGE is reported like another error.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (rc != 0) return u"the user " + FromUtf8(name) + u" could not be looked up: " + FromUtf8(strerror(rc));
  // getpwnam_r can return 0 for an unknown name as well; the null result is what tells.
  if (!found) return u"there is no user " + FromUtf8(name) + u" on this system";
  identity.Uid = entry.pw_uid;
  identity.Gid = entry.pw_gid;
  identity.Name = entry.pw_name;
  identity.Home = entry.pw_dir ? entry.pw_dir : "";
  identity.Shell = entry.pw_shell ? entry.pw_shell : "";
  int count = 32;
  std::vector<gid_t> groups;
  for (int tries = 0; tries < 8; ++tries) {
    groups.resize(static_cast<size_t>(count));
    const int wanted = count;
    // A list that is too short gives -1 and puts the needed number into count. With 40 groups the
    // first try with 32 fails, the second has room for 40, and the resize trims the list to what
    // was filled.
    if (getgrouplist(identity.Name.c_str(), identity.Gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<size_t>(count));
      identity.Groups = std::move(groups);
      return String();
    }
    // Where count was not raised, doubling still makes the next try larger.
    if (count <= wanted) count = wanted * 2;
  }
  return u"the groups of the user " + FromUtf8(name) + u" could not be looked up";
}

}  // namespace

String MissingUserChangePrivilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return u"the capabilities of this process could not be read: " + FromUtf8(strerror(errno));
  // Version 3 spreads the capabilities over 32-bit words: CAP_SETUID is 7, so it is bit 7 of word
  // 0. The kernel tests the effective set, so a capability that is only permitted counts as
  // lacking.
  const auto has = [&data](int cap) { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; };
  String missing;
  if (!has(CAP_SETUID)) missing = u"CAP_SETUID";
  if (!has(CAP_SETGID)) missing += missing.empty() ? u"CAP_SETGID" : u" and CAP_SETGID";
  if (missing.empty()) return String();
  return u"starting a program as another user needs root or the capabilities CAP_SETUID and CAP_SETGID, and this "
         u"process lacks " +
         missing;
}

String CheckUserLogon(const std::string& name, const std::string& password, TUserIdentity& identity) {
  if (name.empty()) return u"no user name was given";
  static const TLazyApi<TPamApi> pam = LoadLazyApi<TPamApi>("libpam.so.0");
  if (!pam.Problem.empty()) return u"PAM is not available: " + pam.Problem;
  // identity is filled before the password is checked, so the caller may use it only when the
  // returned text is empty.
  if (String problem = LookUpUser(name, identity); !problem.empty()) return problem;
  std::string secret = password;  // the conversation's copy, wiped when done
  const pam_conv conversation{&Conversation, &secret};
  pam_handle_t* handle = nullptr;
  const char* confdir = getenv("QL_PAM_CONFDIR");
  int rc = confdir && *confdir ? pam.Api.pam_start_confdir(kPamService, name.c_str(), &conversation, confdir, &handle)
                               : pam.Api.pam_start(kPamService, name.c_str(), &conversation, &handle);
  String result;
  if (rc != PAM_SUCCESS) {
    result = u"PAM could not start";
    if (handle) result += u": " + FromUtf8(pam.Api.pam_strerror(handle, rc));
  } else {
    rc = pam.Api.pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // A right password is not enough: the account step can still refuse, for example for an
    // expired account.
    if (rc == PAM_SUCCESS) rc = pam.Api.pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (rc != PAM_SUCCESS)
      result = u"the logon of " + FromUtf8(name) + u" was refused: " + FromUtf8(pam.Api.pam_strerror(handle, rc));
  }
  // The error text above needs the open handle, so it is built before this call. A failed start
  // may leave no handle to end.
  if (handle) pam.Api.pam_end(handle, rc);
  explicit_bzero(secret.data(), secret.size());
  return result;
}

}  // namespace ql
