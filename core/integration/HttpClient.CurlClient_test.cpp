// The client against local servers (tests/fixtures/http/test_server.py on 127.0.0.1, started and
// stopped by the fixture): challenges, queries, cancellation, time-outs, size limits, redirects,
// TLS, broken responses and saving attachments.
#include "core/integration/HttpClient.CurlClient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/integration/HttpClient.MultipartFormData.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TempFolder.h"

namespace ql::http {
namespace {

// Checks the client end to end against one local server process that the fixture's tests share.
// Suite set-up forks the server and reads the four ports it prints into static fields. The helpers
// build clients on those ports, and Failure turns an expected exception into a value whose message
// and code can be compared. Each test makes its own clients, so settings do not leak from one test
// to the next. The plain TEST cases need no server and call the bypass matching and the error
// mapping directly.
class HttpClientServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // libcurl takes a proxy from these variables by default, so a proxy configured on the machine
    // could otherwise get between the client and the loopback server. They are cleared before the
    // fork, so the server process inherits the clean environment too.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    // Created before the fork because its path is an argument of the server's command line.
    gFolder = new testsupport::TTempFolder("http");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    gServer = fork();
    ASSERT_GE(gServer, 0);
    if (gServer == 0) {
      // The server's standard output becomes the write end of the pipe, which is how its port line
      // reaches the parent.
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(QL_TEST_FIXTURES) + "/http/test_server.py";
      execlp("python3", "python3", script.c_str(), gFolder->Str().c_str(), nullptr);
      // Reached only when execlp failed. _exit ends the child without running the exit handlers
      // and flushing the stdio buffers it copied from the test process.
      _exit(127);
    }
    // The parent has to drop its own write end: with it open, fgets below would block for ever on
    // a server that died before printing, instead of seeing the end of the pipe.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, lines), nullptr) << "the test server did not start";
    // sscanf returns how many values it converted, so anything but 4 means that at least one port
    // is missing.
    ASSERT_EQ(sscanf(line, "ports %d %d %d %d", &gPlain, &gOther, &gTls, &gWrongName), 4) << line;
    // The read end stays open until tear-down; once it was closed, a later write by the server to
    // its standard output would fail with a broken pipe.
    gServerOutput = lines;
  }

  static void TearDownTestSuite() {
    // The guard matters when the fork failed: gServer is then -1, and kill with -1 signals every
    // process the user may signal.
    if (gServer > 0) {
      kill(gServer, SIGTERM);
      // Waits until the server is gone, so that it leaves no zombie and no longer uses the folder
      // that is deleted below.
      waitpid(gServer, nullptr, 0);
    }
    if (gServerOutput) fclose(gServerOutput);
    delete gFolder;
  }

  static IHttpClientPtr Client(int port, const char* scheme = "http") {
    return THttpClientFactory::CreateClient(FromUtf8(std::string(scheme) + "://127.0.0.1:" + std::to_string(port)));
  }

  static IHttpClientPtr BasicClient() {
    IHttpClientPtr client = Client(gPlain);
    client->SetAuthType(THttpAuthType::Basic);
    client->SetUserName(u"user");
    client->SetPassword(u"secret");
    return client;
  }

  // The exception Send raises; fails the test when it returns.
  static EHttpClientException Failure(const IHttpClientPtr& client, const IHttpRequestPtr& request,
                                      const ICancellationTokenPtr& token = nullptr) {
    // Only EHttpClientException is caught; an exception of an unrelated type passes through and
    // fails the test by itself.
    try {
      client->Send(request, token);
    } catch (const EHttpClientException& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    // ADD_FAILURE does not leave the function, so a value is still needed; the empty message and
    // code 0 let the caller's own checks run on.
    return EHttpClientException(u"", 0);
  }

  static inline pid_t gServer = -1;
  static inline FILE* gServerOutput = nullptr;
  static inline int gPlain = 0, gOther = 0, gTls = 0, gWrongName = 0;
  static inline testsupport::TTempFolder* gFolder = nullptr;
};

TEST_F(HttpClientServer, BasicChallengeIsAnsweredOnceAndASecondOneIsALoginFailure) {
  IHttpClientPtr client = BasicClient();
  IHttpResponsePtr response = client->Get(client->CreateRequest(u"/auth"));
  EXPECT_EQ(response->GetStatusCode(), 200);
  EXPECT_EQ(response->GetResponse(), u"welcome");

  // The same client is used again, which shows that a changed password takes effect with the next
  // request.
  client->SetPassword(u"wrong");
  const EHttpClientException e = Failure(client, client->CreateRequest(u"auth"));
  EXPECT_EQ(e.Message(), u": Login failure.");
  EXPECT_EQ(e.ErrorCode(), 12015u);

  // Without an auth type the 401 is the answer.
  IHttpClientPtr anonymous = Client(gPlain);
  response = anonymous->Get(anonymous->CreateRequest(u"/auth-always"));
  EXPECT_EQ(response->GetStatusCode(), 401);
  // The error message of an answered request is the reason phrase of its status line.
  EXPECT_EQ(response->GetErrorMessage(), u"Unauthorized");
}

TEST_F(HttpClientServer, GetSendsParametersAndSegmentsInTheQueryAndPostAsAForm) {
  IHttpClientPtr client = Client(gPlain);
  // The placeholder {What} is filled by the segment named "what", so the names are matched without
  // regard to case.
  IHttpRequestPtr request = client->CreateRequest(u"/{What}")
                                ->AddUrlSegement(u"what", u"echo")
                                ->WithParameter(u"a", u"1")
                                ->WithParameter(u"b", u"x y");
  IHttpResponsePtr response = client->Get(request);
  // The blank in "x y" goes out as "+". The server's answer repeats the request line, the
  // authorization and the content type, so one comparison covers all three.
  EXPECT_EQ(response->GetResponse(), u"GET /echo?a=1&b=x+y\nauth=none\nctype=none\n");

  request = client->CreateRequest(u"/echo")->WithParameter(u"a", u"1")->WithParameter(u"b", u"x y");
  response = client->Post(request);
  // The same two parameters now leave the request line and arrive as the form body after the
  // content type.
  EXPECT_EQ(response->GetResponse(),
            u"POST /echo\nauth=none\nctype=application/x-www-form-urlencoded; charset=utf-8\na=1&b=x+y");
}

TEST_F(HttpClientServer, NotFoundIsAResponseNotAFailure) {
  IHttpClientPtr client = Client(gPlain);
  IHttpResponsePtr response = client->Get(client->CreateRequest(u"/notfound"));
  EXPECT_EQ(response->GetStatusCode(), 404);
  EXPECT_EQ(response->GetErrorMessage(), u"Not Found");
  EXPECT_EQ(response->GetResponse(), u"nope");
}

TEST_F(HttpClientServer, CancellingTheTokenEndsTheWaitAtOnce) {
  IHttpClientPtr client = Client(gPlain);
  ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  std::thread canceller([&] {
    // The delay gives Send time to be waiting for the server, so that the cancellation meets a
    // running request and not one that has yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    source->Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  const EHttpClientException e = Failure(client, client->CreateRequest(u"/sleep"), source->Token());
  const auto waited = std::chrono::steady_clock::now() - start;
  // The thread uses `source` by reference and must have ended before the test leaves this scope.
  canceller.join();
  EXPECT_EQ(e.Message(), u"Request cancelled");
  EXPECT_EQ(e.ErrorCode(), 12017u);
  // The cancellation comes after about 0.2 s, so 4 s leaves room for a slow machine and still
  // rules out that the server's own answer ended the wait.
  EXPECT_LT(waited, std::chrono::seconds(4));  // the server answers only after 5 s
}

TEST_F(HttpClientServer, TheResponseTimeOutEndsASlowServer) {
  IHttpClientPtr client = Client(gPlain);
  for (const char16_t* path : {u"/trickle", u"/endless", u"/sleep"}) {
    SCOPED_TRACE(ToUtf8(path));
    IHttpRequestPtr request = client->CreateRequest(path);
    // The limit is a setting of the request, not of the client, so each path sets it on its own
    // request.
    request->SetResponseTimeout(300);
    const EHttpClientException e = Failure(client, request);
    EXPECT_EQ(e.Message(), u"Timed out: Timeout.");
    EXPECT_EQ(e.ErrorCode(), 12002u);
  }
}

TEST_F(HttpClientServer, ABodyBeyondTheMaximumSizeFails) {
  IHttpClientPtr client = Client(gPlain);
  client->SetMaxResponseSize(10);
  for (const char16_t* path : {u"/ten-plus-one", u"/endless"}) {
    SCOPED_TRACE(ToUtf8(path));
    const EHttpClientException e = Failure(client, client->CreateRequest(path));
    EXPECT_EQ(e.Message(), u": Unknown Error 0x00000001");
    EXPECT_EQ(e.ErrorCode(), 1u);
  }
  // The body has 11 bytes: a limit of 10 refuses it and a limit of 11 lets it through, so the
  // limit itself is still allowed.
  client->SetMaxResponseSize(11);
  EXPECT_EQ(client->Get(client->CreateRequest(u"/ten-plus-one"))->GetResponse(), u"0123456789A");
}

TEST_F(HttpClientServer, CredentialsFollowARedirectOnlyToTheBaseAuthority) {
  IHttpClientPtr client = BasicClient();
  IHttpResponsePtr away = client->Get(client->CreateRequest(u"/auth-then-away"));
  // The redirect leads to another authority, and the echo there must report no authorization
  // although the client answered a challenge just before.
  EXPECT_EQ(away->GetResponse(), u"GET /echo\nauth=none\nctype=none\n");
  IHttpResponsePtr here = client->Get(client->CreateRequest(u"/auth-then-here"));
  // Back at the base authority, the header is sent again with the redirected request.
  EXPECT_EQ(here->GetResponse(), u"GET /echo\nauth=Basic dXNlcjpzZWNyZXQ=\nctype=none\n");

  // Not followed: the redirect is the answer.
  IHttpResponsePtr kept = client->Get(client->CreateRequest(u"/auth-then-away")->WillNotFollowRedirects());
  EXPECT_EQ(kept->GetStatusCode(), 302);
}

TEST_F(HttpClientServer, ARequestUriNamingAnotherHostStillGoesToTheBase) {
  IHttpClientPtr client = BasicClient();
  const String base = FromUtf8(std::to_string(gPlain));
  for (const char* uri : {"http://127.0.0.1:%d/whoami", "https://127.0.0.1:%d/whoami?x=1"}) {
    // The ports are known only at run time, so the URI is filled in here. The longest result, with
    // a five-digit port, has 34 characters and fits the 64.
    char text[64];
    std::snprintf(text, sizeof text, uri, gOther);
    EXPECT_EQ(client->Get(client->CreateRequest(TUriFactory::Parse(FromUtf8(text), true)))->GetResponse(), base)
        << text;
  }
  // The base's own path is not the request's either: only the resource goes.
  IHttpClientPtr withPath =
      THttpClientFactory::CreateClient(FromUtf8("http://127.0.0.1:" + std::to_string(gPlain) + "/ignored"));
  EXPECT_EQ(withPath->Get(withPath->CreateRequest(u"/whoami"))->GetResponse(), base);
}

TEST_F(HttpClientServer, ALineBreakInAHeaderIsRefusedBeforeAnythingIsSent) {
  IHttpClientPtr client = Client(gPlain);
  const struct {
    const char16_t* Name;
    const char16_t* Value;
    const char* Message;
  } cases[] = {
      {u"X-Test", u"v\r\nX-Injected: 1", "The value of header \"X-Test\" holds a line break: Invalid header"},
      {u"X-Test", u"v\nX-Injected: 1", "The value of header \"X-Test\" holds a line break: Invalid header"},
      {u"X-Test", u"v\r", "The value of header \"X-Test\" holds a line break: Invalid header"},
      {u"X-Injected: 1\r\nX-Test", u"v", "A header name holds a line break: Invalid header"},
  };
  // The cases cover CR LF, a lone LF, a lone CR at the very end and a break in the name. For a bad
  // name the message does not quote it, as it does for a bad value.
  for (const auto& c : cases) {
    const EHttpClientException e = Failure(client, client->CreateRequest(u"/echo")->WithHeader(c.Name, c.Value));
    EXPECT_EQ(e.ErrorCode(), 12153u) << ToUtf8(c.Value);
    EXPECT_NE(ToUtf8(e.Message()).find(c.Message), std::string::npos) << ToUtf8(e.Message());
  }
  // A plain header still goes.
  EXPECT_EQ(client->Get(client->CreateRequest(u"/echo")->WithHeader(u"X-Test", u"v"))->GetStatusCode(), 200);
}

TEST_F(HttpClientServer, SelfSignedCertificatesAreAcceptedOnlyWhenAllowedAndNeverForAnotherName) {
  IHttpClientPtr client = Client(gTls, "https");
  EXPECT_EQ(Failure(client, client->CreateRequest(u"/echo")).ErrorCode(), 12045u);
  client->SetAllowSelfSignedCertificates(true);
  // A 404 is enough here: any HTTP status shows that the TLS handshake was completed.
  EXPECT_EQ(client->Get(client->CreateRequest(u"/notfound"))->GetStatusCode(), 404);

  IHttpClientPtr wrong = Client(gWrongName, "https");
  wrong->SetAllowSelfSignedCertificates(true);
  const EHttpClientException e = Failure(wrong, wrong->CreateRequest(u"/echo"));
  // Permission for self-signed certificates does not cover the wrong name, and the code differs
  // from the 12045 of the unknown issuer above.
  EXPECT_EQ(e.ErrorCode(), 12038u);
  EXPECT_EQ(e.Message(), u": A certificate CN name does not match the passed value.");
}

TEST_F(HttpClientServer, BrokenAnswersAndRefusedConnections) {
  IHttpClientPtr client = Client(gPlain);
  EXPECT_EQ(Failure(client, client->CreateRequest(u"/badchunk")).ErrorCode(), 12152u);
  // A port nobody listens on: the test server's own, once it was closed, is not at hand, so port 1.
  IHttpClientPtr closed = THttpClientFactory::CreateClient(u"http://127.0.0.1:1");
  const EHttpClientException e = Failure(closed, closed->CreateRequest(u"/"));
  EXPECT_EQ(e.ErrorCode(), 12029u);
  EXPECT_EQ(e.Message(), u": Cannot connect.");

  IHttpRequestPtr negative = client->CreateRequest(u"/echo");
  // A negative limit is refused with code 87 and a message of its own, unlike the 12xxx codes of a
  // failed transfer.
  negative->SetSendTimeout(-1);
  const EHttpClientException n = Failure(client, negative);
  EXPECT_EQ(n.Message(), u"Timeout values must be non-negative");
  EXPECT_EQ(n.ErrorCode(), 87u);
}

TEST_F(HttpClientServer, MultipartBodyArrivesByteForByte) {
  testsupport::TTempFolder folder;
  // The comma and the equals sign would show up any code that treats them as separators; the name
  // must arrive unchanged.
  const std::string file = (folder.Path() / "a,b=c.txt").string();
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the upload reads it.
  std::ofstream(file) << "file text";
  IHttpClientPtr client = Client(gPlain);
  IHttpRequestPtr request = client->CreateRequest(u"/echo")->WithParameter(u"f", u"v")->WithFile(FromUtf8(file));
  IHttpResponsePtr response = client->Post(request);
  // The boundary is made anew for each body, so the expected text can only be put together after
  // the request has gone out.
  const String contentType = request->GetContentType();
  ASSERT_EQ(contentType.rfind(u"multipart/form-data; boundary=", 0), 0u);
  // "multipart/form-data; boundary=" has 30 characters, and what follows is the boundary.
  const String boundary = contentType.substr(30);
  EXPECT_EQ(response->GetResponse(), u"POST /echo\nauth=none\nctype=" + contentType +
                                         u"\n"
                                         u"--" +
                                         boundary +
                                         u"\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n"
                                         u"--" +
                                         boundary +
                                         u"\r\nContent-Disposition: form-data; name=\"a,b=c.txt\"; "
                                         u"filename=\"a,b=c.txt\"\r\nContent-Type: text/plain\r\n\r\nfile text\r\n"
                                         u"--" +
                                         boundary + u"--\r\n");
}

TEST_F(HttpClientServer, SavingAnAttachmentStaysInsideTheFolder) {
  testsupport::TTempFolder folder;
  // Neither "in" nor "deeper" exists yet; saving has to create both.
  const String inner = FromUtf8((folder.Path() / "in" / "deeper").string());
  IHttpClientPtr client = Client(gPlain);
  IHttpResponsePtr response = client->Get(client->CreateRequest(u"/disposition"));
  EXPECT_FALSE(response->GetIsStringResponse());
  EXPECT_EQ(response->GetResponse(), u"");
  // With an empty name the file name comes from the response, and the file must land as "x" in the
  // given folder, not further up.
  response->SaveTo(inner, u"");
  std::ifstream saved(folder.Path() / "in" / "deeper" / "x");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "payload");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x"));
  // A name given by the caller is held to the same rule: one that climbs out of the folder raises
  // an exception and writes nothing.
  EXPECT_THROW(response->SaveTo(inner, u"../y"), EArgumentException);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "in" / "y"));

  // A save-as file appears whole once the request succeeded, and not at all when it failed.
  const String target = FromUtf8((folder.Path() / "new" / "body.txt").string());
  client->Get(client->CreateRequest(u"/file")->WillSaveAsFile(target));
  std::ifstream body(ToUtf8(target));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(body), {}), "file body");
  const String failed = FromUtf8((folder.Path() / "new" / "failed.txt").string());
  // "file body" has 9 bytes, so a limit of 3 makes the request fail after the save-as target was
  // set.
  client->SetMaxResponseSize(3);
  EXPECT_THROW(client->Get(client->CreateRequest(u"/file")->WillSaveAsFile(failed)), EHttpClientException);
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(failed)));
  // Exactly one entry, body.txt, may remain; a temporary file left over from the failed request
  // would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "new"), {}), 1);
}

TEST_F(HttpClientServer, TheSendTimeOutEndsABodyTheServerDoesNotRead) {
  IHttpClientPtr client = Client(gPlain);
  // Larger than what the loopback's socket buffers take in.
  auto body = std::make_shared<TBytesStream>(TBytes(64 << 20, 'x'));
  IHttpRequestPtr request = client->CreateRequest(u"/deaf")->WithBody(body, false);
  request->SetHttpMethod(THttpMethod::POST);
  request->SetSendTimeout(300);
  // Without a response limit, only the send time-out can end this request.
  request->SetResponseTimeout(0);
  const EHttpClientException e = Failure(client, request);
  // The text differs from the "Timed out: Timeout." of the response time-out, which tells the two
  // limits apart although both give code 12002.
  EXPECT_EQ(e.Message(), u": Timeout.");
  EXPECT_EQ(e.ErrorCode(), 12002u);

  // A body that goes out in time is no time-out, however short the limit.
  request = client->CreateRequest(u"/echo")->WithBody(u"small");
  request->SetSendTimeout(100);
  EXPECT_EQ(client->Post(request)->GetStatusCode(), 200);
}

TEST_F(HttpClientServer, TheProxyIsPassedForHostsOnTheBypassList) {
  IHttpClientPtr client = THttpClientFactory::CreateClient(FromUtf8("http://localhost:" + std::to_string(gPlain)));
  client->SetProxyUrl(FromUtf8("http://127.0.0.1:" + std::to_string(gOther)));
  // A request through a proxy carries the absolute URI, and the "proxied" answer shows which
  // server received it.
  const String proxied = FromUtf8("proxied GET http://localhost:" + std::to_string(gPlain) + "/echo");
  EXPECT_EQ(client->Get(client->CreateRequest(u"/echo"))->GetResponse(), proxied);
  client->SetProxyBypass(u"<local>");
  EXPECT_EQ(client->Get(client->CreateRequest(u"/echo"))->GetResponse(), u"GET /echo\nauth=none\nctype=none\n");
  // The match is on the text of the host: "localhost" is not resolved, so the pattern 127.0.0.*
  // does not apply and the proxy is used again.
  client->SetProxyBypass(u"*.example; 127.0.0.*");
  EXPECT_EQ(client->Get(client->CreateRequest(u"/echo"))->GetResponse(), proxied);
}

TEST(HttpClientProxy, BypassListEntries) {
  struct TCase {
    const char16_t* list;
    const char16_t* host;
    bool bypassed;
  };
  // "*.example.com" requires the dot, so it leaves out example.com itself, and a plain name does
  // not cover its subdomains. Empty entries, as in ";; ,", match nothing.
  for (const TCase& c : std::vector<TCase>{{u"<local>", u"buildserver", true},
                                           {u"<local>", u"localhost", true},
                                           {u"<local>", u"127.0.0.1", false},
                                           {u"<local>", u"build.example", false},
                                           {u"*.example.com", u"www.Example.COM", true},
                                           {u"*.example.com", u"example.com", false},
                                           {u"example.com", u"www.example.com", false},
                                           {u"10.0.0.*", u"10.0.0.7", true},
                                           {u"a.test;b.test, c.test\t<LOCAL>", u"c.test", true},
                                           {u"a.test;b.test, c.test\t<LOCAL>", u"intranet", true},
                                           {u";; ,", u"a.test", false},
                                           {u"", u"intranet", false}})
    EXPECT_EQ(BypassesProxy(c.list, c.host), c.bypassed) << ToUtf8(c.list) << " / " << ToUtf8(c.host);
}

TEST_F(HttpClientServer, ASecondSendOnTheSameClientFailsAtOnce) {
  IHttpClientPtr client = Client(gPlain);
  std::thread slow([&] {
    IHttpRequestPtr request = client->CreateRequest(u"/sleep");
    // Ends the slow request after 1.5 s instead of waiting for the server's answer after 5 s.
    request->SetResponseTimeout(1500);
    EXPECT_THROW(client->Send(request), EHttpClientException);
  });
  // At 300 ms the other thread should be inside Send, with more than a second of its limit left,
  // so the two calls overlap.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  try {
    client->Send(client->CreateRequest(u"/echo"));
    ADD_FAILURE() << "no error";
  } catch (const EHttpClientException&) {
    // The refusal must not look like a failed request, so this narrower handler stands before the
    // general one and counts as a failure.
    ADD_FAILURE() << "the wrong error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"A request is in progress.. winhttp is not reentrant!");
  }
  slow.join();
}

TEST(HttpClientErrors, CurlResultsMapToTheClientCodes) {
  struct TCase {
    int curl;
    long verify;
    const char* text;
    uint32_t code;
  };
  // One curl code can lead to several client codes: a failed peer verification is split by the
  // verify result, and a receive error by curl's text, where a mention of chunked encoding gives
  // 12152 instead of 12030.
  for (const TCase& c : std::vector<TCase>{{CURLE_OPERATION_TIMEDOUT, 0, "", 12002},
                                           {CURLE_COULDNT_RESOLVE_HOST, 0, "", 12007},
                                           {CURLE_PEER_FAILED_VERIFICATION, 10, "", 12037},
                                           {CURLE_PEER_FAILED_VERIFICATION, 1, "", 12038},
                                           {CURLE_PEER_FAILED_VERIFICATION, 18, "", 12045},
                                           {CURLE_RECV_ERROR, 0, "Illegal chunked-encoding", 12152},
                                           {CURLE_RECV_ERROR, 0, "Connection reset", 12030}})
    EXPECT_EQ(ClientErrorOfCurl(c.curl, c.verify, c.text), c.code) << c.curl << " " << c.text;
}

}  // namespace
}  // namespace ql::http
