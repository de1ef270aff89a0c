// Tables of the authentication error codes behind the credential-UI tests.
#include "core/foundation/CredApi.h"

#include <initializer_list>

namespace ql {

namespace {

struct CodePair {
  uint32_t win32;  // 0 when there is none
  uint32_t nt;     // 0 when there is none
};

// True when status is one of the Win32 codes or NT statuses, plain or as HRESULT.
bool Matches(uint32_t status, std::initializer_list<CodePair> codes) {
  for (const CodePair& c : codes) {
    if (c.win32 != 0 && (status == c.win32 || status == HRESULT_FROM_WIN32(c.win32))) return true;
    if (c.nt != 0 && (status == c.nt || status == HRESULT_FROM_NT(c.nt))) return true;
  }
  return false;
}

constexpr uint32_t SEC_E_LOGON_DENIED = 0x8009030Cu;
constexpr uint32_t SEC_E_NO_CREDENTIALS = 0x8009030Eu;

}  // namespace

bool CREDUIP_IS_USER_PASSWORD_ERROR(uint32_t status) {
  return Matches(status, {{1326, 0xC000006Du},    // logon failure
                          {5, 0xC0000022u},       // access denied
                          {86, 0xC000006Au}}) ||  // wrong password
         status == SEC_E_NO_CREDENTIALS ||
         status == SEC_E_LOGON_DENIED;
}

bool CREDUIP_IS_DOWNGRADE_ERROR(uint32_t status) { return Matches(status, {{1265, 0xC0000388u}}); }

bool CREDUIP_IS_EXPIRED_ERROR(uint32_t status) {
  return Matches(status, {{1330, 0xC0000071u},  // password expired
                          {1907, 0xC0000224u},  // password must change
                          {2242, 0}});          // network password expired
}

bool CREDUI_IS_AUTHENTICATION_ERROR(uint32_t status) {
  return CREDUIP_IS_USER_PASSWORD_ERROR(status) || CREDUIP_IS_DOWNGRADE_ERROR(status) ||
         CREDUIP_IS_EXPIRED_ERROR(status);
}

bool CREDUI_NO_PROMPT_AUTHENTICATION_ERROR(uint32_t status) {
  return Matches(status, {{1935, 0xC0000413u},    // authentication firewall
                          {1331, 0xC0000072u},    // account disabled
                          {1327, 0xC000006Eu},    // account restriction
                          {1909, 0xC0000234u},    // account locked out
                          {1793, 0xC0000193u},    // account expired
                          {1385, 0xC000015Bu}});  // logon type not granted
}

}  // namespace ql
