// vmftool render end to end: a definition previews exactly as the frame file vmxmk makes of it,
// frames animate, and every refusal says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "render/render.h"
#include "tool/test_support.h"

namespace vmx::tool {
namespace {

using vmx::testing::read_file;
using vmx::testing::TempDir;
using vmx::testing::write_file;

// VMX_EXAMPLES_DIR must be defined by the build as the folder holding sample.xml and sample.jpg.
const std::string kExamples = VMX_EXAMPLES_DIR;

TEST(RenderCommand, DefinitionAndItsFrameFileRenderAlike) {
  TempDir dir("vmftool-render");
  std::string cwd = dir.path().string();
  std::filesystem::copy_file(kExamples + "/sample.xml", dir / "sample.xml");
  std::filesystem::copy_file(kExamples + "/sample.jpg", dir / "sample.jpg");
  // vmxmk runs in the temp folder, so sample.vmf is built from the copied definition and photo.
  ASSERT_EQ(testing::vmxmk({"-if", "sample.xml", "-o", "sample.vmf"}, cwd).status, 0);

  // The definition finds its photo as vmxmk does (same stem), the frame file carries its own.
  testing::Run from_xml = testing::vmftool({"render", "sample.xml", "-o", "xml.png"}, cwd);
  EXPECT_EQ(from_xml.status, 0) << from_xml.err;
  testing::Run from_vmf = testing::vmftool({"render", "sample.vmf", "-o", "vmf.png"}, cwd);
  EXPECT_EQ(from_vmf.status, 0) << from_vmf.err;
  std::string png = read_file(dir / "vmf.png");
  // A PNG signature carries "PNG" at bytes 1 to 3.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Byte equality of the two PNGs shows that a definition and its frame file render identically.
  EXPECT_EQ(read_file(dir / "xml.png"), png);

  // Another photo, a scale, one frame of one, WebP.
  testing::Run other = testing::vmftool(
      {"render", "sample.vmf", "--photo", "sample.jpg", "--frame", "0", "--scale", "0.5", "-o",
       "small.webp"},
      cwd);
  EXPECT_EQ(other.status, 0) << other.err;
  // WebP sits in a RIFF container, with "WEBP" at bytes 8 to 11.
  EXPECT_EQ(read_file(dir / "small.webp").substr(8, 4), "WEBP");
}

TEST(RenderCommand, SeveralFramesMakeAnAnimation) {
  TempDir dir("vmftool-render");
  std::string cwd = dir.path().string();
  // Two elements on frame_index 0 and 1 with frame_count 2 give a two-frame design with no photo
  // beside it.
  write_file(dir / "two.xml", R"(<frame><header><version>1</version><image_width>32</image_width>
<image_height>24</image_height><frame_count>2</frame_count></header><elements>
<element width="32" height="24" frame_delay="300" actions="1"/>
<element width="32" height="24" frame_index="1" actions="2"/></elements>
<actions><action name="negative" id="1"/><action name="gray_scale" id="2"/></actions></frame>)");
  testing::Run gif = testing::vmftool({"render", "two.xml", "-o", "two.gif"}, cwd);
  EXPECT_EQ(gif.status, 0) << gif.err;
  // The whole of stderr is compared, so the gray-canvas note must be the only message.
  EXPECT_EQ(gif.err, "two.xml: note: no photo; drawn on a gray canvas\n");
  EXPECT_EQ(read_file(dir / "two.gif").substr(0, 6), "GIF89a");
  testing::Run png = testing::vmftool({"render", "two.xml", "-o", "two.png"}, cwd);
  // The same two-frame design cannot go to PNG, and that ends in a problem (1), not a usage error.
  EXPECT_EQ(png.status, 1);
  EXPECT_NE(png.err.find("a PNG holds one"), std::string::npos) << png.err;
}

TEST(RenderCommand, RefusalsSayWhy) {
  TempDir dir("vmftool-render");
  std::string cwd = dir.path().string();
  std::filesystem::copy_file(kExamples + "/sample.xml", dir / "sample.xml");
  // good.vmf is built from the examples folder with an explicit photo, so it carries one embedded.
  ASSERT_EQ(testing::vmxmk({"-if", kExamples + "/sample.xml", "-ii", kExamples + "/sample.jpg",
                            "-o", "good.vmf"}, cwd).status, 0);
  std::string frame = read_file(dir / "good.vmf");
  // Cutting to 300 bytes keeps the magic, so the file is decoded as a frame file and reported
  // damaged.
  write_file(dir / "damaged.vmf", frame.substr(0, 300));
  write_file(dir / "not-a-photo.txt", "plain words");
  // An empty `<frame/>` loads but compiles to a nonzero result code.
  write_file(dir / "headless.xml", "<frame/>");
  // shot.png is both `--photo` and `-o` below, so the same-file check must catch it.
  std::filesystem::copy_file(kExamples + "/sample.jpg", dir / "shot.png");

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"render", "good.vmf"}, 2, "vmftool: render needs an output"},
      {{"render", "good.vmf", "-o", "out.jpg"}, 2, "vmftool: the output must end in .png"},
      {{"render", "good.vmf", "-o", "a.png", "--frame", "-1"}, 2, "vmftool: --frame needs"},
      {{"render", "good.vmf", "-o", "a.png", "--scale", "0"}, 2, "vmftool: --scale needs"},
      {{"render", "good.vmf", "sample.xml", "-o", "a.png"}, 2, "vmftool: render takes one"},
      {{"render", "good.vmf", "-o", "a.png", "--frame", "3"}, 1,
       "good.vmf: error: there is no frame 3; the design has 1"},
      {{"render", "damaged.vmf", "-o", "a.png"}, 1, "damaged.vmf: error: the frame file is damaged"},
      {{"render", "good.vmf", "--photo", "not-a-photo.txt", "-o", "a.png"}, 1,
       "good.vmf: error: the photo is not an image that can be read"},
      {{"render", "headless.xml", "-o", "a.png"}, 1, "headless.xml: error: vmxmk makes no frame of it"},
      {{"render", "missing.vmf", "-o", "a.png"}, 1, "missing.vmf: error:"},
      {{"render", "good.vmf", "--photo", "shot.png", "-o", "shot.png"}, 1,
       "shot.png: error: the output would overwrite an input"},
  };
  for (const Case& c : cases) {
    testing::Run run = testing::vmftool(c.args, cwd);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // All refusals stop before writing, so no case leaves a.png behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
  EXPECT_EQ(read_file(dir / "shot.png"), read_file(kExamples + "/sample.jpg"));
}

// An output that cannot be written stays as it was: a file that may not be written and a folder
// are neither replaced nor removed, and nothing is left beside them. The user who runs vmftool
// must not be able to write the file anyway, so as root it runs as nobody.
// Neither render nor photo cuts or removes what stands at an output it cannot write: both write
// beside it and rename over it, as vmxmk does.
TEST(RenderCommand, AnOutputThatCannotBeWrittenStaysAsItWas) {
  TempDir dir("vmftool-render");
  // Root ignores file modes, so as root each run goes through setpriv as uid and gid 65534.
  const bool as_root = ::geteuid() == 0;
  const uid_t nobody = 65534;
  const std::string setpriv = "/usr/bin/setpriv";
  if (as_root && !std::filesystem::exists(setpriv)) GTEST_SKIP() << "needs setpriv to run as nobody";
  std::filesystem::create_directory(dir / "work");
  const std::string cwd = dir / "work";
  const std::string blank = R"(<frame><header><version>1</version><image_width>8</image_width>
<image_height>8</image_height></header><elements><element width="8" height="8" actions="1"/>
</elements><actions><action name="negative" id="1"/></actions></frame>)";
  write_file(dir / "work/blank.xml", blank);
  const std::string photo = "a photo";
  // The frame.vmf this leaves in the temp folder is copied into `work` for the `photo` command.
  ASSERT_EQ(testing::compile(dir.path().string(), blank, &photo), 0);
  std::filesystem::copy_file(dir / "frame.vmf", dir / "work/frame.vmf");
  std::filesystem::create_directory(dir / "work/folder.png");
  write_file(dir / "work/locked.png", "mine");
  ASSERT_EQ(::chmod((dir / "work/locked.png").c_str(), 0444), 0);
  if (as_root) {
    // Opened so that uid 65534 can reach `work` inside the temp folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* name :
         {"work", "work/blank.xml", "work/frame.vmf", "work/folder.png", "work/locked.png"})
      ASSERT_EQ(::chown((dir / name).c_str(), nobody, nobody), 0);
  }
  struct Case {
    std::vector<std::string> command;  // the output follows
    std::string error;
  };
  const Case cases[] = {
      {{"render", "blank.xml", "-o"}, ": error: cannot be written\n"},
      {{"photo", "frame.vmf"}, ": error: cannot be created\n"},
  };
  for (const Case& c : cases) {
    // A folder and a read-only file both stand in the output's place.
    for (const std::string output : {"folder.png", "locked.png"}) {
      SCOPED_TRACE(c.command[0] + " " + output);
      std::vector<std::string> args = c.command;
      args.push_back(output);
      testing::Run run;
      if (as_root) {
        // setpriv's own options come first, then the vmftool binary and its arguments.
        args.insert(args.begin(),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", VMFTOOL_PATH});
        run = testing::run(setpriv, args, cwd);
      } else {
        run = testing::vmftool(args, cwd);
      }
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(output + c.error), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "work/folder.png"));
  EXPECT_EQ(read_file(dir / "work/locked.png"), "mine");
  // Only the four files made above may remain, so no half-written file is left beside the outputs.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "work"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"blank.xml", "folder.png", "frame.vmf", "locked.png"}));
}

// The render command's help names every limit of the renderer with its value, from the one table.
TEST(RenderCommand, HelpPrintsEveryLimit) {
  testing::Run help = testing::vmftool({"render", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vmftool render", 0), 0u) << help.out;
  // The trailing space holds because render_help always pads at least one space after each value.
  for (const render::LimitRow& row : render::limit_table(render::Limits{}))
    EXPECT_NE(help.out.find("  " + row.name + " " + row.value + " "), std::string::npos) << row.name;
}

}  // namespace
}  // namespace vmx::tool
