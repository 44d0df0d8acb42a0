// Tests of the document file, its title and the window caption.
#include "host/app/document.h"

#include <gtest/gtest.h>

#include <set>

namespace vmx::host {
namespace {

TEST(DocumentTest, FirstArgumentThatIsNoSwitchNamesTheDocument) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> file;
  } cases[] = {
      {{}, std::nullopt},
      {{"-bat"}, std::nullopt},
      {{"-bat", ""}, std::nullopt},  // an empty argument names nothing: a new document
      {{"-bat", "pages/batch.html"}, "pages/batch.html"},
      {{"-bat", "/srv/batch.html"}, "/srv/batch.html"},  // "/" is a path here, not a switch
      {{"-bat", "-x", "a.html", "b.html"}, "a.html"},
      {{"notes.txt"}, "notes.txt"},  // without batch mode it is still the document
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(DocumentFileArgument(c.args), c.file);
  }
}

// Only one argument naming an existing frame file or definition opens it in the designer; every
// other argument vector starts the program as before.
TEST(DocumentTest, OneExistingDesignFileIsOpenedInTheDesigner) {
  const std::set<std::string> files = {"a.vmf", "/srv/B.XML", "frame.Vmf", "-x.vmf", "page.html",
                                       ".vmf"};
  auto is_file = [&](const std::string& path) { return files.count(path) > 0; };
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> design;
  } cases[] = {
      {{"a.vmf"}, "a.vmf"},
      {{"/srv/B.XML"}, "/srv/B.XML"},
      {{"frame.Vmf"}, "frame.Vmf"},
      {{}, std::nullopt},
      {{"missing.vmf"}, std::nullopt},    // the document that cannot be opened, as before
      {{"page.html"}, std::nullopt},      // a document of another kind
      {{"-x.vmf"}, std::nullopt},         // a switch
      {{".vmf"}, std::nullopt},           // no name before the extension
      {{"-bat", "a.vmf"}, std::nullopt},  // batch mode with its page
      {{"a.vmf", "a.vmf"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(DesignFileArgument(c.args, is_file), c.design);
  }
}

TEST(DocumentTest, CaptionIsDocumentTitleThenFrameTitle) {
  EXPECT_EQ(WindowCaption(DocumentTitle(std::nullopt)), "幻格制作工具 - 维墨图坊");
  EXPECT_EQ(WindowCaption(DocumentTitle("/srv/pages/batch.html")), "batch.html - 维墨图坊");
  EXPECT_EQ(DocumentTitle("batch.html"), "batch.html");
  EXPECT_EQ(DocumentTitle("../页 面.html"), "页 面.html");
}

}  // namespace
}  // namespace vmx::host
