// Writes the corpus the designer is held to: definitions drawn at random from the
// catalogue (seeded, so every run writes the same files), each planted mistake the checker's
// rules name, and every example, as DIR/NNNN.xml, with DIR/texts.js giving the page their texts
// (window.AGREEMENT_TEXTS = { "NNNN.xml": text, ... }). Trelvan's check test types the texts into
// the designer and holds what it shows against `vmftool check --json`.
//
//   agreement_corpus DIR EXAMPLES_DIR [RANDOM_COUNT]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/base/json.h"
#include "tool/test_support.h"

namespace {

using vmx::tool::testing::Values;

// One 10 by 10 element that runs action id 1. It serves as the default element and is repeated to
// build the element-count bounds.
const char* kElement = R"(<element width="10" height="10" actions="1"/>)";

// Lays every definition out on nine lines: frame, header, elements open, ELEMENTS, elements close,
// actions open, ACTIONS, actions close, frame close. The checker test uses the same shape, so a
// planted mistake lands on a predictable line.
std::string layout(const std::string& header, const std::string& elements,
                   const std::string& actions) {
  return "<frame>\n<header>" + header + "</header>\n<elements>\n" + elements +
         "\n</elements>\n<actions>\n" + actions + "\n</actions>\n</frame>\n";
}
// Keeps the version-1 header and the single element, so only the action list varies.
std::string with_actions(const std::string& actions) {
  return layout("<version>1</version>", kElement, actions);
}
// Keeps one rgb action with id 1, so the default element's actions="1" still resolves while the
// element list varies.
std::string with_elements(const std::string& elements) {
  return layout("<version>1</version>", elements, R"(<action name="rgb" id="1"/>)");
}

// One definition for each way a definition is refused or loses part of itself, and the near
// misses beside them.
std::vector<std::string> planted() {
  // 101 elements is one past the count the checker refuses at; the 100-element copy is the near
  // miss that should pass.
  std::string many;
  for (int i = 0; i < 101; ++i) many += kElement;
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += kElement;
  const std::string rgb = R"(<action name="rgb" id="1"/>)";
  // At the bounds vmxmk measures before it parses, and one beyond each.
  auto nested = [&](int levels) {
    std::string open, close;
    // The root is level 1 and <header> level 2.
    for (int i = 2; i < levels; ++i) {
      open += "<a>";
      close += "</a>";
    }
    return layout("<version>1</version>" + open + close, kElement, rgb);
  };
  // The base element already carries three attributes, and the loop adds a3 up to a(attributes-1).
  // The element therefore has exactly `attributes` attributes; wide(1000) adds 997.
  auto wide = [&](int attributes) {
    std::string e = "<element width=\"10\" height=\"10\" actions=\"1\"";
    for (int i = 3; i < attributes; ++i) e += " a" + std::to_string(i) + "=\"1\"";
    return with_elements(e + "/>");
  };
  // The order here fixes the file numbers, so these cases always come first, from 0001.xml on.
  // Inserting a case renumbers every later file.
  return {
      nested(500),
      nested(501),
      wide(1000),
      wide(1001),
      "<frame/>",
      "<frame><header><version>1</version></header></frame>",
      "<frame><header/><elements/><actions/></frame>",
      "<frame>\n<header>\n<version>1</version></header>\n<elements></elments>",
      "<frame>\n<elements/><actions/></frame>",
      layout("<version>2</version>", kElement, rgb),
      layout("", kElement, rgb),
      layout("<version>1.9</version>", kElement, rgb),
      layout("<version> 1 </version>", kElement, rgb),
      layout("<version><!-- c -->1</version>", kElement, rgb),
      "<frame><header><version>1</version></header>\n<actions/></frame>",
      "<frame><header><version>1</version></header>\n<elements/></frame>",
      with_elements(R"(<element width="0" height="10" actions="1"/>)"),
      with_elements(R"(<element width="abc" height="10" actions="1"/>)"),
      with_elements(R"(<element height="10"/>)"),
      with_elements(R"(<element width="" height="10"/>)"),
      with_elements(R"(<element width="-1" height="0x10"/>)"),
      with_elements(many),
      with_elements(hundred),
      with_elements(many + R"(<element width="0" height="1"/>)"),
      with_actions(R"(<action name="gausian_blur" id="1"/>)"),
      with_actions(R"(<action name="gausian_blur" id="1"/>)" + rgb),
      with_actions(R"(<action id="2"/>)" + rgb),
      with_actions(R"(<action name="" id="2"/>)"),
      with_actions(R"(<action name="round" id="x"/>)" + rgb),
      with_actions(R"(<action name="nosuch" id="0"/>)"),
      with_actions(R"(<action name="ROUND" id="1"/>)"),
      with_actions(R"(<action name="color_level" id="1"/>)"),
      with_actions(R"(<action name="color_level" id="1"><channel>gren</channel></action>)"),
      with_actions(R"(<action name="color_level" id="1"><channel>-1</channel></action>)"),
      with_actions(R"(<action name="color_level" id="1"><channel>0</channel></action>)"),
      with_actions(R"(<action name="color_level" id="1"><channel> RGB </channel></action>)"),
      with_actions(R"(<action name="color_level" id="1"><channel>3x</channel></action>)"),
      with_actions(R"(<action name="mix_layer" id="1"><method>normal</method></action>)"),
      with_actions(R"(<action name="mix_layer" id="1"><method>65536</method></action>)"),
      with_actions(R"(<action name="mix_layer" id="1"><method>65537</method></action>)"),
      with_actions(R"(<action name="mix_layer" id="1"><method></method></action>)"),
      with_actions(R"(<action name="filter" id="1"/>)"),
      with_actions(R"(<action name="filter" id="1"><KSize>x</KSize><kernel>1</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>8192</KSize><kernel>1</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>-8192</KSize><kernel>1</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>4294967297</KSize><kernel>1</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>2</KSize><kernel>1,2,3</kernel></action>)"),
      with_actions(R"(<action name="filter" id="1"><KSize>2</KSize><kernel>1,2
3,4</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>2</KSize><kernel>1,,3,4</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>2</KSize><kernel>1,2,3,</kernel></action>)"),
      with_actions(
          R"(<action name="filter" id="1"><KSize>-2</KSize><kernel>,,,</kernel></action>)"),
      with_actions(R"(<action name="text" id="1"><font_name>f</font_name></action>)"),
      with_actions(R"(<action name="text" id="1"><context>a</context></action>)"),
      with_actions(R"(<action name="text" id="1"/>)"),
      with_actions(
          R"(<action name="text" id="1"><context>  </context><font_name>f</font_name></action>)"),
      with_actions(
          R"(<action name="text" id="1"><context>a</context><font_name><![CDATA[ ]]></font_name></action>)"),
      with_actions(
          R"(<action name="text" id="1"><context>a</context><font_name>f</font_name></action>)"),
      with_actions(R"(<action name="rgb" id="1"/><action id="1" name="hue"/>)"),
      with_actions(R"(<action name="negative" id="1"><level>3</level></action>)"),
      with_actions(R"(<action name="pcl_blinds" id="1" color="10,20"/>)"),
      layout("<version>1</version>", R"(<element width="10" height="10" actions="1,0,1"/>)", rgb),
      layout("<version>1</version>", R"(<element width="10" height="10" actions="9"/>)", rgb),
  };
}

// Reads the whole file in binary mode, so each example enters the corpus byte for byte, line
// endings included.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Without both DIR and EXAMPLES_DIR it prints usage and exits with 2.
  if (argc < 3) {
    std::cerr << "usage: agreement_corpus DIR EXAMPLES_DIR [RANDOM_COUNT]\n";
    return 2;
  }
  std::filesystem::path dir = argv[1];
  // atoi yields 0 for a non-numeric count, and a count of zero or less writes no random
  // definitions.
  int random_count = argc > 3 ? std::atoi(argv[3]) : 460;
  // DIR is wiped first so that files from an earlier, larger run do not linger beside the new
  // numbering.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  std::vector<std::string> corpus = planted();
  std::vector<std::filesystem::path> examples;
  // Only .xml files directly inside EXAMPLES_DIR are taken; subdirectories are not searched.
  for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
    if (entry.path().extension() == ".xml") examples.push_back(entry.path());
  // directory_iterator gives no fixed order, so sorting by path keeps each example at the same
  // number on every run.
  std::sort(examples.begin(), examples.end());
  for (const auto& path : examples) corpus.push_back(read_file(path));
  // Fixed seed: every_action_definition and random_definition draw in turn from this one
  // generator. Changing how many earlier definitions are drawn shifts every later one.
  std::mt19937 rng(17);
  // Three value modes with ten definitions each gives thirty definitions, ahead of the random
  // ones.
  for (Values values : {Values::kPlain, Values::kKept, Values::kAny})
    for (int i = 0; i < 10; ++i)
      corpus.push_back(vmx::tool::testing::every_action_definition(rng, values));
  for (int i = 0; i < random_count; ++i)
    corpus.push_back(vmx::tool::testing::random_definition(rng));

  // The page loads this script to find each file's text under window.AGREEMENT_TEXTS.
  std::ofstream texts(dir / "texts.js", std::ios::binary);
  texts << "window.AGREEMENT_TEXTS = ";
  vmx::JsonWriter json(texts);
  json.begin_object();
  for (size_t i = 0; i < corpus.size(); ++i) {
    char name[32];
    // Names are one-based and padded to four digits: i = 0 gives "0001.xml".
    std::snprintf(name, sizeof name, "%04zu.xml", i + 1);
    // The temporary stream writes the file and closes it at the end of this statement.
    std::ofstream(dir / name, std::ios::binary) << corpus[i];
    // Each key is the same name as the file just written, so the page and `vmftool check` see the
    // same text under the same name.
    json.key(name).value(corpus[i]);
  }
  json.end_object();
  texts << ";\n";
  // Only the texts.js stream is checked; exit status 1 means writing it failed.
  return texts ? 0 : 1;
}
