// Redirections and Basic authentication: which Location values are followed, where the
// credentials go afterwards, the bound on hops, and every answer of the credentials callback;
// and the proxy's side of it, with the scripted server as the proxy: who resolves the
// server's name, Proxy-Authorization on every request through the proxy and on CONNECT (and
// nowhere else), and a 407 answered from the prompt or ending the open.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/httpclient_test.h"

namespace httpclient_test {
namespace {

using qb::test::okReply;
using qb::test::Reply;

std::string Redirect(const std::string& location,
                     const std::string& statusLine = "HTTP/1.0 302 Found") {
    return Response(statusLine, "Location: " + location + "\r\n", "");
}

std::string Challenge(const std::string& value) {
    return Response("HTTP/1.0 401 Unauthorized", "WWW-Authenticate: " + value + "\r\n", "denied");
}

// What the credentials callback was asked and what it answers.
struct Prompt {
    int answer = 1;
    std::u16string userId = u"user";
    std::u16string password = u"secret";
    std::vector<std::string> realms;
    std::vector<std::string> origins; // "proxy " before a proxy's
    std::vector<bool> buffersEmpty;
};

int AnswerPrompt(LPCWSTR realm, LPCWSTR origin, BOOL forProxy, LPWSTR userId, LPWSTR password,
                 DWORD_PTR data) {
    Prompt* prompt = reinterpret_cast<Prompt*>(data);
    prompt->realms.push_back(A(realm));
    prompt->origins.push_back((forProxy ? "proxy " : "") + A(origin));
    prompt->buffersEmpty.push_back(userId[0] == 0 && password[0] == 0);
    for (size_t i = 0; i <= prompt->userId.size(); ++i) userId[i] = prompt->userId.c_str()[i];
    for (size_t i = 0; i <= prompt->password.size(); ++i) {
        password[i] = prompt->password.c_str()[i];
    }
    return prompt->answer;
}

constexpr const char* kUserSecret = "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";

class RedirectAuthTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        ASSERT_EQ(client.SetCredentialsCallback(AnswerPrompt, reinterpret_cast<DWORD_PTR>(&prompt)),
                  kResultOk);
    }
    std::string LocalhostUrl(const std::string& path) const {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }
    Prompt prompt;
};

TEST_F(RedirectAuthTest, FollowsAnAbsoluteLocationToTheFinalUrl) {
    server.addReply(Reply().send(Redirect(Url("/moved/file.bin"), "HTTP/1.0 301 Moved")));
    server.addReply(okReply("here"));
    status = 0;
    ASSERT_EQ(Open(Url("/old")), kResultOk);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(FinalUrl(), Url("/moved/file.bin"));
    EXPECT_EQ(FileName(), "file.bin");
    EXPECT_EQ(ReadBody(), "here");
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.request(1), ExpectedRequest("/moved/file.bin", Host(), 0));
}

TEST_F(RedirectAuthTest, FollowsALocationNamedInAnyLetterCase) {
    // Header names have no case: a body under a lower-case location is never the file.
    for (const std::string name : {"location", "LOCATION", "lOcAtIoN"}) {
        SCOPED_TRACE(name);
        server.addReply(Reply().send(
            Response("HTTP/1.0 302 Found", name + ": " + Url("/to/" + name) + "\r\n", "stub")));
        server.addReply(okReply("moved"));
        ASSERT_EQ(Open(Url("/from")), kResultOk);
        EXPECT_EQ(FinalUrl(), Url("/to/" + name));
        EXPECT_EQ(FileName(), name);
        EXPECT_EQ(ReadBody(), "moved");
    }
}

TEST_F(RedirectAuthTest, FollowsALocationWhateverTheStatus) {
    server.addReply(Reply().send(Redirect(Url("/real"), "HTTP/1.0 200 OK")));
    server.addReply(okReply("real"));
    ASSERT_EQ(Open(Url("/f")), kResultOk);
    EXPECT_EQ(FinalUrl(), Url("/real"));
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST_F(RedirectAuthTest, RefusesLocationsThatAreNotAbsoluteHttpUrls) {
    const std::vector<std::pair<std::string, int>> locations = {
        {"/relative/path", kResultFail},
        {"other.bin", kResultFail},
        {"ftp://127.0.0.1/x", kResultFail},
        {"", kResultFail},
        {Url("/a\x01") + "b", kResultFail},
        {Url("/a\x7f"), kResultFail},
        {"http://no-such-host.invalid/x", kSocketNameNotFound},
        {Url("/") + std::string(2000, 'x'), kResultFail},
    };
    for (const auto& location : locations) {
        server.addReply(Reply().send(Redirect(location.first)));
    }
    size_t connections = 0;
    for (const auto& [location, result] : locations) {
        SCOPED_TRACE(location.substr(0, 60));
        status = 0;
        EXPECT_EQ(Open(Url("/f")), result);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(client.IsOpen());
        EXPECT_EQ(server.connectionCount(), ++connections);
    }
}

TEST_F(RedirectAuthTest, StopsARedirectionLoopAfterTwentyHops) {
    server.setFallback([this](const std::string&) { return Reply().send(Redirect(Url("/loop"))); });
    EXPECT_EQ(Open(Url("/loop")), kHttpTooManyRedirects);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(server.connectionCount(), kHttpMaxRedirects + 1);
}

TEST_F(RedirectAuthTest, TwentyRedirectionsAreFollowed) {
    for (DWORD i = 0; i < kHttpMaxRedirects; ++i) {
        server.addReply(Reply().send(Redirect(Url("/hop" + std::to_string(i + 1)))));
    }
    server.addReply(okReply("end"));
    ASSERT_EQ(Open(Url("/hop0")), kResultOk);
    EXPECT_EQ(FinalUrl(), Url("/hop20"));
    EXPECT_EQ(ReadBody(), "end");
}

TEST_F(RedirectAuthTest, HandsTheQuotedRealmToTheCallbackAndRetriesWithAuthorization) {
    server.addReply(Reply().send(Challenge("Basic realm=\"files\"")));
    server.addReply(okReply("secret data"));
    ASSERT_EQ(Open(Url("/private/f")), kResultOk);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(prompt.realms, (std::vector<std::string>{"\"files\""}));
    EXPECT_EQ(prompt.buffersEmpty, (std::vector<bool>{true}));
    EXPECT_EQ(ReadBody(), "secret data");
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.request(0), ExpectedRequest("/private/f", Host(), 0));
    EXPECT_EQ(server.request(1), ExpectedRequest("/private/f", Host(), 0, kUserSecret));
    // The client's memory of the request keeps no credentials.
    EXPECT_EQ(A(client.LastRequest()),
              ExpectedRequest("/private/f", Host(), 0, "Authorization: Basic (not kept)\r\n"));

    // The next open starts without credentials: empty buffers, no Authorization line.
    server.addReply(Reply().send(Challenge("Basic realm=\"files\", charset=\"UTF-8\"")));
    server.addReply(okReply("again"));
    ASSERT_EQ(Open(Url("/private/g")), kResultOk);
    EXPECT_EQ(prompt.realms.back(), "\"files\", charset=\"UTF-8\"");
    EXPECT_EQ(prompt.buffersEmpty.back(), true);
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.request(2), ExpectedRequest("/private/g", Host(), 0));
}

TEST_F(RedirectAuthTest, A401WithoutAUsableBasicChallengeIsRefused) {
    const std::vector<std::string> replies = {
        Challenge("Digest realm=\"files\", nonce=\"1\""),
        Challenge("Basic realm=files"),
        Response("HTTP/1.0 401 Unauthorized", "", ""),
    };
    for (const std::string& reply : replies) server.addReply(Reply().send(reply));
    for (size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Open(Url("/f")), kHttpRefused);
        EXPECT_EQ(status, 401);
    }
    EXPECT_TRUE(prompt.realms.empty());
    EXPECT_EQ(server.connectionCount(), replies.size());
}

TEST_F(RedirectAuthTest, TheBasicSchemeAndItsHeaderHaveNoLetterCase) {
    const std::vector<std::pair<std::string, std::string>> challenges = {
        {"WWW-Authenticate", "basic realm=\"a\""},
        {"www-authenticate", "BASIC REALM=\"b\""},
        {"WWW-AUTHENTICATE", "bAsIc Realm=\"c\""},
    };
    for (const auto& [name, value] : challenges) {
        SCOPED_TRACE(value);
        server.addReply(Reply().send(
            Response("HTTP/1.0 401 Unauthorized", name + ": " + value + "\r\n", "denied")));
        server.addReply(okReply("in"));
        ASSERT_EQ(Open(Url("/p")), kResultOk);
        EXPECT_EQ(prompt.realms.back(), value.substr(value.find('"')));
        ASSERT_TRUE(server.waitForRequests(2 * prompt.realms.size()));
        EXPECT_EQ(server.request(2 * prompt.realms.size() - 1),
                  ExpectedRequest("/p", Host(), 0, kUserSecret));
    }
}

TEST_F(RedirectAuthTest, ADeclinedPromptEndsOpenWithTheCallbacksResult) {
    prompt.answer = 0;
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    EXPECT_EQ(Open(Url("/f")), 0);
    prompt.answer = -5;
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    EXPECT_EQ(Open(Url("/f")), -5);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(server.connectionCount(), 2u);

    EXPECT_EQ(client.ClearCredentialsCallback(), kResultOk);
    EXPECT_EQ(client.ClearCredentialsCallback(), kResultNo);
    EXPECT_EQ(client.SetCredentialsCallback(nullptr, 0), kResultNullArgument);
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    EXPECT_EQ(Open(Url("/f")), kHttpRefused);
    EXPECT_EQ(prompt.realms.size(), 2u);
}

TEST_F(RedirectAuthTest, WrongCredentialsAreAskedForAgainButNotForever) {
    server.setFallback(
        [](const std::string&) { return Reply().send(Challenge("Basic realm=\"r\"")); });
    EXPECT_EQ(Open(Url("/f")), kHttpRefused);
    EXPECT_EQ(prompt.realms.size(), kHttpMaxCredentialPrompts);
    EXPECT_EQ(server.connectionCount(), kHttpMaxCredentialPrompts + 1);
}

TEST_F(RedirectAuthTest, CarriesCredentialsOnlyWhileTheHostStaysTheSame) {
    // 401, credentials, then a redirection on the same host: Authorization goes along.
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    server.addReply(Reply().send(Redirect(Url("/same"))));
    server.addReply(okReply("same host"));
    ASSERT_EQ(Open(Url("/a")), kResultOk);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.request(2), ExpectedRequest("/same", Host(), 0, kUserSecret));

    // ... to another host name: no Authorization, and not later on the first host either.
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    server.addReply(Reply().send(Redirect(LocalhostUrl("/other"))));
    server.addReply(Reply().send(Redirect(Url("/back"))));
    server.addReply(okReply("other host"));
    ASSERT_EQ(Open(Url("/b")), kResultOk);
    ASSERT_TRUE(server.waitForRequests(7));
    EXPECT_EQ(server.request(4), ExpectedRequest("/b", Host(), 0, kUserSecret));
    EXPECT_EQ(server.request(5),
              ExpectedRequest("/other", "localhost:" + std::to_string(server.port()), 0));
    EXPECT_EQ(server.request(6), ExpectedRequest("/back", Host(), 0));
    EXPECT_EQ(prompt.realms.size(), 2u);
}

// The Referer (the page the user came from) goes back to the given URL's scheme, host and
// port only: not to another name or port a server redirects to, also not on a re-request
// from a position there, and again once a redirection comes back.
TEST_F(RedirectAuthTest, SendsTheRefererOnlyToTheGivenUrlsOrigin) {
    qb::test::ScriptedServer other;
    other.addReply(Reply().send(Redirect(Url("/back"))));
    ASSERT_TRUE(other.start());
    const std::string otherHost = "127.0.0.1:" + std::to_string(other.port());
    headers.SetWide(TEXT("Referer"), U(Url("/")).c_str());
    const std::string referer = "Referer: " + Url("/") + "\r\n";
    server.addReply(Reply().send(Redirect(LocalhostUrl("/name"))));
    server.addReply(Reply().send(Redirect("http://" + otherHost + "/port")));
    server.addReply(okReply("back"));
    ASSERT_EQ(Open(Url("/given")), kResultOk);
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(other.waitForRequests(1));
    const std::string localhost = "localhost:" + std::to_string(server.port());
    EXPECT_EQ(server.request(0), ExpectedRequest("/given", Host(), 0, referer));
    EXPECT_EQ(server.request(1), ExpectedRequest("/name", localhost, 0));
    EXPECT_EQ(other.request(0), ExpectedRequest("/port", otherHost, 0));
    EXPECT_EQ(server.request(2), ExpectedRequest("/back", Host(), 0, referer));

    server.addReply(Reply().send(Redirect(LocalhostUrl("/elsewhere"))));
    server.addResponder(qb::test::rangeResponder("0123456789"));
    server.addResponder(qb::test::rangeResponder("0123456789"));
    ASSERT_EQ(Open(Url("/again")), kResultOk);
    const int64_t offset = 4;
    ASSERT_EQ(client.Seek(&offset, nullptr, kSeekBegin), kResultOk);
    ASSERT_TRUE(server.waitForRequests(6));
    EXPECT_EQ(server.request(4), ExpectedRequest("/elsewhere", localhost, 0));
    EXPECT_EQ(server.request(5), ExpectedRequest("/elsewhere", localhost, 4));
}

TEST_F(RedirectAuthTest, AHostNameInOtherLetterCaseIsTheSameHost) {
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    server.addReply(
        Reply().send(Redirect("http://LOCALHOST:" + std::to_string(server.port()) + "/upper")));
    server.addReply(okReply("ok"));
    ASSERT_EQ(Open(LocalhostUrl("/a")), kResultOk);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(
        server.request(2),
        ExpectedRequest("/upper", "LOCALHOST:" + std::to_string(server.port()), 0, kUserSecret));
}

TEST_F(RedirectAuthTest, ARedirectedServerAsksForItsOwnCredentials) {
    server.addReply(Reply().send(Challenge("Basic realm=\"first\"")));
    server.addReply(Reply().send(Redirect(LocalhostUrl("/x"))));
    server.addReply(Reply().send(Challenge("Basic realm=\"second\"")));
    server.addReply(okReply("x"));
    ASSERT_EQ(Open(Url("/a")), kResultOk);
    EXPECT_EQ(prompt.realms, (std::vector<std::string>{"\"first\"", "\"second\""}));
    // Each prompt names the server the credentials go to, and offers nothing typed before.
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(prompt.origins,
              (std::vector<std::string>{"http://127.0.0.1:" + port, "http://localhost:" + port}));
    EXPECT_EQ(prompt.buffersEmpty, (std::vector<bool>{true, true}));
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.request(3),
              ExpectedRequest("/x", "localhost:" + std::to_string(server.port()), 0, kUserSecret));
}

// Credentials in the URL are sent with the first request and with every re-request to the
// same server (a retry from a position), not to another host, and never in a request line
// or the final URL.
TEST_F(RedirectAuthTest, CredentialsInTheUrlGoWithEveryRequestToTheirServer) {
    const std::string withCredentials = "http://user:secret@" + Host();
    server.addReply(okReply(std::string(100, 'a')));
    ASSERT_EQ(Open(withCredentials + "/f"), kResultOk);
    EXPECT_EQ(FinalUrl(), Url("/f"));
    server.addReply(Reply().send(Response(
        "HTTP/1.0 206 Partial Content", "Content-Range: bytes 30-99/100\r\nContent-Length: 70\r\n",
        std::string(70, 'b'))));
    EXPECT_EQ(client.Reopen(30), kResultOk);
    EXPECT_EQ(A(client.LastRequest()).find("dXNlcjpzZWNyZXQ="), std::string::npos);
    server.addReply(Reply().send(Redirect(LocalhostUrl("/other"))));
    server.addReply(okReply("other host"));
    ASSERT_EQ(Open(withCredentials + "/g"), kResultOk);
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.request(0), ExpectedRequest("/f", Host(), 0, kUserSecret));
    EXPECT_EQ(server.request(1), ExpectedRequest("/f", Host(), 30, kUserSecret));
    EXPECT_EQ(server.request(2), ExpectedRequest("/g", Host(), 0, kUserSecret));
    EXPECT_EQ(server.request(3),
              ExpectedRequest("/other", "localhost:" + std::to_string(server.port()), 0));
    EXPECT_TRUE(prompt.realms.empty());

    // Through a proxy the request line names the URL without them.
    server.addReply(okReply("via proxy"));
    ASSERT_EQ(client.SetProxy(TEXT("localhost"), static_cast<WORD>(server.port())), kResultOk);
    ASSERT_EQ(Open("http://user:secret@localhost:1/p"), kResultOk);
    ASSERT_TRUE(server.waitForRequests(5));
    EXPECT_EQ(server.request(4),
              ExpectedRequest("http://localhost:1/p", "localhost:1", 0, kUserSecret));
}

// ---- Through a proxy (the scripted server) ----------------------------------------------

constexpr const char* kOnlyTheProxyKnows = "only-the-proxy-knows.invalid";
constexpr const char* kProxyUserSecret = "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";
constexpr const char* kProxyPuPp = "Proxy-Authorization: Basic cHU6cHA=\r\n"; // pu:pp

std::string ProxyChallenge() {
    return Response("HTTP/1.0 407 Proxy Authentication Required",
                    "Proxy-Authenticate: Basic realm=\"office\"\r\n", "");
}
// A tunnel opened and closed at once: the handshake inside it fails, the CONNECT is recorded.
Reply TunnelThenClose() {
    return Reply().send("HTTP/1.0 200 Connection established\r\n\r\n").close();
}
std::string Connect(const std::string& authority, const std::string& more = "") {
    return "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n" + more + "\r\n";
}

class ProxyTest : public RedirectAuthTest {
protected:
    std::string ProxyOrigin() const {
        return "proxy http://127.0.0.1:" + std::to_string(server.port());
    }
    int UseProxy(LPCWSTR user = nullptr, LPCWSTR password = nullptr) {
        return client.SetProxy(TEXT("127.0.0.1"), static_cast<WORD>(server.port()), user, password);
    }
};

// The server's name is never looked up here: a name only the proxy knows still reaches it,
// over http (the whole URL) and https (CONNECT). The proxy's credentials go with the first
// request, a re-request from a position and CONNECT; the server's own never go on CONNECT.
TEST_F(ProxyTest, OnlyTheProxyResolvesAndGetsItsCredentialsOnEveryRequest) {
    ASSERT_EQ(UseProxy(TEXT("pu"), TEXT("pp")), kResultOk);
    const std::string url = "http://" + std::string(kOnlyTheProxyKnows) + "/f";
    server.addReply(okReply(std::string(100, 'a')));
    ASSERT_EQ(Open(url), kResultOk);
    server.addReply(Reply().send(Response(
        "HTTP/1.0 206 Partial Content", "Content-Range: bytes 30-99/100\r\nContent-Length: 70\r\n",
        std::string(70, 'b'))));
    EXPECT_EQ(client.Reopen(30), kResultOk);
    server.addReply(TunnelThenClose());
    EXPECT_LT(Open("https://user:secret@" + std::string(kOnlyTheProxyKnows) + ":8443/g"), 0);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.request(0), ExpectedRequest(url, kOnlyTheProxyKnows, 0, kProxyPuPp));
    EXPECT_EQ(server.request(1), ExpectedRequest(url, kOnlyTheProxyKnows, 30, kProxyPuPp));
    EXPECT_EQ(server.request(2), Connect(std::string(kOnlyTheProxyKnows) + ":8443", kProxyPuPp));
    EXPECT_TRUE(prompt.realms.empty());
}

// A 407, to a request or to CONNECT: the prompt names the proxy (not the server), and the
// same request goes again with what was typed; the next open through the same proxy takes
// it without asking.
TEST_F(ProxyTest, A407OpensThePromptForTheProxyAndRetries) {
    ASSERT_EQ(UseProxy(), kResultOk);
    const std::string url = "http://" + std::string(kOnlyTheProxyKnows) + "/f";
    server.addReply(Reply().send(ProxyChallenge()));
    server.addReply(okReply("through"));
    ASSERT_EQ(Open(url), kResultOk);
    EXPECT_EQ(ReadBody(), "through");
    EXPECT_EQ(prompt.origins, (std::vector<std::string>{ProxyOrigin()}));
    EXPECT_EQ(prompt.realms, (std::vector<std::string>{"\"office\""}));
    server.addReply(okReply("again"));
    ASSERT_EQ(Open(url), kResultOk);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.request(0), ExpectedRequest(url, kOnlyTheProxyKnows, 0));
    EXPECT_EQ(server.request(1), ExpectedRequest(url, kOnlyTheProxyKnows, 0, kProxyUserSecret));
    EXPECT_EQ(server.request(2), ExpectedRequest(url, kOnlyTheProxyKnows, 0, kProxyUserSecret));

    ASSERT_EQ(UseProxy(), kResultOk); // a proxy set anew forgets what was typed
    server.addReply(Reply().send(ProxyChallenge()));
    server.addReply(TunnelThenClose());
    EXPECT_LT(Open("https://" + std::string(kOnlyTheProxyKnows) + "/g"), 0);
    ASSERT_TRUE(server.waitForRequests(5));
    EXPECT_EQ(server.request(3), Connect(std::string(kOnlyTheProxyKnows) + ":443"));
    EXPECT_EQ(server.request(4),
              Connect(std::string(kOnlyTheProxyKnows) + ":443", kProxyUserSecret));
    EXPECT_EQ(prompt.origins, (std::vector<std::string>{ProxyOrigin(), ProxyOrigin()}));
}

// Without a prompt, with the prompt declined, or with wrong credentials given at once, a 407
// ends the open with its own result and the status 407; a server's own 407 (no proxy) stays
// a refused status.
TEST_F(ProxyTest, A407WithoutCredentialsEndsTheOpenAtOnce) {
    struct Case {
        const char* what;
        bool callback;
        int answer;
        bool https;
        size_t connections; // of this case
        int result;
    } cases[] = {
        {"hidden, request", false, 1, false, 1, kHttpProxyAuthRequired},
        {"hidden, CONNECT", false, 1, true, 1, kHttpProxyAuthRequired},
        {"declined, request", true, 0, false, 1, kHttpProxyAuthRequired},
        {"declined, CONNECT", true, -1, true, 1, kHttpProxyAuthRequired},
        {"no proxy: the server's 407", false, 1, false, 1, kHttpRefused},
    };
    size_t connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool proxied = std::string(c.what).find("no proxy") == std::string::npos;
        if (proxied) {
            ASSERT_EQ(UseProxy(), kResultOk);
        } else {
            client.ClearProxy();
        }
        if (c.callback) {
            prompt.answer = c.answer;
            client.SetCredentialsCallback(AnswerPrompt, reinterpret_cast<DWORD_PTR>(&prompt));
        } else {
            client.ClearCredentialsCallback();
        }
        server.addReply(Reply().send(ProxyChallenge()));
        status = 0;
        const std::string url =
            c.https ? "https://" + std::string(kOnlyTheProxyKnows) + "/f"
                    : (proxied ? "http://" + std::string(kOnlyTheProxyKnows) : Url("")) + "/f";
        EXPECT_EQ(Open(url), c.result);
        EXPECT_EQ(status, 407);
        EXPECT_EQ(client.LastStatus(), 407u);
        EXPECT_FALSE(client.IsOpen());
        connections += c.connections;
        EXPECT_EQ(server.connectionCount(), connections);
    }
    EXPECT_EQ(prompt.origins, (std::vector<std::string>{ProxyOrigin(), ProxyOrigin()}));
}

// The proxy is chosen for every URL: a redirection to a host that no_proxy names leaves the
// proxy, and its credentials stay behind; the server's credentials go where the server is.
TEST_F(ProxyTest, ARedirectionThatLeavesTheProxyTakesNoProxyCredentials) {
    ProxyChoice choice;
    ASSERT_EQ(choice.SetProxy(TEXT("127.0.0.1"), static_cast<WORD>(server.port()), TEXT("pu"),
                              TEXT("pp")),
              kResultOk);
    ASSERT_EQ(choice.SetBypass(TEXT("example.invalid, .LOCALHOST")), kResultOk);
    ASSERT_EQ(client.SetProxyChoice(choice), kResultOk);
    server.addReply(Reply().send(Challenge("Basic realm=\"r\"")));
    server.addReply(Reply().send(Redirect(LocalhostUrl("/direct"))));
    server.addReply(okReply("direct"));
    const std::string url = "http://" + std::string(kOnlyTheProxyKnows) + "/a";
    ASSERT_EQ(Open(url), kResultOk);
    EXPECT_FALSE(client.UsesProxy());
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.request(0), ExpectedRequest(url, kOnlyTheProxyKnows, 0, kProxyPuPp));
    EXPECT_EQ(server.request(1),
              ExpectedRequest(url, kOnlyTheProxyKnows, 0, std::string(kUserSecret) + kProxyPuPp));
    EXPECT_EQ(server.request(2),
              ExpectedRequest("/direct", "localhost:" + std::to_string(server.port()), 0));
    EXPECT_EQ(prompt.origins,
              (std::vector<std::string>{"http://" + std::string(kOnlyTheProxyKnows) + ":80"}));
}

} // namespace
} // namespace httpclient_test
