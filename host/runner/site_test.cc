// Tests of the site's base address: environment, build, local site.
#include "host/runner/site.h"

#include <gtest/gtest.h>

namespace vmx::host {
namespace {

TEST(SiteTest, BaseComesFromTheEnvironmentThenTheBuildThenTheLocalSite) {
  const std::string local = "file:///usr/share/trelvan/site";
  // What the build configured decides where no override is given.
  const std::string fallback = std::string_view(VMX_SITE_BASE).empty() ? local : VMX_SITE_BASE;
  struct Case {
    std::optional<std::string> override_value;
    std::string base;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://mirror.example/vimox//", "http://mirror.example/vimox"},
      {"", fallback},  // set but empty counts as not set
      {std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.override_value.value_or("(unset)"));
    EXPECT_EQ(SiteBase(c.override_value, local), c.base);
    EXPECT_EQ(SiteAddress(c.override_value, local, kOnlinePagePath),
              c.base + "/html/zuvuzedu_ol.html");
  }
}

}  // namespace
}  // namespace vmx::host
