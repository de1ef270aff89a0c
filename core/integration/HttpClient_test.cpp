// The HTTP client's pieces without a network: encoding helpers and error texts, requests and the
// bodies they build, multipart layout, MIME types, content disposition and the response.
#include "core/integration/HttpClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/integration/HttpClient.Headers.h"
#include "core/integration/HttpClient.MultipartFormData.h"
#include "core/integration/HttpClient.Response.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TempFolder.h"

namespace ql::http {
namespace {

// Checks the HTTP pieces by comparing exact text and bytes, with temporary folders where files are
// involved and no request sent. Requests come from a client made by the factory, while multipart
// generators, MIME maps and responses are built directly. Response tests play the transfer's part
// themselves: headers, then WriteBuffer, then FinalizeContent, before the body is read or saved.
// This helper rewinds before reading, so a body compares whole wherever its position stood, and it
// leaves the stream at its end.
std::string Bytes(TStream& stream) {
  stream.SetPosition(0);
  TBytes all = stream.ReadToEnd();
  return std::string(all.begin(), all.end());
}

TEST(HttpHelpers, UrlEncodeAndErrorTexts) {
  // Covers the three branches: unreserved characters stay, the blank becomes "+", and the rest is
  // escaped, with U+00E9 giving two escapes for its two UTF-8 bytes.
  EXPECT_EQ(UrlEncode(u"aZ09-._~ x/&=\u00e9"), u"aZ09-._~+x%2F%26%3D%C3%A9");
  EXPECT_EQ(ClientErrorToString(u"", 12015), u": Login failure.");
  EXPECT_EQ(ClientErrorToString(u"Timed out", 12002), u"Timed out: Timeout.");
  EXPECT_EQ(ClientErrorToString(u"x", 1), u"x: Unknown Error 0x00000001");
  EXPECT_EQ(ClientErrorToString(u"x", kE_UNEXPECTED), u"x: Unexpected value");
  EXPECT_EQ(HttpMethodToString(THttpMethod::PATCH), u"PATCH");
}

// Three bases times two resources must all give the same URI: a slash on both sides collapses to
// one, a slash on neither side is supplied, and a path in the base is dropped.
TEST(HttpRequest, ResourcesJoinTheBaseWithOneSlash) {
  for (const char16_t* base : {u"http://h:81", u"http://h:81/", u"http://h:81/ignored/path"})
    for (const char16_t* resource : {u"a/b", u"/a/b"}) {
      IHttpClientPtr client = THttpClientFactory::CreateClient(base);
      EXPECT_EQ(client->CreateRequest(resource)->GetUri()->ToString(), u"http://h:81/a/b")
          << ToUtf8(base) << " " << ToUtf8(resource);
    }
  IHttpClientPtr client = THttpClientFactory::CreateClient(u"http://h/base?x=1");
  EXPECT_EQ(client->CreateRequest(u"")->GetUri(), client->CreateRequest(u"")->GetUri());  // the client's own URI
  // The base's query "x=1" arrives as a request parameter, and "X" finds it because names match
  // without case.
  EXPECT_EQ(client->CreateRequest(u"")->GetParameters().Get(u"X"), u"1");
  try {
    THttpClientFactory::CreateClient(u"1nvalid");
    // Reached just when nothing was thrown; without it a missing exception would let the test
    // pass.
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"Invalid Uri : Uri must start with alpha character [a..z,A..Z]");
  }
  EXPECT_THROW(client->UseSerializer(), ENotImplemented);
}

TEST(HttpRequest, BodiesAndHeaders) {
  IHttpClientPtr client = THttpClientFactory::CreateClient(u"http://h");
  // Must come before CreateRequest: the request takes its time-outs from the client, as the 1234
  // below shows.
  client->SetResponseTimeout(1234);
  IHttpRequestPtr request = client->CreateRequest(u"/x")->WithParameter(u"a", u"1")->WithParameter(u"b", u"x y");
  EXPECT_EQ(request->GetResponseTimeout(), 1234);
  EXPECT_EQ(request->GetBody(), nullptr);  // GET: the parameters go into the query
  EXPECT_EQ(request->GetContentLength(), 0);
  // The same request changes its answer with the method: the two parameters that gave no body
  // under GET now form one.
  request->SetHttpMethod(THttpMethod::POST);
  // ASSERT rather than EXPECT, since the next line dereferences the pointer.
  ASSERT_NE(request->GetBody(), nullptr);
  EXPECT_EQ(Bytes(*request->GetBody()), "a=1&b=x+y");
  EXPECT_EQ(request->GetContentType(), u"application/x-www-form-urlencoded");
  EXPECT_EQ(request->GetCharSet(), u"utf-8");

  // The second call replaces the first although the case differs, and the empty value further down
  // removes the entry, matching TNameValueList::Set.
  request->WithHeader(u"X-One", u"1")->WithHeader(u"x-one", u"2");
  EXPECT_EQ(request->GetHeaders().Get(u"X-ONE"), u"2");
  request->WithHeader(u"X-One", u"");
  EXPECT_FALSE(request->GetHeaders().Has(u"X-One"));
  request->WithContentType(u"text/plain", u"utf-8");
  EXPECT_EQ(request->GetContentType(), u"text/plain; charset=utf-8");

  // TEncoding::Unicode() is UTF-16 with the low byte first: "h" is 68 00 and U+00E9 is E9 00, four
  // bytes in all. The expected string passes its length because a plain literal would end at the
  // first zero byte.
  IHttpRequestPtr text = client->CreateRequest(u"/t")->WithBody(u"h\u00e9", TEncoding::Unicode());
  text->SetHttpMethod(THttpMethod::PUT);
  EXPECT_EQ(Bytes(*text->GetBody()), std::string("h\0\xe9\0", 4));  // no byte-order mark
  EXPECT_EQ(text->GetCharSet(), u"utf-16");
}

TEST(Multipart, LayoutByteForByte) {
  testsupport::TTempFolder folder;
  const std::string path = (folder.Path() / "Report.PDF").string();
  // The length 7 counts "%PDF", a zero byte, CR and LF. These bytes show that file content is
  // copied as binary, neither cut at the zero nor changed at the line end. The stream is a
  // temporary, so the file is closed before AddFile reads it.
  std::ofstream(path, std::ios::binary) << std::string("%PDF\0\r\n", 7);
  IMultipartFormDataGeneratorPtr generator = TMultipartFormDataFactory::Create();
  const std::string b = ToUtf8(generator->GetBoundary());
  // 54 is 11 dashes, 32 upper-case hex digits and 11 dashes, so the closing dashes start at 11 +
  // 32 = 43. The search from 11 must stop exactly there.
  ASSERT_EQ(b.size(), 54u);
  EXPECT_EQ(b.substr(0, 11), "-----------");
  EXPECT_EQ(b.substr(43), "-----------");
  EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF", 11), 43u);
  EXPECT_EQ(generator->GetContentType(), u"multipart/form-data; boundary=" + FromUtf8(b));
  EXPECT_NE(TMultipartFormDataFactory::Create()->GetBoundary(), generator->GetBoundary());

  generator->AddField(u"first", u"1");
  // The empty content type makes the generator choose one by extension, so "Report.PDF" has to
  // yield application/pdf despite its capitals.
  generator->AddFile(u"doc", FromUtf8(path), u"");
  TStringStream inline_(u"data");
  // With an empty file name the part carries no filename attribute, unlike the file part before
  // it.
  generator->AddStream(u"raw", inline_, u"text/x-own", u"");
  generator->AddField(u"last", u"\u00e9");
  std::shared_ptr<TStream> body = generator->Generate();
  EXPECT_EQ(body->Position(), 0);
  // A part is "--" and the boundary, its headers, a blank line, the content and CRLF. The closing
  // line adds "--" after the boundary. The order is that of the Add calls, and the last field's
  // U+00E9 is written as C3 A9.
  EXPECT_EQ(Bytes(*body), "--" + b + "\r\nContent-Disposition: form-data; name=\"first\"\r\n\r\n1\r\n" + "--" + b +
                              "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"Report.PDF\"\r\n"
                              "Content-Type: application/pdf\r\n\r\n" +
                              std::string("%PDF\0\r\n", 7) + "\r\n" + "--" + b +
                              "\r\nContent-Disposition: form-data; name=\"raw\"\r\nContent-Type: text/x-own\r\n\r\n"
                              "data\r\n" +
                              "--" + b + "\r\nContent-Disposition: form-data; name=\"last\"\r\n\r\n\xc3\xa9\r\n" +
                              "--" + b + "--\r\n");
  // Generate has written the closing boundary, so a later part must be refused.
  EXPECT_THROW(generator->AddField(u"late", u"x"), EInvalidOperation);

  IMultipartFormDataGeneratorPtr empty = TMultipartFormDataFactory::Create();
  // Without parts just the closing boundary line remains.
  EXPECT_EQ(Bytes(*empty->Generate()), "--" + ToUtf8(empty->GetBoundary()) + "--\r\n");
  try {
    // The missing file is reported by AddFile itself, before Generate is called.
    TMultipartFormDataFactory::Create()->AddFile(u"f", u"/no/such/file", u"");
    ADD_FAILURE() << "no error";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), u"File not found: /no/such/file");
  }
}

TEST(Multipart, FileEntriesKeepPathsWithCommasAndEquals) {
  testsupport::TTempFolder folder;
  const std::string path = (folder.Path() / "a,b=c.bin").string();
  std::ofstream(path) << "x";
  IHttpClientPtr client = THttpClientFactory::CreateClient(u"http://h");
  // The empty field name falls back to the file's base name, which is why "a,b=c.bin" is expected
  // both as name and as filename.
  IHttpRequestPtr request = client->CreateRequest(u"/up")->WithFile(FromUtf8(path), u"", u"app/x");
  request->SetHttpMethod(THttpMethod::POST);
  const std::string body = Bytes(*request->GetBody());
  EXPECT_NE(body.find("name=\"a,b=c.bin\"; filename=\"a,b=c.bin\"\r\nContent-Type: app/x\r\n\r\nx\r\n"),
            std::string::npos)
      << body;
  // rfind with position 0 can match just at the start, making this a prefix test; the boundary
  // after it differs from run to run.
  EXPECT_EQ(request->GetContentType().rfind(u"multipart/form-data; boundary=", 0), 0u);
}

TEST(MimeTypes, BuiltInTableAndTheSystemList) {
  TMimeTypeMap builtIn;
  builtIn.LoadBuiltIn();
  EXPECT_EQ(builtIn.Count(), 384u);
  struct TCase {
    const char16_t *file, *type;
  };
  // Besides plain lookups these cover a capital extension, a dot that belongs to a folder
  // ("dir.d/noext" has no extension) and an unlisted extension; the last two get
  // application/octet-stream.
  for (const TCase& c : std::vector<TCase>{{u"a.htm", u"text/html"},
                                           {u"A.PDF", u"application/pdf"},
                                           {u"x.jpg", u"image/pjpeg"},
                                           {u"x.zip", u"multipart/x-zip"},
                                           {u"song.mp3", u"video/x-mpeg"},
                                           {u"m.c", u"text/x-c"},
                                           {u"dir.d/noext", u"application/octet-stream"},
                                           {u"x.unknownext", u"application/octet-stream"}})
    EXPECT_EQ(builtIn.Lookup(c.file), c.type) << ToUtf8(c.file);

  testsupport::TTempFolder folder;
  const std::string list = (folder.Path() / "mime.types").string();
  // Holds a comment, tabs as separators, several extensions for one type, a capital extension and
  // a line with a single word, which must not stop the load.
  std::ofstream(list) << "# comment\nimage/jpeg\t\tjpeg jpg JPE\napplication/x-own own\nbroken\n";
  builtIn.LoadMimeTypesFile(FromUtf8(list));
  // The loaded list wins over the built-in table, which gave image/pjpeg for this name above.
  EXPECT_EQ(builtIn.Lookup(u"x.jpg"), u"image/jpeg");
  EXPECT_EQ(builtIn.Lookup(u"x.jpe"), u"image/jpeg");
  EXPECT_EQ(builtIn.Lookup(u"x.OWN"), u"application/x-own");
  // A list that cannot be opened raises nothing and leaves the earlier entries in place.
  builtIn.LoadMimeTypesFile(u"/no/such/mime.types");
  EXPECT_EQ(builtIn.Lookup(u"x.own"), u"application/x-own");
}

TEST(ContentDisposition, TypeAndFileName) {
  struct TCase {
    const char16_t *header, *type, *file;
  };
  // The quotes are stripped and the blank inside them kept; "FileName" matches without case and
  // without a space after the semicolon. A missing part gives an empty string, not an error.
  for (const TCase& c : std::vector<TCase>{{u"attachment; filename=\"a b.txt\"", u"attachment", u"a b.txt"},
                                           {u"inline;FileName=x.bin", u"inline", u"x.bin"},
                                           {u"attachment", u"attachment", u""},
                                           {u"", u"", u""}}) {
    TContentDisposition d(c.header);
    EXPECT_EQ(d.GetDispositionType(), c.type) << ToUtf8(c.header);
    EXPECT_EQ(d.GetFileName(), c.file) << ToUtf8(c.header);
  }
}

TEST(HttpResponse, StatusTextsHeadersAndTheSizeLimit) {
  IHttpResponseInternalPtr response = NewResponse(0, u"", u"", u"");
  // Both ends of the range without an error text; 300 below is the first status past it.
  for (int status : {200, 299}) {
    response->SetStatusCode(status);
    EXPECT_EQ(response->GetErrorMessage(), u"") << status;
  }
  response->SetStatusCode(300);
  EXPECT_EQ(response->GetErrorMessage(), u"Multiple Choices");
  response->SetStatusCode(404);
  EXPECT_EQ(response->GetErrorMessage(), u"Not Found");
  response->SetStatusCode(499);
  EXPECT_EQ(response->GetErrorMessage(), u"Unknown error.");
  // A message passed in wins over the status text.
  EXPECT_EQ(NewResponse(500, u"given", u"", u"")->GetErrorMessage(), u"given");

  // The status line and "GET /x" have no colon and are skipped, which leaves two headers. Blanks
  // around name and value are trimmed, and the split is at the first colon, so "1:2" stays whole.
  response->SetHeaders(u"HTTP/1.1 200 OK\r\nGET /x\r\nContent-Type : text/plain \r\nX-A: 1:2\r\n\r\n");
  EXPECT_EQ(response->GetHeaders().Items().size(), 2u);
  EXPECT_EQ(response->GetContentType(), u"text/plain");
  EXPECT_EQ(response->GetHeaders().Get(u"x-a"), u"1:2");

  response->SetMaxResponseSize(10);
  // Ten bytes exactly fill the limit of 10 and are accepted; the eleventh raises.
  response->WriteBuffer("0123456789", 10);
  try {
    response->WriteBuffer("A", 1);
    ADD_FAILURE() << "no error";
  } catch (const EHttpClientException& e) {
    EXPECT_EQ(e.Message(), u"Response size exceeds maximum allowed size");
    EXPECT_EQ(e.ErrorCode(), 122u);
  }
  // The refused byte must not have been stored, so the body read after this is still the ten
  // digits.
  response->FinalizeContent();
  EXPECT_EQ(response->GetResponse(), u"0123456789");  // what came before the limit stays
}

TEST(HttpResponse, SaveToRefusesNamesThatLeaveTheFolder) {
  testsupport::TTempFolder folder;
  const String target = FromUtf8((folder.Path() / "out").string());
  IHttpResponseInternalPtr bare = NewResponse(200, u"", u"", u"");
  try {
    // Without a name and without a Content-Disposition header there is nothing to name the file
    // by.
    bare->SaveTo(target, u"");
    ADD_FAILURE() << "no error";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), u"Filename parameter is empty and content-disposition header did not provide a filename");
  }
  struct TCase {
    const char16_t* offered;
    const char* saved;  // nullptr: refused
  };
  // An offered name is cut to what follows its last slash or backslash, so "../../x" is saved as
  // "x". Refused are names where that leaves ".." or nothing ("dir/"), and "C:evil" with its
  // drive-like colon.
  for (const TCase& c : std::vector<TCase>{{u"../../x", "x"},
                                           {u"..\\..\\win.ini", "win.ini"},
                                           {u"/etc/passwd", "passwd"},
                                           {u"..", nullptr},
                                           {u"dir/", nullptr},
                                           {u"C:evil", nullptr},
                                           {u"plain.txt", "plain.txt"}}) {
    SCOPED_TRACE(ToUtf8(c.offered));
    IHttpResponseInternalPtr response = NewResponse(200, u"", u"", u"");
    response->SetHeaders(u"Content-Disposition: attachment; filename=\"" + String(c.offered) + u"\"");
    response->WriteBuffer("body", 4);
    response->FinalizeContent();
    if (c.saved) {
      // The empty name makes SaveTo use the header's file name. The test makes no "out" folder
      // itself, so SaveTo has to.
      response->SaveTo(target, u"");
      EXPECT_TRUE(std::filesystem::exists(folder.Path() / "out" / c.saved));
    } else {
      EXPECT_THROW(response->SaveTo(target, u""), EArgumentException);
    }
  }
  IHttpResponseInternalPtr response = NewResponse(200, u"", u"", u"");
  // A name given by the caller is refused when it would leave the folder, not cut to its base name
  // as a header's name is.
  EXPECT_THROW(response->SaveTo(target, u"../escape"), EArgumentException);
  EXPECT_THROW(response->SaveTo(target, u"/abs"), EArgumentException);
  // The explicit length 3 keeps the zero byte inside the string; without it the name would end
  // after "a".
  EXPECT_THROW(response->SaveTo(target, String(u"a\0b", 3)), EArgumentException);
  // A subfolder within the target is allowed and is created on the way.
  response->SaveTo(target, u"sub/kept.txt");
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "out" / "sub" / "kept.txt"));
  size_t count = 0;
  // Counts folders as well as files: "out" and "sub" plus five files make 7. A file that
  // "../escape" had put beside "out" would raise the count.
  for (auto it = std::filesystem::recursive_directory_iterator(folder.Path()); it != decltype(it)(); ++it) ++count;
  EXPECT_EQ(count, 7u);  // out with x, win.ini, passwd, plain.txt and sub/kept.txt: nothing beside it
}

}  // namespace
}  // namespace ql::http
