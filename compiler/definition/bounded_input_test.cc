// The measure against the library's own parse, the bounds and their messages, and files read as
// the library's loader reads them.
#include "compiler/definition/bounded_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "compiler/definition/load.h"
#include "compiler/testing/support.h"
#include "compiler/testing/tree_shape.h"

namespace vmx {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string with_attributes(int n) {
  std::string xml = "<f";
  for (int i = 0; i < n; ++i) xml += " a" + std::to_string(i) + "='1'";
  return xml + "/>";
}

// Each text is measured and parsed by the library: where it parses cleanly the two agree
// exactly; where it fails, the measure never falls short of what the library reached.
TEST(MeasureText, FollowsTheLibrarysParse) {
  const struct {
    const char* what;
    std::string text;
    int nesting, attributes;
  } cases[] = {
      {"empty", "", 0, 0},
      {"plain", "<f a='1'><g b='1' c='2'><h/></g>text</f>", 3, 2},
      {"several roots", "<a/><b><c><d/></c></b>", 3, 0},
      {"tags in a comment", "<f><!-- <a><b><c> --></f>", 1, 0},
      {"tags in CDATA", "<f><![CDATA[<a><b>]]></f>", 1, 0},
      {"tags in attribute values", "<f x='/>' y=\"<a><b>\"><a/></f>", 2, 2},
      {"unquoted values", "<f x=1 y=2><a z=3/></f>", 2, 2},
      {"entities", "<f x='&lt;a&gt;'>&#60;a&#62;<a/></f>", 2, 1},
      {"document type", "<!DOCTYPE f><f><a/></f>", 2, 0},
      {"declaration and instruction", "<?xml version='1.0'?><?x y?><f><a/></f>", 2, 0},
      {"repeated attribute ends the parse", "<f a='1' b='2' a='3'><g><h/></g></f>", 1, 2},
      {"wrong end tag ends the parse", "<f><a></b><c><d/></c></a></f>", 2, 0},
      {"longer name in the end tag", "<f><a></ab><c><d/></c></a></f>", 2, 0},
      {"blanks before the end tag's '>'", "<f><a></a \n><b><c/></b></f  >", 3, 0},
      {"unclosed", "<f><a><b>", 3, 0},
      // A UTF-8 lead byte swallows the bytes after it once the text is known to be UTF-8, by a
      // byte-order mark or by a declaration without another encoding: "<a" goes, "<b/>" stays.
      {"legacy bytes", "<f>\xe0<a><b/></a></f>", 3, 0},
      {"lead byte after a mark", "\xef\xbb\xbf<f>\xe0<a><b/></a></f>", 2, 0},
      {"lead byte after a declaration", "<?xml version='1.0'?><f>\xe0<a><b/></a></f>", 2, 0},
      {"declared legacy", "<?xml encoding='ISO-8859-1'?><f>\xe0<a><b/></a></f>", 3, 0},
      {"lead byte in a value", "\xef\xbb\xbf<f x='\xe0'/><g><h/></g>' y='1'>", 1, 2},
      {"truncated tail", "\xef\xbb\xbf<f>\xf0", 1, 0},
      {"500 levels", repeat("<a>", 500) + repeat("</a>", 500), 500, 0},
      {"501 levels", repeat("<a>", 501), 501, 0},
      {"1000 attributes", with_attributes(1000), 1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DefinitionText text(c.text);
    TextShape measured = measure_text(text.c_str());
    EXPECT_EQ(measured.nesting, c.nesting);
    EXPECT_EQ(measured.attributes, c.attributes);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    TextShape built = testing::tree_shape(document);
    EXPECT_TRUE(testing::agrees(measured, built, document.Error()))
        << "built " << built.nesting << " levels, " << built.attributes << " attributes";
  }
}

TEST(MeasureText, StopsSoonAfterABound) {
  std::string deep = "<f>" + repeat("<a>", 100000);
  EXPECT_EQ(measure_text(DefinitionText(deep).c_str()).nesting, kMaxNesting + 1);
  EXPECT_EQ(measure_text(DefinitionText(deep).c_str(), 10).nesting, 11);
}

TEST(ParseBounded, RefusesBeyondEachBoundWithItsMessage) {
  const struct {
    const char* what;
    std::string text;
    Loaded loaded;
    std::string message;
  } cases[] = {
      {"deepest allowed", repeat("<a>", 500) + repeat("</a>", 500), Loaded::kParsed, ""},
      {"one level more", repeat("<a>", 501) + repeat("</a>", 501), Loaded::kRefused,
       "load_definition: xml(x.xml) nests deeper than 500 levels!\n"},
      {"one attribute more", with_attributes(kMaxAttributes + 1), Loaded::kRefused,
       "load_definition: xml(x.xml) has more than 1000 attributes in one element!\n"},
      {"too long", std::string(kMaxDefinitionBytes + 1, ' '), Loaded::kRefused,
       "load_definition: xml(x.xml) is larger than 67108864 bytes!\n"},
      {"ill-formed", "<f><a></f>", Loaded::kNotParsed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TiXmlDocument document;
    StringLog log;
    Loaded loaded = parse_bounded(document, DefinitionText(c.text), "x.xml", log);
    EXPECT_EQ(log.text(), c.message);
    EXPECT_EQ(loaded, c.loaded);
    if (loaded == Loaded::kRefused) {
      EXPECT_EQ(document.FirstChild(), nullptr);
    }
  }
  // A text without a path is named by its caller, or as memory; never "(null)".
  for (const char* name : {"-is", static_cast<const char*>(nullptr)}) {
    StringLog log;
    TiXmlDocument document;
    Loaded loaded = name ? parse_definition(document, repeat("<a>", 501), log, name)
                         : parse_definition(document, repeat("<a>", 501), log);
    EXPECT_EQ(loaded, Loaded::kRefused);
    EXPECT_EQ(log.text(), std::string("load_definition: xml(") + (name ? name : "(memory)") +
                              ") nests deeper than 500 levels!\n");
  }
}

std::string printed(const TiXmlDocument& document) {
  TiXmlPrinter printer;
  document.Accept(&printer);
  return printer.Str();
}

// Whatever the bytes, our reading gives the document (and outcome) the library's LoadFile gives.
TEST(ReadDefinitionFile, GivesWhatTheLibrarysLoaderGives) {
  testing::TempDir dir;
  const std::string texts[] = {
      "<f a='x\ry'>one\r\ntwo\rthree\n</f>",
      "\r\n\r<f>\r\r\n<g/>\r</f>\r",
      std::string("<f>before</f>\0<g>after</g>", 26),
      std::string("\0<f/>", 5),
      "",
      "\xef\xbb\xbf<f>\xc3\xa9\r\n</f>",
      "<f><a></f>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    write_file(dir / "d.xml", text);
    TiXmlDocument theirs;
    bool loaded = theirs.LoadFile((dir / "d.xml").c_str(), TIXML_DEFAULT_ENCODING);
    TiXmlDocument ours;
    StringLog log;
    EXPECT_EQ(load_definition(ours, dir / "d.xml", log) == Loaded::kParsed, loaded);
    EXPECT_EQ(printed(ours), printed(theirs));
  }
}

TEST(ReadDefinitionFile, PipesAreReadAndOnlyRegularFilesWhenAsked) {
  testing::TempDir dir;
  fs::create_directory(dir / "folder.xml");
  EXPECT_FALSE(read_definition_file(dir / "folder.xml", false));
  EXPECT_FALSE(read_definition_file(dir / "missing.xml", false));

  // A FIFO without writer: refused at once when only regular files will do.
  ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
  EXPECT_FALSE(read_definition_file(dir / "fifo.xml", true));
  // A pipe is read to its end, whatever size it reports.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    std::string text = "<f>" + std::string(200000, 'x') + "</f>";
    (void)!::write(fds[1], text.data(), text.size());
    ::close(fds[1]);
  });
  std::optional<DefinitionText> text =
      read_definition_file("/dev/fd/" + std::to_string(fds[0]), false);
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 200007u);
  // An endless device stops at its first zero byte.
  text = read_definition_file("/dev/zero", false);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 0u);
}

}  // namespace
}  // namespace vmx
