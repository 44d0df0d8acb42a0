// Tests of the load-failure page's address and the built-in page.
#include "host/browser/load_failure.h"

#include <gtest/gtest.h>

namespace vmx::host {
namespace {

// In the first case '?', '=', '&' and '+' in the failed address become %3F, %3D, %26 and %2B while
// '/' stays; the space in "/my site" becomes %20, and "缺" becomes its three UTF-8 bytes %E7%BC%BA.
TEST(LoadFailureTest, ErrorPageNamesTheAddressAndTheError) {
  EXPECT_EQ(ErrorPageAddress("/usr/share/trelvan/site", "https://www.example.test/a?b=1&c=+",
                             "Error resolving \"www.example.test\""),
            "file:///usr/share/trelvan/site/error.html"
            "?url=https%3A//www.example.test/a%3Fb%3D1%26c%3D%2B"
            "&error=Error%20resolving%20%22www.example.test%22");
  EXPECT_EQ(ErrorPageAddress("/my site", "file:///x", "缺"),
            "file:///my%20site/error.html?url=file%3A///x&error=%E7%BC%BA");
  // A very long address is cut; the page still loads.
  std::string address = ErrorPageAddress("/s", "http://x/" + std::string(100000, 'a'), "e");
  // The 100009-byte address is cut to its first 4096 bytes, and letters are not encoded, so the
  // whole address stays under 5000.
  EXPECT_LT(address.size(), 5000u);
}

TEST(LoadFailureTest, TheErrorPageIsKnownByItsPath) {
  const std::string folder = "/usr/share/trelvan/site";
  // The page's own address, query included, is recognised, since only its path is compared.
  std::string page = ErrorPageAddress(folder, "http://x/", "e");
  EXPECT_TRUE(IsErrorPage(page, folder));
  EXPECT_TRUE(IsErrorPage("file:///usr/share/trelvan/site/error.html", folder));
  // An error.html in a subfolder is a different path, and a web address whose path matches is not
  // a local file.
  EXPECT_FALSE(IsErrorPage("file:///usr/share/trelvan/site/html/error.html", folder));
  EXPECT_FALSE(IsErrorPage("http://x/usr/share/trelvan/site/error.html", folder));
}

TEST(LoadFailureTest, FallbackPageShowsTextsAsText) {
  // The address carries <, >, & and ", and the error carries a tag.
  std::string page = FallbackErrorPage("http://x/?a=<script>&b=\"", "<b>bad</b>");
  EXPECT_NE(page.find("http://x/?a=&lt;script&gt;&amp;b=&quot;"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;b&gt;bad&lt;/b&gt;"), std::string::npos);
  // No raw <script> tag is left anywhere in the page.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace vmx::host
