// Definitions for the scale benchmarks, written to standard output. Each compiles (code 0).
//
//   make_definition actions N          one element, N actions of a few parameters each
//   make_definition nesting N          a valid definition with an ignored child N levels deep
//   make_definition attributes E N     E elements (at most 100) with N attributes each
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* kHeader = "<frame><header><version>1</version><name>scale</name></header>";
const char* kElement = "<element left='1' top='2' width='30' height='40'/>";
const char* kAction = "<action name='negative' id='1'/>";

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 2 ? argv[1] : "";
  long n = argc > 2 ? std::atol(argv[argc - 1]) : 0;
  std::string xml = kHeader;
  if (what == "actions") {
    xml += std::string("<elements>") + kElement + "</elements><actions>";
    for (long i = 1; i <= n; ++i)
      xml += "<action name='gaussian_blur' id='" + std::to_string(i) +
             "'><radius>2.5</radius><channel>rgb</channel></action>";
    xml += "</actions>";
  } else if (what == "nesting") {
    xml += std::string("<elements>") + kElement + "</elements><actions>" + kAction + "</actions>";
    // The root and this child are two of the levels.
    std::string open, close;
    for (long i = 2; i < n; ++i) open += "<a>", close += "</a>";
    xml += "<deep>" + open + close + "</deep>";
  } else if (what == "attributes" && argc > 3) {
    long elements = std::atol(argv[2]);
    xml += "<elements>";
    for (long e = 0; e < elements; ++e) {
      xml += "<element left='1' top='2' width='30' height='40'";
      for (long a = 4; a < n; ++a) xml += " x" + std::to_string(a) + "='1'";
      xml += "/>";
    }
    xml += std::string("</elements><actions>") + kAction + "</actions>";
  } else {
    std::fprintf(stderr, "usage: %s actions N | nesting N | attributes ELEMENTS N\n", argv[0]);
    return 2;
  }
  xml += "</frame>\n";
  std::fwrite(xml.data(), 1, xml.size(), stdout);
  return 0;
}
