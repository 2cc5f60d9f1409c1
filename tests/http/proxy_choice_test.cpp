// Proxy choice: proxy URLs as the environment writes them, no_proxy matching, and which
// variable wins for which scheme (the registry's proxy over all of them).
#include <string>

#include <gtest/gtest.h>

#include "base/Results.h"
#include "http/ProxyChoice.h"
#include "tests/http/httpclient_test.h"
#include "tests/platform/scoped_env.h"

namespace {

using httpclient_test::A;
using httpclient_test::U;

TEST(ProxyChoiceTest, ReadsProxyUrlsAsTheEnvironmentWritesThem) {
    struct Case {
        const char* text;
        int result;
        const char* host;
        WORD port;
        const char* user;
        const char* password;
    } cases[] = {
        {"proxy.example:3128", 1, "proxy.example", 3128, "", ""},
        {"proxy.example", 1, "proxy.example", kProxyUrlDefaultPort, "", ""},
        {"http://proxy.example", 1, "proxy.example", kProxyUrlDefaultPort, "", ""},
        {"http://proxy.example:8080/", 1, "proxy.example", 8080, "", ""},
        {"HTTP://Proxy.Example:80", 1, "Proxy.Example", 80, "", ""},
        {"http://alice:s%40cret@proxy.example:3128/", 1, "proxy.example", 3128, "alice", "s@cret"},
        {"alice:pw@10.0.0.1:8000", 1, "10.0.0.1", 8000, "alice", "pw"},
        {"http://bob@proxy.example:3128", 1, "proxy.example", 3128, "bob", ""},
        {"http://[::1]:3128", 1, "::1", 3128, "", ""},
        {"[fe80::1]", 1, "fe80::1", kProxyUrlDefaultPort, "", ""},
        {"  proxy.example:3128  ", 1, "proxy.example", 3128, "", ""},
        {"http://proxy.example:", 1, "proxy.example", kProxyUrlDefaultPort, "", ""},
        // Not an http proxy, or no proxy at all.
        {"https://proxy.example:443", -1, "", 0, "", ""},
        {"socks5://proxy.example:1080", -1, "", 0, "", ""},
        {"socks5h://proxy.example", -1, "", 0, "", ""},
        {"", -1, "", 0, "", ""},
        {"http://", -1, "", 0, "", ""},
        {"proxy.example:99999", -1, "", 0, "", ""},
        {"proxy.example:80x", -1, "", 0, "", ""},
        {"http://[nothex]:80", -1, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProxyServer proxy;
        const std::u16string text = U(c.text);
        EXPECT_EQ(ProxyParseUrl(text.c_str(), &proxy), c.result);
        EXPECT_EQ(A(proxy.host), c.host);
        EXPECT_EQ(proxy.port, c.port);
        EXPECT_EQ(A(proxy.userId), c.user);
        EXPECT_EQ(A(proxy.password), c.password);
    }
    EXPECT_EQ(ProxyParseUrl(nullptr, nullptr), kResultNullArgument);
}

TEST(ProxyChoiceTest, NoProxyNamesHostsDomainsAndAddresses) {
    struct Case {
        const char* list;
        const char* host;
        bool bypassed;
    } cases[] = {
        {"example.com", "example.com", true},
        {"example.com", "www.example.com", true},
        {"example.com", "a.b.example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil", false},
        {".example.com", "example.com", true},
        {".example.com", "www.example.com", true},
        {"EXAMPLE.com", "Www.Example.COM", true},
        {"example.com.", "www.example.com.", true},
        {"www.example.com", "example.com", false},
        {"a.test,b.test", "b.test", true},
        {"a.test, b.test ,c.test", "c.test", true},
        {"a.test b.test", "b.test", true},
        {",,a.test,,", "a.test", true},
        {"*", "anything.at.all", true},
        {"*", "127.0.0.1", true},
        {"*.example.com", "www.example.com", false}, // not a pattern: "*" stands alone
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.30", false},
        {"::1", "::1", true},
        {"[::1]", "::1", true},
        {"localhost,127.0.0.1", "127.0.0.1", true},
        {"", "example.com", false},
        {".", "example.com", false},
        {"com", "example.com", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(ProxyBypassed(U(c.list).c_str(), U(c.host).c_str()), c.bypassed);
    }
    EXPECT_FALSE(ProxyBypassed(nullptr, u"a"));
}

// Which variable each scheme reads (lowercase first, HTTP_PROXY never), that the registry's
// proxy wins when on, and that no_proxy bypasses whichever proxy is in use.
TEST(ProxyChoiceTest, TheRegistryWinsThenTheEnvironmentAsCurlReadsIt) {
    struct Case {
        const char* what;
        bool registry;
        const char* httpLower;
        const char* httpsLower;
        const char* httpsUpper;
        const char* allLower;
        const char* allUpper;
        const char* httpUpper;
        const char* noProxy;
        const char* noProxyUpper;
        const char* forHttp; // "host:port", or "" for a direct connection
        const char* forHttps;
    } cases[] = {
        {"nothing set", false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, "", ""},
        {"HTTP_PROXY is never read", false, nullptr, nullptr, nullptr, nullptr, nullptr, "evil:1",
         nullptr, nullptr, "", ""},
        {"each scheme its own", false, "h:1", "s:2", nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, "h:1", "s:2"},
        {"https_proxy before HTTPS_PROXY", false, nullptr, "s:2", "S:3", nullptr, nullptr, nullptr,
         nullptr, nullptr, "", "s:2"},
        {"HTTPS_PROXY alone", false, nullptr, nullptr, "S:3", nullptr, nullptr, nullptr, nullptr,
         nullptr, "", "S:3"},
        {"all_proxy for the rest", false, "h:1", nullptr, nullptr, "a:4", "A:5", nullptr, nullptr,
         nullptr, "h:1", "a:4"},
        {"ALL_PROXY last", false, nullptr, nullptr, nullptr, nullptr, "A:5", nullptr, nullptr,
         nullptr, "A:5", "A:5"},
        {"an empty value is unset", false, "", "", nullptr, "a:4", nullptr, nullptr, nullptr,
         nullptr, "a:4", "a:4"},
        {"an unusable value: direct", false, "socks5://x:1", nullptr, nullptr, "a:4", nullptr,
         nullptr, nullptr, nullptr, "", "a:4"},
        {"the registry wins", true, "h:1", "s:2", nullptr, "a:4", nullptr, nullptr, nullptr,
         nullptr, "reg:3128", "reg:3128"},
        {"no_proxy bypasses the registry's", true, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, "target.test", nullptr, "", ""},
        {"no_proxy before NO_PROXY", false, "h:1", "s:2", nullptr, nullptr, nullptr, nullptr,
         "other.test", "target.test", "h:1", "s:2"},
        {"NO_PROXY alone", false, "h:1", "s:2", nullptr, nullptr, nullptr, nullptr, nullptr,
         ".test", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.set("http_proxy", c.httpLower);
        env.set("https_proxy", c.httpsLower);
        env.set("HTTPS_PROXY", c.httpsUpper);
        env.set("all_proxy", c.allLower);
        env.set("ALL_PROXY", c.allUpper);
        env.set("HTTP_PROXY", c.httpUpper);
        env.set("no_proxy", c.noProxy);
        env.set("NO_PROXY", c.noProxyUpper);
        ProxyChoice choice;
        ASSERT_EQ(choice.Load(c.registry, u"reg", 3128, u"u", u"p"), kResultOk);
        for (bool secure : {false, true}) {
            const ProxyServer* proxy = choice.Choose(secure, u"target.test");
            const std::string got =
                proxy == nullptr ? "" : A(proxy->host) + ":" + std::to_string(proxy->port);
            EXPECT_EQ(got, secure ? c.forHttps : c.forHttp) << (secure ? "https" : "http");
        }
    }
    // The registry's proxy needs a host; its credentials come along.
    ProxyChoice choice;
    EXPECT_EQ(choice.Load(true, u"", 8080, nullptr, nullptr), kResultFail);
    ASSERT_EQ(choice.Load(true, u"reg", 8080, u"user", u"pw"), kResultOk);
    ASSERT_NE(choice.Choose(true, u"x"), nullptr);
    EXPECT_EQ(A(choice.Choose(true, u"x")->userId), "user");
    EXPECT_EQ(A(choice.Choose(false, u"x")->password), "pw");
}

} // namespace
