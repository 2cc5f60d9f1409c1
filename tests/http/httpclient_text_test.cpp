// The HTTP client's texts without a network: URL splitting, server file names,
// Basic credentials, status lines and the 64-bit numbers of the response.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Results.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/HttpUrl.h"
#include "tests/http/httpclient_test.h"

namespace {

using httpclient_test::A;
using httpclient_test::U;

struct SplitCase {
    std::u16string url;
    int result;
    std::string authority;
    std::string hostName;
    WORD port;
    std::string path;
    std::string hostLine;
    bool secure = false;
};

TEST(HttpSplitUrl, TakesTheAuthorityAsWrittenAndTheHostAndPortToConnectTo) {
    const std::vector<SplitCase> cases = {
        {u"http://host/dir/file.zip", 1, "host", "host", 80, "/dir/file.zip", "host"},
        {u"http://host", 1, "host", "host", 80, "/", "host"},
        {u"http://10.1.2.3:8080/a?b=1", 1, "10.1.2.3:8080", "10.1.2.3", 8080, "/a?b=1",
         "10.1.2.3:8080"},
        // User information never reaches the Host line.
        {u"http://user:pw@host:81/x", 1, "user:pw@host:81", "host", 81, "/x", "host:81"},
        {u"http://a@b@host/x", 1, "a@b@host", "host", 80, "/x", "host"},
        {u"http://host:/x", 1, "host:", "host", 80, "/x", "host"},
        {u"http://host:080/x", 1, "host:080", "host", 80, "/x", "host"},
        {u"http://host:443/x", 1, "host:443", "host", 443, "/x", "host:443"},
        {u"http://host:65535/", 1, "host:65535", "host", 65535, "/", "host:65535"},
        {u"http://host/q?next=http://other/", 1, "host", "host", 80, "/q?next=http://other/",
         "host"},
        {u"http://host/\u65e5\u672c", 1, "host", "host", 80, "", "host"}, // path checked below
        {u"HTTP://host/", 1, "host", "host", 80, "/", "host"},
        // The authority ends at the first "/", "?" or "#" (RFC 3986); a "/" goes before them.
        {u"http://host?q=1", 1, "host", "host", 80, "/?q=1", "host"},
        {u"http://host:81#top", 1, "host:81", "host", 81, "/#top", "host:81"},
        {u"http://trusted.example#@127.0.0.1:8080/x", 1, "trusted.example", "trusted.example", 80,
         "/#@127.0.0.1:8080/x", "trusted.example"},
        {u"http://trusted.example?@127.0.0.1/x", 1, "trusted.example", "trusted.example", 80,
         "/?@127.0.0.1/x", "trusted.example"},
        {u"http://trusted.example%23@127.0.0.1:8080/x", 1, "trusted.example%23@127.0.0.1:8080",
         "127.0.0.1", 8080, "/x", "127.0.0.1:8080"},
        {u"http://host:8o?x", -1, "", "", 0, "", ""},
        {u"http://?q", -1, "", "", 0, "", ""},
        {u"http://#f", -1, "", "", 0, "", ""},
        {u"https://host/f", 1, "host", "host", 443, "/f", "host", true},
        {u"HttpS://Host:443", 1, "Host:443", "Host", 443, "/", "Host", true},
        {u"https://host:80/", 1, "host:80", "host", 80, "/", "host:80", true},
        {u"http://[::1]:8080/f.bin", 1, "[::1]:8080", "::1", 8080, "/f.bin", "[::1]:8080"},
        {u"https://u@[fe80::1:2]/", 1, "u@[fe80::1:2]", "fe80::1:2", 443, "/", "[fe80::1:2]", true},
        {u"http://[::ffff:1.2.3.4]:/", 1, "[::ffff:1.2.3.4]:", "::ffff:1.2.3.4", 80, "/",
         "[::ffff:1.2.3.4]"},
        // A name beyond ASCII is connected to and sent in its ASCII form; the authority
        // stays as written.
        {u"http://u@例え.テスト:8080/f", 1, "", "xn--r8jz45g.xn--zckzah", 8080, "/f",
         "xn--r8jz45g.xn--zckzah:8080"},
        {u"https://ＥＸ.Bücher.de/", 1, "", "ex.xn--bcher-kva.de", 443, "/", "ex.xn--bcher-kva.de",
         true},
        {u"http://☃.net/", kHttpInvalidHostName, "", "", 0, "", ""},
        {u"http://例え　x/", kHttpInvalidHostName, "", "", 0, "", ""},
        {u"http://[::1]x/", -1, "", "", 0, "", ""},
        {u"http://[::1/", -1, "", "", 0, "", ""},
        {u"http://[]/", -1, "", "", 0, "", ""},
        {u"http://[host]/", -1, "", "", 0, "", ""},
        {u"http://[::1%25eth0]/", -1, "", "", 0, "", ""},
        {u"http://[::1]:0/", -1, "", "", 0, "", ""},
        {u"ftp://host/", -1, "", "", 0, "", ""},
        {u"httpss://host/", -1, "", "", 0, "", ""},
        {u" http://host/", -1, "", "", 0, "", ""},
        {u"http:/host/", -1, "", "", 0, "", ""},
        {u"http:///x", -1, "", "", 0, "", ""},
        {u"https:///x", -1, "", "", 0, "", ""},
        {u"http://user@/x", -1, "", "", 0, "", ""},
        {u"http://host:0/", -1, "", "", 0, "", ""},
        {u"http://host:65536/", -1, "", "", 0, "", ""},
        {u"http://host:8o/", -1, "", "", 0, "", ""},
        {u"http://host/a\rb", -1, "", "", 0, "", ""},
        {u"http://host/a\nHost: evil", -1, "", "", 0, "", ""},
        {u"http://host/a\tb", -1, "", "", 0, "", ""},
        {u"http://host/a\x7f", -1, "", "", 0, "", ""},
        {u"http://ho\x01st/", -1, "", "", 0, "", ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(A(c.url.c_str()));
        HttpUrlParts parts;
        ASSERT_EQ(HttpSplitUrl(c.url.c_str(), &parts), c.result);
        if (c.result != kResultOk) continue;
        if (!c.authority.empty()) {
            EXPECT_EQ(A(parts.authority), c.authority);
        }
        EXPECT_EQ(A(parts.hostName), c.hostName);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(A(parts.hostLine), c.hostLine);
        EXPECT_EQ(parts.secure, c.secure);
        if (!c.path.empty()) {
            EXPECT_EQ(A(parts.url + parts.pathStart), c.path);
        }
    }
    HttpUrlParts parts;
    EXPECT_EQ(HttpSplitUrl(nullptr, &parts), kResultNullArgument);
    EXPECT_EQ(HttpSplitUrl(u"http://h/", nullptr), kResultNullArgument);
}

// A name beyond ASCII is shown as written, and a proxy is asked for the URL with its ASCII
// form and without the user information.
TEST(HttpSplitUrl, ShowsTheNameAsWrittenAndAsksAProxyInAscii) {
    struct Case {
        std::u16string url;
        std::u16string shown;
        std::string proxyTarget;
    };
    const std::vector<Case> cases = {
        {u"http://u:p@\u4f8b\u3048.\u30c6\u30b9\u30c8/a?b", u"\u4f8b\u3048.\u30c6\u30b9\u30c8",
         "http://xn--r8jz45g.xn--zckzah/a?b"},
        {u"HTTP://B\u00fccher.de:81/", u"B\u00fccher.de", "HTTP://xn--bcher-kva.de:81/"},
        {u"http://Host:80/x", u"Host", "http://Host/x"},
        {u"http://[::1]:8080", u"::1", "http://[::1]:8080/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxyTarget);
        HttpUrlParts parts;
        ASSERT_EQ(HttpSplitUrl(c.url.c_str(), &parts), kResultOk);
        EXPECT_EQ(std::u16string(parts.shownHostName), c.shown);
        WCHAR target[kHttpUrlCapacity];
        ASSERT_EQ(HttpRequestTarget(&parts, true, target, kHttpUrlCapacity), kResultOk);
        EXPECT_EQ(A(target), c.proxyTarget);
        const DWORD fits = DWORD(c.proxyTarget.size()) + 1;
        EXPECT_EQ(HttpRequestTarget(&parts, true, target, fits), kResultOk);
        EXPECT_EQ(HttpRequestTarget(&parts, true, target, fits - 1), kResultFail);
        EXPECT_EQ(target[0], 0);
    }
}

// Credentials a URL carries: percent-decoded, split at the first ":" before the last "@" of
// the authority; the URL shown without them keeps everything else as written.
TEST(HttpSplitUrl, CredentialsInTheUrlAndTheUrlWithoutThem) {
    struct Case {
        std::u16string url;
        int found;
        std::string userId, password, shown;
    };
    const std::vector<Case> cases = {
        {u"http://host/f", 0, "", "", "http://host/f"},
        {u"http://user:pass@host:81/f", 1, "user", "pass", "http://host:81/f"},
        {u"HTTPS://user@host", 1, "user", "", "HTTPS://host"},
        {u"http://u:p:q@host/", 1, "u", "p:q", "http://host/"},
        {u"http://a@b:c@host/", 1, "a@b", "c", "http://host/"},
        {u"http://us%65r:p%40ss%3A@h/x", 1, "user", "p@ss:", "http://h/x"},
        {u"http://:@h/", 1, "", "", "http://h/"},
        {u"http://u:p@[::1]:8/f?x=a@b", 1, "u", "p", "http://[::1]:8/f?x=a@b"},
        // An "@" after the authority is part of the path, not user information.
        {u"http://host/a@b", 0, "", "", "http://host/a@b"},
        {u"http://host?a@b/c", 0, "", "", "http://host?a@b/c"},
        {u"http://host#a:b@c", 0, "", "", "http://host#a:b@c"},
        {u"http://u:p@host?x=a@b", 1, "u", "p", "http://host?x=a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.url.c_str()));
        HttpUrlParts parts;
        ASSERT_EQ(HttpSplitUrl(c.url.c_str(), &parts), kResultOk);
        WCHAR userId[kHttpCredentialCapacity];
        WCHAR password[kHttpCredentialCapacity];
        EXPECT_EQ(HttpUrlCredentials(&parts, userId, password, kHttpCredentialCapacity), c.found);
        EXPECT_EQ(A(userId), c.userId);
        EXPECT_EQ(A(password), c.password);
        WCHAR shown[kHttpUrlCapacity];
        EXPECT_EQ(HttpUrlWithoutCredentials(c.url.c_str(), shown, kHttpUrlCapacity), kResultOk);
        EXPECT_EQ(A(shown), c.shown);
    }
    // Not an http URL: copied as it is. Too long: refused, never cut.
    WCHAR shown[8];
    EXPECT_EQ(HttpUrlWithoutCredentials(u"u:p@x", shown, 8), kResultOk);
    EXPECT_EQ(A(shown), "u:p@x");
    EXPECT_EQ(HttpUrlWithoutCredentials(u"http://u@host/", shown, 8), kResultFail);
    EXPECT_EQ(A(shown), "");
    HttpUrlParts parts;
    const std::u16string longUser =
        u"http://" + std::u16string(kHttpCredentialCapacity, u'u') + u"@h/";
    ASSERT_EQ(HttpSplitUrl(longUser.c_str(), &parts), kResultOk);
    WCHAR userId[kHttpCredentialCapacity];
    WCHAR password[kHttpCredentialCapacity];
    EXPECT_EQ(HttpUrlCredentials(&parts, userId, password, kHttpCredentialCapacity), kResultFail);
    EXPECT_EQ(A(userId), "");
}

TEST(HttpSplitUrl, RefusesWhatDoesNotFitRatherThanCuttingIt) {
    const std::u16string scheme = u"http://";
    HttpUrlParts parts;
    // The longest URL that fits, and one unit more.
    std::u16string url = scheme + u"h/" + std::u16string(kHttpUrlCapacity - 1 - 9, u'a');
    ASSERT_EQ(url.size(), kHttpUrlCapacity - 1);
    EXPECT_EQ(HttpSplitUrl(url.c_str(), &parts), kResultOk);
    EXPECT_EQ(HttpSplitUrl((url + u"a").c_str(), &parts), kResultFail);
    // Without a path the appended "/" must fit too.
    const std::u16string bare = scheme + std::u16string(kHttpUrlCapacity - 1 - 7, u'h');
    EXPECT_EQ(HttpSplitUrl(bare.c_str(), &parts), kResultFail);
    const std::u16string longHost = scheme + std::u16string(kHttpAuthorityCapacity, u'h') + u"/";
    EXPECT_EQ(HttpSplitUrl(longHost.c_str(), &parts), kResultFail);
    const std::u16string host = scheme + std::u16string(kHttpAuthorityCapacity - 1, u'h') + u"/";
    EXPECT_EQ(HttpSplitUrl(host.c_str(), &parts), kResultOk);
}

TEST(HttpParseDottedQuad, ReadsFourOctetsAndNothingThatContinuesAName) {
    struct Case {
        const char16_t* text;
        bool quad;
        DWORD address;
    };
    const std::vector<Case> cases = {
        {u"10.1.2.3", true, 0x0A010203},
        {u"127.0.0.1", true, 0x7F000001},
        {u"255.255.255.255", true, ~0u},
        {u"1.2.3.4:8080", true, 0x01020304},
        {u"1.2.3.4 ", true, 0x01020304},
        {u"1.2.3", false, 0},
        {u"1.2.3.256", false, 0},
        {u"1.2.3.4.example", false, 0},
        {u"1.2.3.4x", false, 0},
        {u"localhost", false, 0},
        {u"", false, 0},
        {u"1..2.3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.text));
        DWORD address = 0;
        EXPECT_EQ(HttpParseDottedQuad(c.text, &address), c.quad);
        if (c.quad) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST(HttpFileNameFromTarget, GivesOnePlainNameOrRefuses) {
    struct Case {
        const char16_t* target;
        int result;
        const char* name;
    };
    const std::vector<Case> cases = {
        {u"/dir/file.zip?x=1", 1, "file.zip"},
        {u"/dir/", 1, ""},
        {u"/", 1, ""},
        {u"/file", 1, "file"},
        {u"/dir/file.zip?next=/a/b", 1, "file.zip"},
        {u"http://host/dir/f.bin", 1, "f.bin"}, // the whole URL, as with a proxy
        {u"http://host/", 1, ""},
        {u"/dir/..", -1, ""},
        {u"/dir/.", -1, ""},
        {u"/dir/a\\b", -1, ""},
        {u"/dir/c:x", -1, ""},
        {u"/dir/a\x01", -1, ""},
        {u"noslash", -1, ""},
        {u"", -1, ""},
        {u"/dir/f.bin#part/x", 1, "f.bin"}, // the fragment is no part of the path
        // Escapes decoded as UTF-8 when that gives one plain name, else the name as written.
        {u"/a%20b.bin", 1, "a b.bin"},
        {u"/a%2Fb", 1, "a%2Fb"},
        {u"/a%5Cb", 1, "a%5Cb"},
        {u"/a%3Ab", 1, "a%3Ab"},
        {u"/a%3Fb", 1, "a%3Fb"},
        {u"/a%23b", 1, "a#b"},
        {u"/%2E%2E", 1, "%2E%2E"},
        {u"/%2e", 1, "%2e"},
        {u"/a%00b", 1, "a%00b"},
        {u"/a%0Ab", 1, "a%0Ab"},
        {u"/caf%E9", 1, "caf%E9"}, // not UTF-8
        {u"/100%", 1, "100%"},
        {u"/c:%41", -1, ""}, // neither form is plain
        // A decoded C1 or bidirectional control would make the name read as another.
        {u"/invoice%E2%80%AEfdp.exe", -1, ""},
        {u"/a%C2%9B31m.bin", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.target));
        WCHAR name[kHttpFileNameCapacity] = {u'?'};
        EXPECT_EQ(HttpFileNameFromTarget(c.target, name, kHttpFileNameCapacity), c.result);
        EXPECT_EQ(A(name), c.name);
    }
    WCHAR name[kHttpFileNameCapacity];
    ASSERT_EQ(HttpFileNameFromTarget(u"/d/%E6%97%A5%E6%9C%AC%20%E8%AA%9E.bin", name,
                                     kHttpFileNameCapacity),
              kResultOk);
    EXPECT_EQ(std::u16string(name), u"\u65e5\u672c \u8a9e.bin");
    WCHAR small[4];
    EXPECT_EQ(HttpFileNameFromTarget(u"/abc", small, 4), kResultOk);
    EXPECT_EQ(HttpFileNameFromTarget(u"/abcd", small, 4), kResultFail);
    EXPECT_EQ(A(small), "");
    EXPECT_EQ(HttpFileNameFromTarget(u"/a", nullptr, 4), kResultNullArgument);
    EXPECT_EQ(HttpFileNameFromTarget(u"/a", small, 0), kResultNullArgument);
}

// The request target as it goes on the wire: escaped where it must be, the fragment and the
// user information never sent.
TEST(HttpRequestTarget, EscapesWhatMustBeAndLeavesTheFragmentOut) {
    struct Case {
        std::u16string url;
        std::string origin;   // the target for the server itself
        std::string absolute; // the target for a proxy
    };
    const std::vector<Case> cases = {
        {u"http://h/dir/f.bin?a=1&b=%2F", "/dir/f.bin?a=1&b=%2F", "http://h/dir/f.bin?a=1&b=%2F"},
        {u"http://u:p@h:8080/a b#frag", "/a%20b", "http://h:8080/a%20b"},
        {u"HTTP://h:80?q", "/?q", "HTTP://h/?q"},
        {u"http://[::1]:81/x#", "/x", "http://[::1]:81/x"},
        {u"http://h/\u65e5\u672c \u8a9e.bin", "/%E6%97%A5%E6%9C%AC%20%E8%AA%9E.bin",
         "http://h/%E6%97%A5%E6%9C%AC%20%E8%AA%9E.bin"},
        {u"http://h/caf\u00e9?q=\u00e9", "/caf%C3%A9?q=%C3%A9", "http://h/caf%C3%A9?q=%C3%A9"},
        {u"http://h/\U0001F600", "/%F0%9F%98%80", "http://h/%F0%9F%98%80"},
        {u"http://h/\xd800x", "/%EF%BF%BDx", "http://h/%EF%BF%BDx"}, // a lone surrogate
        {u"http://h/\"<a>\"", "/%22%3Ca%3E%22", "http://h/%22%3Ca%3E%22"},
        {u"http://h/100%/%4g/%41", "/100%25/%254g/%41", "http://h/100%25/%254g/%41"},
        {u"http://h/a:b@c;d=e,f!$'()*+~[]", "/a:b@c;d=e,f!$'()*+~[]",
         "http://h/a:b@c;d=e,f!$'()*+~[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.url.c_str()));
        HttpUrlParts parts;
        ASSERT_EQ(HttpSplitUrl(c.url.c_str(), &parts), kResultOk);
        WCHAR target[kHttpRequestCapacity];
        ASSERT_EQ(HttpRequestTarget(&parts, false, target, kHttpRequestCapacity), kResultOk);
        EXPECT_EQ(A(target), c.origin);
        ASSERT_EQ(HttpRequestTarget(&parts, true, target, kHttpRequestCapacity), kResultOk);
        EXPECT_EQ(A(target), c.absolute);
    }
    // What does not fit is refused, never cut: "/", one escape and the terminator: 5 units.
    HttpUrlParts parts;
    ASSERT_EQ(HttpSplitUrl(u"http://h/ ", &parts), kResultOk);
    WCHAR small[4];
    EXPECT_EQ(HttpRequestTarget(&parts, false, small, 4), kResultFail);
    EXPECT_EQ(A(small), "");
    WCHAR enough[5];
    EXPECT_EQ(HttpRequestTarget(&parts, false, enough, 5), kResultOk);
    EXPECT_EQ(A(enough), "/%20");
    EXPECT_EQ(HttpRequestTarget(&parts, true, enough, 5), kResultFail);
    EXPECT_EQ(HttpRequestTarget(nullptr, false, small, 4), kResultNullArgument);
    EXPECT_EQ(HttpEncodeTarget(u"x", 1, nullptr, 5), kResultNullArgument);
}

TEST(HttpEncodeBasicCredentials, EncodesOnOneLineUpToTheLargestCredentials) {
    WCHAR encoded[kHttpBasicEncodedCapacity];
    ASSERT_EQ(HttpEncodeBasicCredentials(u"user", u"secret", encoded, kHttpBasicEncodedCapacity),
              kResultOk);
    EXPECT_EQ(A(encoded), "dXNlcjpzZWNyZXQ=");
    ASSERT_EQ(HttpEncodeBasicCredentials(u"", u"", encoded, kHttpBasicEncodedCapacity), kResultOk);
    EXPECT_EQ(A(encoded), "Og==");

    // 255 + 1 + 255 bytes: 684 characters, no line break anywhere.
    const std::u16string longest(kHttpCredentialBytes, u'a');
    ASSERT_EQ(HttpEncodeBasicCredentials(longest.c_str(), longest.c_str(), encoded,
                                         kHttpBasicEncodedCapacity),
              kResultOk);
    const std::string text = A(encoded);
    EXPECT_EQ(text.size(), kHttpBasicEncodedLength);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(0, 8), "YWFhYWFh");

    const std::u16string tooLong(kHttpCredentialBytes + 1, u'a');
    EXPECT_EQ(HttpEncodeBasicCredentials(tooLong.c_str(), u"p", encoded, kHttpBasicEncodedCapacity),
              kResultFail);
    EXPECT_EQ(HttpEncodeBasicCredentials(u"u", u"p", encoded, kHttpBasicEncodedCapacity - 1),
              kResultNullArgument);
}

TEST(HttpParseStatusLine, CountsTheNumbersThatMatch) {
    struct Case {
        const char* line;
        int numbers;
        DWORD status;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.0 200 OK", 3, 200},
        {"HTTP/1.0   404", 3, 404},
        {"HTTP/1.0 65736 Odd", 3, 65736},
        {"HTTP/1 200 OK", 1, 0},
        {"HTTP/1.0 OK", 2, 0},
        {"HTTP/x", 0, 0},
        {"ICY 200 OK", 0, 0},
        {"", 0, 0},
        {"HTTP/1.0 99999999999 Big", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DWORD status = 0;
        EXPECT_EQ(HttpParseStatusLine(c.line, &status), c.numbers);
        if (c.numbers == 3) {
            EXPECT_EQ(status, c.status);
        }
    }
}

TEST(HttpParseReasonPhrase, KeepsPrintableAsciiWithinItsBound) {
    const std::string longReason(100, 'r');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTP/1.1 404 Not Found", "Not Found"},
        {"HTTP/1.0   502    Bad Gateway  ", "Bad Gateway"},
        {"HTTP/1.0 400", ""},
        {"HTTP/1.0 503 Service\x01Unavailable\x7f", "Service?Unavailable?"},
        {"HTTP/1.0 404 \xe6\x97\xa5", "???"},
        {"HTTP/1.0 200 " + longReason, longReason.substr(0, kHttpReasonCapacity - 1)},
        {"HTTP/1.0 OK", ""}, // not a whole status line: no reason
        {"ICY 200 OK", ""},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        WCHAR text[kHttpReasonCapacity] = {u'x'};
        EXPECT_EQ(HttpParseReasonPhrase(line.c_str(), text, kHttpReasonCapacity), kResultOk);
        EXPECT_EQ(A(text), reason);
    }
    WCHAR text[4];
    EXPECT_EQ(HttpParseReasonPhrase(nullptr, text, 4), kResultOk);
    EXPECT_EQ(A(text), "");
    EXPECT_EQ(HttpParseReasonPhrase("HTTP/1.0 200 OK", nullptr, 4), kResultNullArgument);
}

TEST(HttpParseLength, ReadsSixtyFourBitDecimalsOnly) {
    struct Case {
        const char16_t* text;
        bool ok;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {u"0", true, 0},
        {u"6000000000", true, 6000000000ull},
        {u"9223372036854775807", true, 9223372036854775807ull},
        {u"9223372036854775808", false, 0},
        {u"", false, 0},
        {u"-1", false, 0},
        {u"12 ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.text));
        uint64_t value = 0;
        EXPECT_EQ(HttpParseLength(c.text, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
