// Compile throughput: a definition with the most elements and ids a frame allows, many actions,
// and a large photo, compiled repeatedly in-process. Prints figures; judges only correctness.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/base/log.h"
#include "compiler/format/catalogue.h"
#include "compiler/frame/maker.h"
#include "compiler/testing/temp_dir.h"

namespace fs = std::filesystem;

// Builds a photo file and a definition once, then times parse plus compile over `runs` fresh
// documents and reports the best time.
int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  size_t photo_mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;

  vmx::testing::TempDir temp("vmxmk-bench");
  const fs::path& dir = temp.path();
  std::string photo = (dir / "photo.jpg").string(), output = (dir / "out.vmf").string();
  {
    std::ofstream out(photo, std::ios::binary);
    std::string block(1 << 20, '\0');
    // Each byte is the low 8 bits of i * 31, so the photo is not all zeros: byte 9 holds 279 mod
    // 256 = 23.
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 31);
    for (size_t i = 0; i < photo_mib; ++i) out << block;
  }

  std::string ids;
  // Gives "1,2,...,200," with a trailing comma, used as every element's action list.
  for (int i = 1; i <= 200; ++i) ids += std::to_string(i) + ",";
  std::string xml = "<frame><header><version>1</version><name>bench</name></header><elements>";
  for (int i = 0; i < 100; ++i)
    xml += "<element left='1' top='2' width='30' height='40' actions='" + ids + "'/>";
  xml += "</elements><actions>";
  int actions = 0;
  // Twenty rounds over every catalogue action, with ids numbered on from 1, so `actions` ends at
  // 20 times the catalogue's size.
  for (int round = 0; round < 20; ++round) {
    for (const vmx::format::Action& action : vmx::format::actions()) {
      xml += "<action name='" + std::string(action.name) + "' id='" + std::to_string(++actions) +
             "'><radius>2.5</radius><channel>rgb</channel><method>add</method><KSize>3</KSize>"
             "<kernel>1,2,1,2,4,2,1,2,1</kernel><context>bench</context></action>";
    }
  }
  xml += "</actions></frame>";

  // Messages would dominate the figures; they go nowhere while timing.
  vmx::NullLog log;
  double best = 1e300;
  int32_t code = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    // Each run parses a new document, so parsing counts in every timing.
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    vmx::CompileOptions options;
    options.image = photo;
    options.output = output;
    code = vmx::compile_frame(doc, options, log);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first failing run ends the loop, and its code decides the report and the exit status.
    if (code != 0) break;
    best = std::min(best, seconds);
  }

  // The output's size is read only when the last run succeeded.
  uintmax_t size = code == 0 ? fs::file_size(output) : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("definition: %zu bytes, 100 elements x 200 ids, %d actions; photo %zu MiB\n",
              xml.size(), actions, photo_mib);
  if (code != 0) {
    std::printf("compile failed with result code %d\n", code);
  } else {
    // Throughput is the frame size in MiB over the best time: a 128 MiB frame in 0.5 s gives 256
    // MiB/s.
    std::printf("best of %d: %.3f s (parse + compile), %.1f MiB/s of frame file (%ju bytes)\n",
                runs, best, double(size) / (1 << 20) / best, size);
    // On Linux, ru_maxrss is in KiB and covers the whole process, including building the photo.
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
  }
  return code == 0 ? 0 : 1;
}
