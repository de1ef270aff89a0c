// XML helpers: style sheets, over libxslt, which is loaded at its first use.
#include "core/foundation/XML.h"

#include "core/foundation/XML.Internal.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql {

using namespace xml_detail;

namespace {

constexpr int kUnsafeOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_HUGE | XML_PARSE_XINCLUDE;

xsltDocLoaderFunc gDefaultLoader = nullptr;

// Documents that style sheets pull in (imports, includes, document()) are parsed as safely as ours.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  options = (options & ~kUnsafeOptions) | XML_PARSE_NONET;
  return gDefaultLoader(uri, dict, options, ctxt, type);
}

// libxslt loads at the first style sheet rather than at every start: most runs transform nothing.
#define QL_XSLT_FUNCTIONS(X)  \
  X(xsltApplyStylesheetUser)  \
  X(xsltDocDefaultLoader)     \
  X(xsltFreeSecurityPrefs)    \
  X(xsltFreeStylesheet)       \
  X(xsltFreeTransformContext) \
  X(xsltInit)                 \
  X(xsltNewSecurityPrefs)     \
  X(xsltNewTransformContext)  \
  X(xsltParseStylesheetDoc)   \
  X(xsltQuoteOneUserParam)    \
  X(xsltSaveResultToString)   \
  X(xsltSecurityForbid)       \
  X(xsltSetCtxtSecurityPrefs) \
  X(xsltSetGenericErrorFunc)  \
  X(xsltSetLoaderFunc)        \
  X(xsltSetSecurityPrefs)

QL_LAZY_API(TXsltApi, QL_XSLT_FUNCTIONS)

const TLazyApi<TXsltApi>& LoadedXsltApi() {
  static const auto loaded = [] {
    auto result = LoadLazyApi<TXsltApi>(QL_XSLT_SONAME);
    if (!result.Problem.empty()) {
      result.Problem = u"XSLT is not available: " + result.Problem;
      return result;
    }
    result.Api.xsltInit();
    gDefaultLoader = *result.Api.xsltDocDefaultLoader;
    result.Api.xsltSetLoaderFunc(SafeLoader);
    result.Api.xsltSetGenericErrorFunc(nullptr, CollectGenericError);
    return result;
  }();
  return loaded;
}

// Only reached once RequireXslt has passed (or a style sheet exists, which needed it).
const TXsltApi& Xslt() { return LoadedXsltApi().Api; }

void RequireXslt() {
  InitLibraries();
  if (const String& problem = LoadedXsltApi().Problem; !problem.empty()) throw EXMLError(problem);
}

bool FileExists(const String& fileName) {
  TFileStatus st;
  return CurrentFileSystem().Stat(ToUtf8(fileName), st) && st.IsRegular();
}

// Hands the parameters to the transform as literal strings. libxslt keeps the first value of a
// name, so only the last one of each name is passed; names that are no XML names are dropped.
bool QuoteParameters(xsltTransformContextPtr ctxt, const TXSLParameters& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const String& name = parameters[i].first;
    if (name.empty()) continue;
    bool replaced = false;
    for (size_t j = i + 1; j < parameters.size() && !replaced; ++j) replaced = parameters[j].first == name;
    if (replaced) continue;
    const std::string name8 = ToUtf8(name);
    // No style sheet can declare a parameter whose name is no XML name.
    if (xmlValidateQName(BAD_CAST name8.c_str(), 0) != 0) continue;
    const std::string value8 = ToUtf8(parameters[i].second);
    if (Xslt().xsltQuoteOneUserParam(ctxt, BAD_CAST name8.c_str(), BAD_CAST value8.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

TXSLTemplate::~TXSLTemplate() {
  if (style_) Xslt().xsltFreeStylesheet(style_);
}

void TXSLTemplate::SetStylesheet(const TXMLDocument& stylesheet) {
  RequireXslt();
  xmlDocPtr copy = CopyDoc(stylesheet);
  ErrorCapture capture;
  xsltStylesheetPtr style = Xslt().xsltParseStylesheetDoc(copy);  // owns the copy on success
  if (!style) {
    xmlFreeDoc(copy);
    const String text = capture.Text();
    throw EXMLError(text.empty() ? String(u"The document is not a valid style sheet") : text);
  }
  if (style_) Xslt().xsltFreeStylesheet(style_);
  style_ = style;
}

bool TXSLTemplate::TransformToFile(const TXMLDocument& input, const String& outFile, String& message) const {
  return TransformToFile(input, outFile, TXSLParameters(), message);
}

bool TXSLTemplate::TransformToFile(const TXMLDocument& input, const String& outFile, const TXSLParameters& parameters,
                                   String& message) const {
  message.clear();
  if (!style_) {
    message = u"No style sheet has been set";
    return false;
  }
  // The old result goes first: a failed transform leaves no stale output behind.
  const std::string outName = ToUtf8(outFile);
  try {
    CurrentFileSystem().RemoveFile(outName);
  } catch (const Exception&) {
    // Replacing it below reports what is wrong.
  }
  xmlDocPtr in = nullptr;
  xsltTransformContextPtr ctxt = nullptr;
  xsltSecurityPrefsPtr sec = nullptr;
  xmlDocPtr result = nullptr;
  xmlChar* text = nullptr;
  int length = 0;
  bool ok = false;
  {
    ErrorCapture capture;
    in = CopyDoc(input);
    ctxt = Xslt().xsltNewTransformContext(style_, in);
    sec = Xslt().xsltNewSecurityPrefs();
    if (ctxt && sec) {
      ctxt->parserOptions = kParseOptions;
      // The style sheet may read local files (document()), but writes nothing but the output.
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, Xslt().xsltSecurityForbid);
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, Xslt().xsltSecurityForbid);
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, Xslt().xsltSecurityForbid);
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, Xslt().xsltSecurityForbid);
      Xslt().xsltSetCtxtSecurityPrefs(sec, ctxt);
      ok = QuoteParameters(ctxt, parameters);
      if (ok) {
        result = Xslt().xsltApplyStylesheetUser(style_, in, nullptr, nullptr, nullptr, ctxt);
        ok = result && ctxt->state == XSLT_STATE_OK;
      }
      if (ok) ok = Xslt().xsltSaveResultToString(&text, &length, result, style_) == 0;
    }
    message = capture.Text();
  }
  if (ok) {
    try {
      CurrentFileSystem().ReplaceFile(
          outName, std::string_view(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(length)));
    } catch (const Exception& e) {
      ok = false;
      message = e.Message();
    }
  }
  if (text) xmlFree(text);
  if (result) xmlFreeDoc(result);
  if (ctxt) Xslt().xsltFreeTransformContext(ctxt);
  if (sec) Xslt().xsltFreeSecurityPrefs(sec);
  if (in) xmlFreeDoc(in);
  return ok;
}

TXSLTemplatePtr NewXSLTemplate() {
  InitLibraries();
  return std::make_shared<TXSLTemplate>();
}

bool TransformXMLtoHTML(const String& outFile, const String& xslFile, const TXMLDocument* document, String& error) {
  error.clear();
  TXMLDocumentPtr xsl;
  try {
    xsl = NewXMLDocument(true);
  } catch (const std::exception& e) {
    error = u"Error creating stylesheet DOM : " + FromUtf8(e.what());
    return false;
  }
  if (!xsl->Load(xslFile)) {
    const TXMLParseError& pe = xsl->ParseError();
    error = u"Error parsing xslt file - reason: " + pe.Reason + u", source text: " + pe.SrcText + u"\r\nXSLT file: " +
            xslFile;
    return false;
  }
  TXSLTemplatePtr xslt;
  try {
    xslt = NewXSLTemplate();
    xslt->SetStylesheet(*xsl);
  } catch (const std::exception& e) {
    error = u"Error assigning stylesheet : " + FromUtf8(e.what());
    return false;
  }
  if (!document) {
    error = u"Error assigning processor input : no document";
    return false;
  }
  try {
    String message;
    if (!xslt->TransformToFile(*document, outFile, message)) {
      error = message.empty() ? String(u"Error transforming xml") : u"Error transforming xml : " + message;
      return false;
    }
  } catch (const std::exception& e) {
    error = u"Error transforming xml : " + FromUtf8(e.what());
    return false;
  }
  return FileExists(outFile);
}

}  // namespace ql
