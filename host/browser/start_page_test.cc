// Tests of the start page and batch mode chosen from the command line.
#include "host/browser/start_page.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vmx::host {
namespace {

constexpr std::string_view kOnline = "https://site.test/html/zuvuzedu_ol.html";

TEST(StartPageTest, BatchModeAndPageFromTheArguments) {
  struct Case {
    std::vector<std::string> args;
    bool batch;
    std::string address;
  } cases[] = {
      {{}, false, std::string(kOnline)},
      {{"-bat", "pages/batch.html"}, true, "pages/batch.html"},
      {{"-BAT", "/srv/pages/batch.html"}, true, "/srv/pages/batch.html"},
      {{"-Bat", "a b/页.html", "ignored"}, true, "a b/页.html"},  // unchanged, blanks and all
      {{"-bat"}, true, std::string(kDefaultBatchPage)},
      {{"-bat", ""}, true, std::string(kDefaultBatchPage)},
      {{"-bat", "-x"}, true, "-x"},  // the second argument, whatever it looks like
      {{"/bat", "p.html"}, false, std::string(kOnline)},
      {{"bat", "p.html"}, false, std::string(kOnline)},
      {{"-batch", "p.html"}, false, std::string(kOnline)},
      {{"p.html", "-bat"}, false, std::string(kOnline)},  // only the first argument counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    StartPage page = ChooseStartPage(c.args, kOnline);
    EXPECT_EQ(page.batch_mode, c.batch);
    EXPECT_EQ(page.address, c.address);
    EXPECT_EQ(page.is_local, c.batch);
    EXPECT_EQ(page.default_page, c.batch && c.address == kDefaultBatchPage);
  }
}

TEST(StartPageTest, RelativePagesResolveAgainstTheCurrentDirectory) {
  EXPECT_EQ(AbsolutePath("/home/u", "p.html"), "/home/u/p.html");
  EXPECT_EQ(AbsolutePath("/", "p.html"), "/p.html");
  EXPECT_EQ(AbsolutePath("/home/u", "../../../html/x.html"), "/home/u/../../../html/x.html");
  EXPECT_EQ(AbsolutePath("/home/u", "/srv/p.html"), "/srv/p.html");
}

TEST(StartPageTest, SiteFoldersInstalledAndInTheBuildTree) {
  // A build's top folder is known by CMake's cache; anywhere else only the installed site counts.
  auto cache_at = [](std::string cache) {
    return [cache](const std::string& path) { return path == cache; };
  };
  const auto in_build = cache_at("/src/build/host/app/../../CMakeCache.txt");
  EXPECT_EQ(LocalSiteFolders("/opt/t/bin", "../share/trelvan/site", "../..", in_build),
            (std::vector<std::string>{"/opt/t/bin/../share/trelvan/site"}));
  EXPECT_EQ(LocalSiteFolders("/src/build/host/app", "../share/trelvan/site", "", in_build),
            (std::vector<std::string>{"/src/build/host/app/../share/trelvan/site"}));
  std::vector<std::string> built =
      LocalSiteFolders("/src/build/host/app", "../share/trelvan/site", "../..", in_build);
  EXPECT_EQ(built, (std::vector<std::string>{"/src/build/host/app/../../site",
                                             "/src/build/host/app/../share/trelvan/site"}));

  // The first folder that is there; the first of all when none is.
  auto only = [](std::string present) {
    return [present](const std::string& path) { return path == present; };
  };
  EXPECT_EQ(LocalSiteFolder(built, only("/src/build/host/app/../../site")),
            "/src/build/host/app/../../site");
  EXPECT_EQ(LocalSiteFolder(built, only("/src/build/host/app/../share/trelvan/site")),
            "/src/build/host/app/../share/trelvan/site");
  EXPECT_EQ(LocalSiteFolder(built, only("")), "/src/build/host/app/../../site");
}

// The default batch page stays relative to the current folder first; only when nothing is there
// does the site's copy stand in. A page the user named is never replaced.
TEST(StartPageTest, DefaultBatchPageFallsBackToTheSitesCopy) {
  const std::vector<std::string> folders = {"/opt/t/share/trelvan/site", "/src/site"};
  const std::string relative = "/home/u/work/../../../html/zuvuzedu_ol_bat.html";
  struct Case {
    const char* trace;
    std::vector<std::string> args;
    std::vector<std::string> files;
    std::string path;
  } cases[] = {
      {"relative default exists", {"-bat"}, {relative, "/src/site/html/zuvuzedu_ol_bat.html"},
       relative},
      {"installed", {"-bat"},
       {"/opt/t/share/trelvan/site/html/zuvuzedu_ol_bat.html",
        "/src/site/html/zuvuzedu_ol_bat.html"},
       "/opt/t/share/trelvan/site/html/zuvuzedu_ol_bat.html"},
      {"build tree", {"-bat", ""}, {"/src/site/html/zuvuzedu_ol_bat.html"},
       "/src/site/html/zuvuzedu_ol_bat.html"},
      {"nowhere", {"-bat"}, {}, relative},
      {"a named page that is missing", {"-bat", "mine.html"},
       {"/src/site/html/zuvuzedu_ol_bat.html"}, "/home/u/work/mine.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    auto is_file = [&](const std::string& path) {
      return std::find(c.files.begin(), c.files.end(), path) != c.files.end();
    };
    StartPage page = ChooseStartPage(c.args, kOnline);
    EXPECT_EQ(LocalPagePath(page, "/home/u/work", folders, is_file), c.path);
  }
}

}  // namespace
}  // namespace vmx::host
