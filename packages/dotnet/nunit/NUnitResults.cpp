// The NUnit result readers.
#include "packages/dotnet/nunit/NUnitResults.h"

#include <cmath>

#include "base/Exception.h"
#include "core/foundation/XML.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Saturate.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::dotnetpack {

namespace {

// Reads an NUnit 2.6 or 3.0 result file into unit-test records. Each public reader loads the XML,
// chooses one of two attribute tables and passes both to one shared walk over the test cases,
// which appends to the caller's list without clearing it. One reader is told the version, the
// other takes it from the root element. A file that is missing or not XML adds nothing, while an
// unknown version or root raises.
constexpr double kMillisecondsPerDay = 86400000.0;

// The two formats differ only in where each value sits.
struct TFormat {
  const Char* StartTime;   // the root's start attribute
  const Char* StartClock;  // a separate clock attribute, or nullptr
  // Functions rather than attribute names, because 2.6 writes booleans where 3.0 writes words to
  // compare.
  bool (*Executed)(const TXMLNode&);
  bool (*Passed)(const TXMLNode&);
  const Char* Duration;
};

const TFormat kFormat26{u"date", u"time", [](const TXMLNode& n) { return StrToBool(n.GetAttribute(u"executed")); },
                        [](const TXMLNode& n) { return StrToBool(n.GetAttribute(u"success")); }, u"time"};
const TFormat kFormat30{u"start-time", nullptr,
                        [](const TXMLNode& n) { return n.GetAttribute(u"runstate") == u"Runnable"; },
                        [](const TXMLNode& n) { return n.GetAttribute(u"result") == u"Passed"; }, u"duration"};

// A start that is missing or does not parse falls back to the current time.
TDateTime StartFromFile(const TXMLNode& root, const TFormat& format) {
  if (!root.HasAttribute(format.StartTime)) return Now();
  String text = root.GetAttribute(format.StartTime);
  if (format.StartClock) text += u" " + root.GetAttribute(format.StartClock);
  // A 2.6 file's 2026-12-17 and 09:58:36 become "2026/12/17 09:58:36", matching the separator and
  // patterns set below.
  for (Char& c : text)
    if (c == u'-') c = u'/';
  TFormatSettings settings = TFormatSettings::Default();
  settings.DateSeparator = u'/';
  settings.ShortDateFormat = u"yyyy/mm/dd";
  settings.LongTimeFormat = u"hh:nn:ss";
  TDateTime value = 0;
  return TryStrToDateTime(text, value, settings) ? value : Now();
}

String TrimmedText(const TXMLNode& node, const Char* path) {
  const TXMLNode found = node.SelectSingleNode(path);
  return found ? Trim(found.Text()) : String();
}

std::shared_ptr<TXMLDocument> LoadDocument(const String& fileName) {
  if (!winfiles::FileExists(ToUtf8(fileName))) return nullptr;
  auto document = std::make_shared<TXMLDocument>();
  try {
    if (!document->Load(fileName)) return nullptr;
  } catch (const EXMLParseError&) {
    return nullptr;
  }
  return document;
}

void ReadRecords(const TXMLDocument& document, const TFormat& format, TQLArrayOfNUnitTestResult& results,
                 TDateTime startTime) {
  const TXMLNode root = document.DocumentElement();
  // A caller's nonzero start wins; otherwise the file is asked, and without a root the clock stays
  // 0.
  TDateTime clock = startTime != 0 || !root ? startTime : StartFromFile(root, format);
  for (const TXMLNode& test : document.AsNode().SelectNodes(u"//test-case")) {
    TQLUnitTestResult result;
    result.Name = test.GetAttribute(u"name");
    result.Executed = format.Executed(test);
    if (result.Executed) {
      result.Result = format.Passed(test);
      double seconds = 0;
      // Seconds become whole milliseconds: 0.0024 rounds to 2, text that is no number gives 0, and
      // 1e300 stops at the largest int64.
      result.Time = TryStrToFloat(test.GetAttribute(format.Duration), seconds)
                        ? ToInt64Saturated(std::round(seconds * 1000))
                        : 0;
      result.StartTime = clock;
      // A TDateTime counts days, hence the division. The next executed test starts at this end,
      // while a test that did not run leaves the clock alone.
      result.EndTime = clock + static_cast<double>(result.Time) / kMillisecondsPerDay;
      clock = result.EndTime;
      if (!result.Result) {
        result.Message = TrimmedText(test, u"failure/message");
        result.StackTrace = TrimmedText(test, u"failure/stack-trace");
      }
    }
    results.push_back(std::move(result));
  }
}

}  // namespace

String NUnitVersionDesc(TNUnitVersion version) { return version == nunit::Version30 ? u"NUnit 3.0" : u"NUnit 2.6"; }

void TNUnitUtils::LoadNUnitResultsFile(TNUnitVersion version, const String& fileName,
                                       TQLArrayOfNUnitTestResult& results, TDateTime startTime) {
  // Checked first because the choice below takes any version other than 2.6 as 3.0.
  if (version != nunit::Version26 && version != nunit::Version30)
    throw Exception(u"Invalid NUnit version was passed to LoadNUnitResultsFile.");
  const auto document = LoadDocument(fileName);
  if (!document) return;
  ReadRecords(*document, version == nunit::Version26 ? kFormat26 : kFormat30, results, startTime);
}

void TNUnitUtils::LoadNUnitResultsFile(const String& fileName, TQLArrayOfNUnitTestResult& results) {
  const auto document = LoadDocument(fileName);
  if (!document) return;
  const TXMLNode root = document->DocumentElement();
  const String name = root ? root.NodeName() : String();
  // A document without a root goes through the 2.6 walk instead of raising.
  if (!root || name == u"test-results") return ReadRecords(*document, kFormat26, results, 0);
  if (name == u"test-run") return ReadRecords(*document, kFormat30, results, 0);
  throw Exception(
      u"The root node in the NUnit file is not either \"test-result\" or \"test-run\" for NUnit version 2.6 or 3.0 "
      u"respectively.");
}

}  // namespace ql::dotnetpack
