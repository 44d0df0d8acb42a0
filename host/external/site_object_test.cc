// Tests of the local site's second object: its dialogs through the recording fake, its files for
// real in a temporary folder, frame files made by the built compiler.
#include "host/external/site_object.h"

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/external/design_files.h"
#include "host/runner/posix_platform.h"
#include "host/runner/testing/fake_platform.h"
#include "host/runner/testing/temp_folder.h"

namespace vmx::host {
namespace {

using testing::FakePlatform;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;
using Args = std::vector<std::string>;

// Fails the test if anything is queued: these tests call only methods that answer at once.
class NoWork final : public BackgroundWork {
 public:
  void Run(std::function<SiteAnswer()>, std::function<void(SiteAnswer)>) override {
    ADD_FAILURE() << "no work expected";
  }
};

class SiteObjectTest : public ::testing::Test {
 protected:
  // The cache folder sits under the temporary folder, so photo copies land there. One NoWork
  // serves both drawing and checking.
  SiteObjectTest() : site(fake, files, external, temp / "cache/trelvan/photos", work, drawer, work) {}

  // No reply is passed, so a method that answers later would be refused through this helper.
  SiteAnswer Call(std::string_view name, const Args& args = {}) { return site.Invoke(name, args); }

  // The sample frame as the compiler makes it.
  std::string SampleFrame() {
    std::string frame = temp / "sample.vmf";
    // Runs the built compiler on the sample definition and photo, discarding its output. A nonzero
    // exit fails the test, but the path is still returned.
    std::string command = std::string(VMXMK_PATH) + " -if " + VMX_EXAMPLES_DIR +
                          "/sample.xml -ii " + VMX_EXAMPLES_DIR + "/sample.jpg -o " + frame +
                          " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return frame;
  }

  TempFolder temp;
  FakePlatform fake;    // the dialogs
  PosixPlatform files{{}};  // real files in the temporary folder
  CExternal external{fake.runner(), false};
  NoWork work;  // these tests draw no preview
  DrawInProcess drawer;
  SiteObject site;
};

TEST_F(SiteObjectTest, ChoosePhotoAnswersAnAddressThatDecodesToThePath) {
  // The space, plus and percent show that each is percent-encoded in the address: %20, %2B and
  // %25.
  fake.open_path = "/home/u/my pics/a+b%.jpg";
  SiteAnswer answer = Call("choosePhoto");
  ASSERT_TRUE(answer.ok) << answer.text;
  // No `photo` member appears: the chosen file does not exist on the real file system, so
  // CachedCopy's read fails.
  EXPECT_EQ(answer.text,
            "{\n"
            "  \"address\": \"file:///home/u/my%20pics/a%2Bb%25.jpg\",\n"
            "  \"path\": \"/home/u/my pics/a+b%.jpg\",\n"
            "  \"name\": \"a+b%.jpg\"\n"
            "}\n");
  ASSERT_EQ(fake.open_dialogs.size(), 1u);
  EXPECT_EQ(fake.open_dialogs[0].title, "选择照片");
  EXPECT_EQ(fake.open_dialogs[0].filters[0].extensions,
            (std::vector<std::string>{"jpg", "jpeg", "png", "bmp", "gif"}));

  // A path the page could not hold exactly goes by its address alone.
  fake.open_path = "/home/u/\xff.jpg";
  answer = Call("choosePhoto");
  // \xff is not UTF-8, so PathMember leaves `path` out while the address carries the byte as %FF.
  EXPECT_EQ(answer.text.find("\"path\""), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("file:///home/u/%FF.jpg"), std::string::npos) << answer.text;

  fake.open_path = std::nullopt;
  // A cancelled dialog answers the literal null with `ok` true.
  EXPECT_EQ(Call("choosePhoto").text, "null");
}

TEST_F(SiteObjectTest, CallsOutsideTheTableRunNothing) {
  struct Case {
    std::string_view name;
    Args args;
    std::string reason;
  } cases[] = {
      {"choosephoto", {}, "no such method"},  // names are exact, as a script's properties
      {"FinishMake", {"a", "b"}, "no such method"},
      {"choosePhoto", {"x"}, "wrong number of arguments"},
      {"saveDesign", {"<frame/>"}, "wrong number of arguments"},
  };
  // Every case fails before any handler runs, on either the name or the argument count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteAnswer answer = Call(c.name, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.reason);
  }
  // An empty log shows that none of the four calls opened a dialog.
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(SiteObjectTest, OpensADefinitionAsText) {
  // The upper-case extension shows the name is reported as it stands on disk.
  std::string path = temp / "design.XML";
  // The text begins with a UTF-8 byte order mark and holds a tab, newlines and a Chinese
  // character, to show what the JSON writer escapes.
  WriteText(path, "\xEF\xBB\xBF<frame>\n\t<header name=\"\xE4\xB8\xAD\"/>\n</frame>\n");
  fake.open_path = path;
  SiteAnswer answer = Call("openDesign");
  ASSERT_TRUE(answer.ok) << answer.text;
  // The byte order mark is left out; the rest comes as it is.
  EXPECT_EQ(answer.text,
            "{\n"
            "  \"kind\": \"xml\",\n"
            "  \"name\": \"design.XML\",\n"
            "  \"text\": \"<frame>\\n\\t<header name=\\\"\xE4\xB8\xAD\\\"/>\\n</frame>\\n\"\n"
            "}\n");
  EXPECT_EQ(fake.open_dialogs.at(0).title, "打开设计");
}

TEST_F(SiteObjectTest, RefusesFilesThatAreNoDefinition) {
  struct Case {
    const char* name;
    std::string content;
    std::string reason;
  } cases[] = {
      {"gbk.xml", "<frame name=\"\xD6\xD0\"/>", "gbk.xml 不是 UTF-8 文本"},
      {"zero.xml", std::string("<frame>\0</frame>", 16), "zero.xml 含有空字符，不是场景定义"},
      {"broken.vmf", "vimox and then nothing", "broken.vmf 不是完好的幻格文件"},
      {"missing.xml", "", "无法读取 missing.xml：No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // missing.xml has no content, so it is never written, and opening it fails with the system's
    // message.
    if (!c.content.empty()) WriteText(temp / c.name, c.content);
    fake.open_path = temp / c.name;
    SiteAnswer answer = Call("openDesign");
    EXPECT_FALSE(answer.ok);
    // The reasons are compared as prefixes.
    EXPECT_TRUE(answer.text.starts_with(c.reason)) << answer.text;
  }
  // None of these refusals created the cache folder.
  EXPECT_FALSE(std::filesystem::exists(temp / "cache"));
}

TEST_F(SiteObjectTest, OpensAFrameWithItsPhotoTakenOut) {
  fake.open_path = SampleFrame();
  SiteAnswer first = Call("openDesign");
  ASSERT_TRUE(first.ok) << first.text;
  EXPECT_NE(first.text.find("\"kind\": \"vmf\""), std::string::npos) << first.text;
  EXPECT_NE(first.text.find("\"name\": \"sample.vmf\""), std::string::npos);
  EXPECT_NE(first.text.find("<frame>"), std::string::npos);
  // The sample frame carries no notes, so the array is empty.
  EXPECT_NE(first.text.find("\"notes\": []"), std::string::npos) << first.text;

  // The photo, byte for byte, in the private cache folder, named by its content.
  std::string folder = temp / "cache/trelvan/photos";
  std::string prefix = "\"photoAddress\": \"file://" + folder + "/";
  size_t at = first.text.find(prefix);
  ASSERT_NE(at, std::string::npos) << first.text;
  std::string name = first.text.substr(at + prefix.size());
  // The key is the text between the prefix and the next quote.
  name = name.substr(0, name.find('"'));
  std::string photo = ReadText(std::string(VMX_EXAMPLES_DIR) + "/sample.jpg");
  // GLib computes the expected SHA-256 hex digest; the unique_ptr frees the returned string with
  // g_free.
  std::unique_ptr<char, decltype(&g_free)> sha256(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                  reinterpret_cast<const guchar*>(photo.data()), photo.size()),
      &g_free);
  // The key is the content's hex digest followed by ".jpg".
  EXPECT_EQ(name, std::string(sha256.get()) + ".jpg");
  EXPECT_EQ(ReadText(folder + "/" + name), photo);
  EXPECT_NE(first.text.find("\"photo\": \"" + name + "\""), std::string::npos);  // its key
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The cache folder is private to its owner: mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Opened again, the same frame keeps one copy and nothing half written stays.
  EXPECT_EQ(Call("openDesign").text, first.text);
  // Exactly one entry remains, the copy itself, with no leftover temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// The file the program was started with reaches the page as the open dialog's choice would, with
// no dialog, and only once; a file that cannot be opened is refused with the same reason.
TEST_F(SiteObjectTest, PendingDesignIsTheOpenedFileOnce) {
  // Before anything is offered, nothing is pending.
  EXPECT_EQ(Call("pendingDesign").text, "null");
  fake.open_path = SampleFrame();
  SiteAnswer opened = Call("openDesign");
  // Cleared so that the later check proves pendingDesign opens no dialog.
  fake.open_dialogs.clear();

  site.OfferDesign(*fake.open_path);
  SiteAnswer pending = Call("pendingDesign");
  ASSERT_TRUE(pending.ok) << pending.text;
  // The answer is the same as the dialog's open of the same file.
  EXPECT_EQ(pending.text, opened.text);
  EXPECT_EQ(Call("pendingDesign").text, "null");
  EXPECT_TRUE(fake.open_dialogs.empty());

  WriteText(temp / "gbk.xml", "<frame name=\"\xD6\xD0\"/>");
  // A GBK file is offered: it is refused, yet still taken.
  site.OfferDesign(temp / "gbk.xml");
  pending = Call("pendingDesign");
  EXPECT_FALSE(pending.ok);
  EXPECT_EQ(pending.text, "gbk.xml 不是 UTF-8 文本");
  EXPECT_EQ(Call("pendingDesign").text, "null");
}

TEST_F(SiteObjectTest, SavesThroughTheDialogWholeAndInPlace) {
  std::string target = temp / "kept.xml";
  WriteText(target, "old");
  // The target is a symbolic link to an existing file with mode 0640. Saving through the link must
  // replace the target and keep its mode.
  chmod(target.c_str(), 0640);
  std::string link = temp / "link.xml";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  fake.save_path = link;

  // The suggestion "示例/幻格" is cut to its last component and given ".xml", which the save dialog's
  // initial name checks below.
  SiteAnswer answer = Call("saveDesign", {"<frame>中</frame>\n", "示例/幻格"});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "{\n  \"path\": \"" + link + "\"\n}\n");
  // Through the link the file it leads to is replaced, keeping its permissions; the link stays.
  EXPECT_EQ(ReadText(target), "<frame>中</frame>\n");
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Only kept.xml and link.xml remain, so no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);

  ASSERT_EQ(fake.save_dialogs.size(), 1u);
  EXPECT_EQ(fake.save_dialogs[0].title, "保存场景定义");
  EXPECT_EQ(fake.save_dialogs[0].initial_name, "幻格.xml");
  EXPECT_EQ(fake.save_dialogs[0].default_extension, "xml");
  EXPECT_TRUE(fake.save_dialogs[0].confirm_overwrite);

  fake.save_path = std::nullopt;
  // A cancelled save dialog answers null.
  EXPECT_EQ(Call("saveDesign", {"<frame/>", "a"}).text, "null");
  fake.save_path = temp / "no folder/a.xml";
  // A folder that does not exist makes the save fail, with a reason that begins with the path.
  answer = Call("saveDesign", {"<frame/>", "a"});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("无法保存 " + temp / "no folder/a.xml")) << answer.text;
}

TEST_F(SiteObjectTest, TextsThatAreNoDefinitionAreNotSaved) {
  // Three texts DesignTextProblem rejects: an embedded NUL, the bytes C0 80 (not valid UTF-8), and
  // one byte over kMaxDesignBytes.
  for (std::string text : {std::string("<frame>\0</frame>", 16), std::string("\xC0\x80"),
                           std::string(kMaxDesignBytes + 1, ' ')}) {
    SiteAnswer answer = Call("saveDesign", {text, "a.xml"});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("定义")) << answer.text;
  }
  EXPECT_TRUE(fake.log.empty());  // no dialog was shown
}

TEST(SuggestedDesignNameTest, StaysAPlainXmlName) {
  struct Case {
    std::string suggestion, name;
  } cases[] = {
      {"示例幻格.xml", "示例幻格.xml"}, {"a.XML", "a.XML"},       {"frame", "frame.xml"},
      {"../../etc/x.xml", "x.xml"},      {"a/", "frame.xml"},      {"..", "frame.xml"},
      {"", "frame.xml"},                 {"a\nb", "frame.xml"},    {"\xff.xml", "frame.xml"},
      {std::string(201, 'a'), "frame.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggestion);
    EXPECT_EQ(SuggestedDesignName(c.suggestion), c.name);
  }
}

TEST(PhotoCacheFolderTest, FollowsTheCacheHome) {
  // A fake environment lookup: XDG_CACHE_HOME gives `cache`, and any other name gives `home`.
  auto env = [](std::optional<std::string> cache, std::optional<std::string> home) {
    return [=](const std::string& name) { return name == "XDG_CACHE_HOME" ? cache : home; };
  };
  EXPECT_EQ(PhotoCacheFolder(env("/c", "/h")), "/c/trelvan/photos");
  // An empty or relative XDG_CACHE_HOME is passed over in favour of HOME/.cache.
  EXPECT_EQ(PhotoCacheFolder(env("", "/h")), "/h/.cache/trelvan/photos");
  EXPECT_EQ(PhotoCacheFolder(env("rel", "/h")), "/h/.cache/trelvan/photos");
  // With neither variable set, the folder is empty, so no photo can be cached.
  EXPECT_EQ(PhotoCacheFolder(env(std::nullopt, std::nullopt)), "");
}

TEST(LastOutcomeTest, TellsWhatBecameOfTheLastMake) {
  FakePlatform fake;
  fake.existing.insert("/p/a.jpg");
  fake.child = {15, false, "no \"elements\""};
  CExternal external(fake.runner(), false);
  // FinishMake runs through the fake runner with the child set above; lastOutcome then reports
  // what CExternal recorded.
  external.Invoke("FinishMake", Args{"<frame/>", "file:///p/a.jpg"});
  NoWork work;
  DrawInProcess drawer;
  // The fake serves as both dialogs and files, and the photo folder is empty since nothing is
  // cached here.
  SiteObject site(fake, fake, external, "", work, drawer, work);
  SiteAnswer answer = site.Invoke("lastOutcome", {});
  EXPECT_EQ(answer.text,
            "{\n"
            "  \"state\": \"failed\",\n"
            "  \"path\": \"/home/u/out.vmf\",\n"
            "  \"code\": 5,\n"
            "  \"message\": \"场景制作产生错误 5!\",\n"
            "  \"reason\": \"no \\\"elements\\\"\"\n"
            "}\n");
  // batchMode answers a bare literal, not an object.
  EXPECT_EQ(site.Invoke("batchMode", {}).text, "false");
}

TEST_F(SiteObjectTest, ListFontsGivesTheFamiliesThePageCanHold) {
  // An empty name and a name that is not UTF-8 sit among valid fonts; both must be left out.
  fake.fonts = {"DejaVu Sans", "文泉驿微米黑", "", "bad \xff name"};
  SiteAnswer answer = Call("listFonts");
  ASSERT_TRUE(answer.ok);
  EXPECT_NE(answer.text.find("\"DejaVu Sans\""), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("\"文泉驿微米黑\""), std::string::npos) << answer.text;
  EXPECT_EQ(answer.text.find("bad"), std::string::npos) << answer.text;
  EXPECT_EQ(answer.text.find("\"\""), std::string::npos) << answer.text;
  fake.fonts.clear();
  // With no fonts the answer is an empty array, with no quote in it.
  EXPECT_EQ(Call("listFonts").text.find('"'), std::string::npos);
  // An argument where none is taken is refused.
  EXPECT_FALSE(Call("listFonts", Args{"x"}).ok);
}

}  // namespace
}  // namespace vmx::host
