// Tests of origins and of the decision on each call of the page's external object.
#include "host/browser/origin_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vmx::host {
namespace {

// Each address goes through OriginOf alone, and the expected values fix the engine's reading. A
// scheme's default port is dropped (80 for http, 443 for https) but kept on another scheme (https
// on 80). User and password are dropped and IPv6 brackets stay. An address without a host, with a
// port out of range or not numeric, a relative one and an empty one all give kOpaqueOrigin.
TEST(OriginTest, OriginsAsPagesSeeThem) {
  struct Case {
    std::string address, origin;
  } cases[] = {
      {"https://www.vimox.example", "https://www.vimox.example"},
      {"https://www.vimox.example/html/zuvuzedu_ol.html?a#b", "https://www.vimox.example"},
      {"HTTP://Site.Example:80/x", "http://site.example"},
      {"https://site.example:443", "https://site.example"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"https://site.example:80/", "https://site.example:80"},
      {"http://user:pw@site.example:81/", "http://site.example:81"},
      {"http://[::1]:8000/x", "http://[::1]:8000"},
      {"http://[::1]/x", "http://[::1]"},
      {"http://site.example:/x", "http://site.example"},
      {"file:///home/u/page.html", "file://"},
      {"FILE:///x", "file://"},
      {"data:text/html,<p>", "null"},
      {"about:blank", "null"},
      {"http://", "null"},
      {"http://site.example:99999/", "null"},
      {"http://site.example:8a/", "null"},
      {"page.html", "null"},
      {"", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(OriginOf(c.address), c.origin);
  }
}

TEST(OriginPolicyTest, LocalPagesAndTheSitesOwn) {
  // Order counts, since vector equality compares in order: kLocalOrigin comes first and the site's
  // origin second. A file: base yields kLocalOrigin, which the constructor does not add a second
  // time.
  EXPECT_EQ(OriginPolicy("https://www.vimox.example/", "k").allowed_origins(),
            (std::vector<std::string>{"file://", "https://www.vimox.example"}));
  // A site on the local disk adds nothing to the local pages.
  EXPECT_EQ(OriginPolicy("file:///usr/share/trelvan/site", "k").allowed_origins(),
            (std::vector<std::string>{"file://"}));
}

TEST(OriginPolicyTest, AnswersOnlyTheHostsOwnDocuments) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const OriginPolicy policy("http://127.0.0.1:4000", key);
  const std::string site = "http://127.0.0.1:4000";
  struct Case {
    const char* label;
    // The frame cases are answered here because OriginPolicy::Refusal never reads
    // caller.top_frame; only SitePolicy checks it.
    BridgeCaller caller;
    std::optional<std::string_view> header;
    std::string refusal;  // the start of the reason; "" when answered
  } cases[] = {
      {"local page", {key, "file://", true, "file:///p/a.html"}, "null", ""},
      {"local frame", {key, "file://", false, "file:///p/f.html"}, "null", ""},
      {"site page", {key, site, true, site + "/a.html"}, site, ""},
      {"site frame in a local page", {key, site, false, site + "/f.html"}, site, ""},
      {"other origin", {"", "http://127.0.0.1:4001", false, "x"}, "http://127.0.0.1:4001",
       "a document of http://127.0.0.1:4001 may not"},
      {"opaque document", {"", "null", false, "data:text/html,"}, "null",
       "a document without an origin of its own"},
      {"no key: a worker or a request made by hand", {"", site, true, "x"}, site,
       "the call did not come through"},
      {"wrong key", {key.substr(1) + "0", "file://", true, "x"}, "null",
       "the call did not come through"},
      {"a sandboxed document claiming to be local", {key, "file://", true, "x"}, "http://evil",
       "the request's origin (http://evil) is not the document's (file://)"},
      {"a site document seen from elsewhere", {key, site, true, "x"}, "null",
       "the request's origin (null) is not"},
      {"no Origin header", {key, site, true, "x"}, std::nullopt,
       "the request's origin (none) is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<std::string> refusal = policy.Refusal(c.caller, c.header);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      ASSERT_TRUE(refusal.has_value());
      // Only the start is compared, since the reasons go on with origins and headers. ASSERT_TRUE
      // stops the case before *refusal could read an empty optional.
      EXPECT_TRUE(refusal->starts_with(c.refusal)) << *refusal;
    }
  }
  // Without a key of its own the host answers nobody.
  EXPECT_TRUE(OriginPolicy(site, "").Refusal({"", "file://", true, "x"}, "null").has_value());
}

TEST(SitePolicyTest, LocalSitePagesAreThoseInsideItsFolder) {
  // No trailing "/": IsLocalSitePage appends one, which is why ".../sites/a.html" is outside
  // although it begins with the folder's text.
  const std::string folder = "/usr/share/trelvan/site";
  struct Case {
    std::string address;
    bool inside;
  } cases[] = {
      {"file:///usr/share/trelvan/site/html/zuvuzedu_ol.html", true},
      {"FILE:///usr/share/trelvan/site/error.html?url=x&error=y#top", true},
      {"file:///usr/share/trelvan/%73ite/download.html", true},  // escapes are decoded
      {"file:///usr/share/trelvan/site", false},                 // the folder itself
      {"file:///usr/share/trelvan/site/", false},
      {"file:///usr/share/trelvan/sites/a.html", false},
      // Dot segments count as the file loader resolves them, escaped or not.
      {"file:///usr/share/trelvan/site/../../../../home/u/a.html", false},
      {"file:///usr/share/trelvan/site/%2E%2E/x.html", false},
      {"file:///usr/share/trelvan/site/..%2F..%2F..%2F..%2Ftmp/evil.html", false},
      {"file:///usr/share/trelvan/site/html/..%2F..%2Fsites/a.html", false},
      {"file:///usr/share/trelvan/site/../../../../../../a.html", false},
      {"file:///usr/share/trelvan/site/html/..%2Ferror.html", true},
      {"file:///usr/share/trelvan/site/./html/%2E/a.html", true},
      {"file:///usr/share/trelvan/site/a%00.html", false},
      {"file:///usr/share/trelvan/site/a%2.html", false},
      {"file://host/usr/share/trelvan/site/a.html", false},
      {"file:///home/u/page.html?/usr/share/trelvan/site/a.html", false},
      {"http://127.0.0.1/usr/share/trelvan/site/a.html", false},
      {"data:text/html,file:///usr/share/trelvan/site/a.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Where these paths do not exist, realpath fails and the decoded, dot-resolved path is
    // compared with the folder as given. A page must be longer than the folder plus "/", so the
    // folder itself fails. For example, ".../site/html/..%2Ferror.html" decodes to
    // ".../site/html/../error.html" and resolves to ".../site/error.html", which is inside. Six
    // ".." after four parts climb above the root, so LocalFilePath gives nullopt.
    EXPECT_EQ(IsLocalSitePage(c.address, folder), c.inside);
  }
  // "%20" decodes to a blank while "+" stays as it is, so the path lies in a folder whose name
  // holds a blank.
  EXPECT_TRUE(IsLocalSitePage("file:///my%20site/a+b.html", "/my site"));
  // An empty folder gives false before realpath is ever called.
  EXPECT_FALSE(IsLocalSitePage("file:///a.html", ""));
}

// A page is the file it really is: a link inside the site to a page outside is not the site's,
// and a site reached through a link to its folder still is.
TEST(SitePolicyTest, LocalSitePagesAreJudgedByTheirRealPaths) {
  char pattern[] = "/tmp/site-policy-XXXXXX";
  // mkdtemp writes the new folder's name over the X's in pattern, so root is the folder it made.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const std::string site = root + "/site";
  ASSERT_EQ(mkdir(site.c_str(), 0700), 0);
  for (const std::string& file : {site + "/page.html", root + "/evil.html"}) {
    std::ofstream(file) << "<p>x</p>";
  }
  // link.html lies in the site but resolves to a file outside it, so it is refused although its
  // address is inside the folder.
  ASSERT_EQ(symlink((root + "/evil.html").c_str(), (site + "/link.html").c_str()), 0);
  // alias is a second way into the site folder: a page reached through it, or the folder named
  // through it, resolves to the same real path and counts as the site's.
  ASSERT_EQ(symlink(site.c_str(), (root + "/alias").c_str()), 0);
  EXPECT_TRUE(IsLocalSitePage("file://" + site + "/page.html", site));
  EXPECT_FALSE(IsLocalSitePage("file://" + site + "/link.html", site));
  EXPECT_TRUE(IsLocalSitePage("file://" + root + "/alias/page.html", site));
  EXPECT_TRUE(IsLocalSitePage("file://" + site + "/page.html", root + "/alias"));
  // The links and files go first, since rmdir removes only an empty folder; unlinking "/alias"
  // removes the link, not the site folder.
  for (const char* name : {"/site/link.html", "/site/page.html", "/evil.html", "/alias"}) {
    unlink((root + name).c_str());
  }
  rmdir(site.c_str());
  rmdir(root.c_str());
}

TEST(SitePolicyTest, AnswersOnlyTheSitesTopLevelPages) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  // When "/s" does not exist, realpath fails and pages are compared by their resolved paths under
  // "/s/".
  const SitePolicy policy("/s", key);
  const std::string page = "file:///s/html/zuvuzedu_ol.html";
  struct Case {
    const char* label;
    BridgeCaller caller;
    std::optional<std::string_view> header;
    std::string shown;
    std::string refusal;  // the start of the reason; "" when answered
  } cases[] = {
      {"the designer", {key, "file://", true, page}, "null", page, ""},
      {"a frame of the designer", {key, "file://", false, "file:///s/download.html"}, "null", page,
       "a frame may not"},
      {"another local page", {key, "file://", true, "file:///home/u/a.html"}, "null",
       "file:///home/u/a.html", "the caller is no page of the local site"},
      {"a remote page", {"", "http://127.0.0.1:4000", true, "x"}, "http://127.0.0.1:4000", page,
       "the call did not come through"},
      {"the external object's key", {"fedcba9876543210fedcba9876543210", "file://", true, page},
       "null", page, "the call did not come through"},
      {"a remote origin claiming to be local", {key, "file://", true, page}, "http://evil", page,
       "the request's origin (http://evil)"},
      {"a call answered after the view went elsewhere", {key, "file://", true, page}, "null",
       "http://127.0.0.1:4000/", "the view shows no page of the local site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // SitePolicy checks the key first, then the top frame, then origin and header, then the
    // caller's address, and the shown address last. So "a remote page" is refused for its missing
    // key rather than its origin, and the external object's key fails just like no key. A missing
    // header also fails, as nullopt never equals kOpaqueOrigin.
    std::optional<std::string> refusal = policy.Refusal(c.caller, c.header, c.shown);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_TRUE(refusal->starts_with(c.refusal)) << *refusal;
    }
  }
}

TEST(OriginPolicyTest, KeysAreFreshAndHexadecimal) {
  std::string a = NewBridgeKey(), b = NewBridgeKey();
  // 16 random bytes give two hex digits each; an empty key from a failed getrandom would fail this
  // check.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two fresh keys match only with chance 2^-128, so inequality shows that each call draws new
  // bytes.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vmx::host
