// libxml2 is loaded at its first use rather than at every start: it brings ICU and liblzma with
// it, more loader work than the rest of start-up, and most runs read and write no XML. A file that
// calls libxml2 includes this header after the library's own headers (or XML.Internal.h, which
// does): the library's names used below then call through the table, loaded on the first call.
// A libxml2 header included after this one would see its own declarations rewritten: every header
// the core uses is included here first.
#pragma once

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlstring.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "platform/rtl/LazyLibrary.h"

#define QL_XML_FUNCTIONS(X)    \
  X(__xmlGenericError)         \
  X(__xmlGenericErrorContext)  \
  X(xmlBufferContent)          \
  X(xmlBufferCreate)           \
  X(xmlBufferFree)             \
  X(xmlBufferLength)           \
  X(xmlCopyDoc)                \
  X(xmlCreateMemoryParserCtxt) \
  X(xmlCtxtUseOptions)         \
  X(xmlDocCopyNode)            \
  X(xmlDocGetRootElement)      \
  X(xmlFree)                   \
  X(xmlFreeDoc)                \
  X(xmlFreeNode)               \
  X(xmlFreeNodeList)           \
  X(xmlFreeParserCtxt)         \
  X(xmlGetLineNo)              \
  X(xmlInitParser)             \
  X(xmlIsBlankNode)            \
  X(xmlNewCDataBlock)          \
  X(xmlNewDoc)                 \
  X(xmlNewDocComment)          \
  X(xmlNewDocNode)             \
  X(xmlNewDocTextLen)          \
  X(xmlNodeGetContent)         \
  X(xmlNodeGetSpacePreserve)   \
  X(xmlNodeSetContent)         \
  X(xmlNodeSetContentLen)      \
  X(xmlParseDocument)          \
  X(xmlRegisterInputCallbacks) \
  X(xmlSaveClose)              \
  X(xmlSaveDoc)                \
  X(xmlSaveSetEscape)          \
  X(xmlSaveToBuffer)           \
  X(xmlSaveTree)               \
  X(xmlSetGenericErrorFunc)    \
  X(xmlSetProp)                \
  X(xmlStopParser)             \
  X(xmlStrdup)                 \
  X(xmlSwitchEncoding)         \
  X(xmlURIUnescapeString)      \
  X(xmlUnlinkNode)             \
  X(xmlValidateNCName)         \
  X(xmlValidateName)           \
  X(xmlValidateQName)          \
  X(xmlXPathEvalExpression)    \
  X(xmlXPathFreeContext)       \
  X(xmlXPathFreeObject)        \
  X(xmlXPathNewContext)        \
  X(xmlXPathRegisterNs)

namespace ql {

QL_LAZY_API(TXmlApi, QL_XML_FUNCTIONS)

// The table, the library loaded on the first call; raises Exception when it cannot be loaded.
const TXmlApi& XmlApi();

}  // namespace ql

#define QL_XML_LAZY_NAME(name) ::ql::XmlApi().name
#define __xmlGenericError QL_XML_LAZY_NAME(__xmlGenericError)
#define __xmlGenericErrorContext QL_XML_LAZY_NAME(__xmlGenericErrorContext)
#define xmlBufferContent QL_XML_LAZY_NAME(xmlBufferContent)
#define xmlBufferCreate QL_XML_LAZY_NAME(xmlBufferCreate)
#define xmlBufferFree QL_XML_LAZY_NAME(xmlBufferFree)
#define xmlBufferLength QL_XML_LAZY_NAME(xmlBufferLength)
#define xmlCopyDoc QL_XML_LAZY_NAME(xmlCopyDoc)
#define xmlCreateMemoryParserCtxt QL_XML_LAZY_NAME(xmlCreateMemoryParserCtxt)
#define xmlCtxtUseOptions QL_XML_LAZY_NAME(xmlCtxtUseOptions)
#define xmlDocCopyNode QL_XML_LAZY_NAME(xmlDocCopyNode)
#define xmlDocGetRootElement QL_XML_LAZY_NAME(xmlDocGetRootElement)
// A variable of the library: the table holds its address.
#define xmlFree (*QL_XML_LAZY_NAME(xmlFree))
#define xmlFreeDoc QL_XML_LAZY_NAME(xmlFreeDoc)
#define xmlFreeNode QL_XML_LAZY_NAME(xmlFreeNode)
#define xmlFreeNodeList QL_XML_LAZY_NAME(xmlFreeNodeList)
#define xmlFreeParserCtxt QL_XML_LAZY_NAME(xmlFreeParserCtxt)
#define xmlGetLineNo QL_XML_LAZY_NAME(xmlGetLineNo)
#define xmlInitParser QL_XML_LAZY_NAME(xmlInitParser)
#define xmlIsBlankNode QL_XML_LAZY_NAME(xmlIsBlankNode)
#define xmlNewCDataBlock QL_XML_LAZY_NAME(xmlNewCDataBlock)
#define xmlNewDoc QL_XML_LAZY_NAME(xmlNewDoc)
#define xmlNewDocComment QL_XML_LAZY_NAME(xmlNewDocComment)
#define xmlNewDocNode QL_XML_LAZY_NAME(xmlNewDocNode)
#define xmlNewDocTextLen QL_XML_LAZY_NAME(xmlNewDocTextLen)
#define xmlNodeGetContent QL_XML_LAZY_NAME(xmlNodeGetContent)
#define xmlNodeGetSpacePreserve QL_XML_LAZY_NAME(xmlNodeGetSpacePreserve)
#define xmlNodeSetContent QL_XML_LAZY_NAME(xmlNodeSetContent)
#define xmlNodeSetContentLen QL_XML_LAZY_NAME(xmlNodeSetContentLen)
#define xmlParseDocument QL_XML_LAZY_NAME(xmlParseDocument)
#define xmlRegisterInputCallbacks QL_XML_LAZY_NAME(xmlRegisterInputCallbacks)
#define xmlSaveClose QL_XML_LAZY_NAME(xmlSaveClose)
#define xmlSaveDoc QL_XML_LAZY_NAME(xmlSaveDoc)
#define xmlSaveSetEscape QL_XML_LAZY_NAME(xmlSaveSetEscape)
#define xmlSaveToBuffer QL_XML_LAZY_NAME(xmlSaveToBuffer)
#define xmlSaveTree QL_XML_LAZY_NAME(xmlSaveTree)
#define xmlSetGenericErrorFunc QL_XML_LAZY_NAME(xmlSetGenericErrorFunc)
#define xmlSetProp QL_XML_LAZY_NAME(xmlSetProp)
#define xmlStopParser QL_XML_LAZY_NAME(xmlStopParser)
#define xmlStrdup QL_XML_LAZY_NAME(xmlStrdup)
#define xmlSwitchEncoding QL_XML_LAZY_NAME(xmlSwitchEncoding)
#define xmlURIUnescapeString QL_XML_LAZY_NAME(xmlURIUnescapeString)
#define xmlUnlinkNode QL_XML_LAZY_NAME(xmlUnlinkNode)
#define xmlValidateNCName QL_XML_LAZY_NAME(xmlValidateNCName)
#define xmlValidateName QL_XML_LAZY_NAME(xmlValidateName)
#define xmlValidateQName QL_XML_LAZY_NAME(xmlValidateQName)
#define xmlXPathEvalExpression QL_XML_LAZY_NAME(xmlXPathEvalExpression)
#define xmlXPathFreeContext QL_XML_LAZY_NAME(xmlXPathFreeContext)
#define xmlXPathFreeObject QL_XML_LAZY_NAME(xmlXPathFreeObject)
#define xmlXPathNewContext QL_XML_LAZY_NAME(xmlXPathNewContext)
#define xmlXPathRegisterNs QL_XML_LAZY_NAME(xmlXPathRegisterNs)
