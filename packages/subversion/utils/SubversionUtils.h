// Repository URLs: a model of protocol, host, port and path that gives the URL and the connection
// string the pages and actions store, and the percent-encoding of paths.
#pragma once

#include <memory>

#include "base/Text.h"
#include "packages/subversion/SubversionConst.h"

namespace ql::svnpack {

class IQLSubversionURL {
 public:
  virtual ~IQLSubversionURL() = default;
  virtual String GetURL() const = 0;
  virtual String GetConnectionString() const = 0;
  virtual void SetURL(const String& value) = 0;
  virtual String GetAccessProtocol() const = 0;
  virtual void SetAccessProtocol(const String& value) = 0;
  virtual String GetHost() const = 0;
  virtual void SetHost(const String& value) = 0;
  virtual unsigned GetPort() const = 0;
  virtual void SetPort(unsigned value) = 0;
  virtual String GetPath() const = 0;
  virtual void SetPath(const String& value) = 0;
  virtual bool IsValid() const = 0;
};
using IQLSubversionURLPtr = std::shared_ptr<IQLSubversionURL>;

// Thread-safety: a plain value.
class TSubversionURL final : public IQLSubversionURL {
 public:
  String GetURL() const override;
  String GetConnectionString() const override;
  void SetURL(const String& value) override;
  String GetAccessProtocol() const override { return FAccessProtocol; }
  void SetAccessProtocol(const String& value) override;
  String GetHost() const override { return FHost; }
  void SetHost(const String& value) override;
  unsigned GetPort() const override { return FPort; }
  void SetPort(unsigned value) override { FPort = value; }
  String GetPath() const override { return FPath; }
  void SetPath(const String& value) override { FPath = value; }
  bool IsValid() const override;

 private:
  bool IsDefaultPort() const;
  String Build(const String& path) const;

  String FAccessProtocol;  // trimmed, lower case
  String FHost;            // trimmed
  unsigned FPort = 0;      // 0: the protocol's default
  String FPath;
};

IQLSubversionURLPtr CreateQLSubversionURL();

// The connection string of the parts the repository settings keep.
void QLSVNBuildConnectionString(TSVNAccessMethod accessMethod, bool useSSHTunnel, const String& customTunnel,
                                String& result, const String& path, unsigned port, const String& host);
// Whether the text holds a variable reference ("%name%").
bool QLStringContainsVariable(const String& text);
// Whether the text is a revision as the client's --revision takes it: a number (after any "r"s),
// HEAD, BASE, COMMITTED or PREV in any case, a date in braces, or a range of two of them joined by
// ":". Nothing else may reach the switch.
bool QLIsSvnRevision(StringView text);
// Every character outside the URL-safe set becomes "%%" and two hex digits per UTF-8 byte (the
// doubled sign survives variable expansion as one); with slashes, "\" becomes "/".
String HTTPEncode(const String& text, bool slashes);
// "%%" and two hex digits back to bytes, read as UTF-8; a run of bytes that is no UTF-8 (the
// older encoding of one character per code) gives one character per code.
String HTTPDecode(const String& text);

}  // namespace ql::svnpack
