// The renderer's cost on one design of 10 actions over 3 elements:
//
//   render_bench make WIDTH HEIGHT DIR   writes DIR/photo.jpg (a synthetic photo of that size) and
//                                        DIR/design.xml (the design, its canvas the photo's size)
//   render_bench chains DIR              writes DIR/photo.jpg (320 x 240) and two designs over it
//                                        that once went past the renderer's means: DIR/blur156.xml
//                                        (one element, 156 gaussian_blur of radius 100) and
//                                        DIR/wave200.xml (one element, 200 pcl_wave)
//   render_bench warm RUNS DIR [FIT]     renders DIR/design.xml over DIR/photo.jpg RUNS + 1 times
//                                        in one process, compiled as vmftool render compiles it,
//                                        and prints "mean_ms best_ms cpu_ms peak_kib" of all runs but
//                                        the first (which starts the image library); cpu_ms is the
//                                        mean CPU time of a run over all threads, peak_kib the
//                                        process's peak resident size. FIT: the output's longer
//                                        side, as a thumbnail asks (the canvas's size without it)
#include <sys/resource.h>

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "render/render.h"
#include "render/render_input.h"

namespace {

int make(int width, int height, const std::string& dir) {
  if (VIPS_INIT("render_bench") != 0) return 1;
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 20.0));
  vips::VImage photo = vips::VImage::bandjoin({xy.extract_band(0) * (255.0 / width) + noise,
                                               xy.extract_band(1) * (255.0 / height) + noise,
                                               noise + 120})
                           .cast(VIPS_FORMAT_UCHAR);
  photo.jpegsave((dir + "/photo.jpg").c_str(), vips::VImage::option()->set("Q", 85));
  int w = width, h = height;
  std::ofstream xml(dir + "/design.xml");
  xml << "<frame><header><version>1</version><image_width>" << w << "</image_width><image_height>"
      << h << "</image_height></header><elements>\n"
      << "<element left='0' top='0' width='" << w << "' height='" << h
      << "' photo_index='0' actions='1,2,3,4'/>\n"
      << "<element left='" << w / 10 << "' top='" << h / 10 << "' width='" << w * 8 / 10
      << "' height='" << h * 8 / 10 << "' actions='5,6,7,8'/>\n"
      << "<element left='0' top='0' width='" << w << "' height='" << h << "' actions='9,10'/>\n"
      << "</elements><actions>\n"
      << "<action name='gaussian_blur' id='1'><radius>2</radius></action>\n"
      << "<action name='hsv' id='2'><hue>10</hue><sat>10</sat></action>\n"
      << "<action name='auto_contrast' id='3'/>\n"
      << "<action name='color_balance' id='4'><cyna_red>10</cyna_red></action>\n"
      << "<action name='median' id='5'><KSize>3</KSize></action>\n"
      << "<action name='rgb' id='6'><red>10</red><blue>-10</blue></action>\n"
      << "<action name='gamma' id='7'><contrast>20</contrast><gamma>1.2</gamma></action>\n"
      << "<action name='pcl_posterize' id='8'><level>8</level></action>\n"
      << "<action name='text' id='9'><font_name>Sans</font_name><font_size>" << std::max(12, h / 20)
      << "</font_size><context>Bench frame</context><left>" << w / 20 << "</left><top>" << h / 20
      << "</top></action>\n"
      << "<action name='round' id='10'><radius>" << std::max(4, h / 12) << "</radius></action>\n"
      << "</actions></frame>\n";
  return xml ? 0 : 1;
}

// One element over the whole canvas, with `count` times the same action.
void write_chain(const std::string& path, int w, int h, int count, const std::string& action) {
  std::ofstream xml(path);
  xml << "<frame><header><version>1</version><image_width>" << w << "</image_width><image_height>" << h
      << "</image_height></header><elements>\n<element left='0' top='0' width='" << w << "' height='" << h
      << "' actions='";
  for (int i = 1; i <= count; ++i) xml << (i > 1 ? "," : "") << i;
  xml << "'/>\n</elements><actions>\n";
  for (int i = 1; i <= count; ++i) {
    std::string a = action;
    a.replace(a.find("ID"), 2, std::to_string(i));
    xml << a << '\n';
  }
  xml << "</actions></frame>\n";
}

int chains(const std::string& dir) {
  if (make(320, 240, dir) != 0) return 1;
  write_chain(dir + "/blur156.xml", 320, 240, 156,
              "<action name='gaussian_blur' id='ID'><radius>100</radius></action>");
  write_chain(dir + "/wave200.xml", 320, 240, 200,
              "<action name='pcl_wave' id='ID'><amplitude>200</amplitude><wave_length>10</wave_length></action>");
  return 0;
}

int warm(int runs, const std::string& dir, int fit) {
  std::string error;
  auto compiled = vmx::render::compile_definition(dir + "/design.xml", error);
  auto photo = vmx::render::read_photo(dir + "/photo.jpg", error);
  if (!compiled || compiled->result_code != 0 || !photo) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  vmx::render::Design design = vmx::render::design_of(compiled->frame);
  auto cpu_ms = [] {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  double total = 0, best = 1e300, cpu_start = 0;
  for (int run = 0; run <= runs; ++run) {
    if (run == 1) cpu_start = cpu_ms();
    auto start = std::chrono::steady_clock::now();
    vmx::render::Options options;
    options.fit = fit;
    options.png_compression = 0;  // as the designer's preview asks
    vmx::render::Rendered r = vmx::render::render(design, *photo, options, vmx::render::Format::kPng);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (r.bytes.empty()) return 1;
    if (run == 0) continue;
    total += ms;
    best = std::min(best, ms);
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %.1f %.1f %ld\n", total / runs, best, (cpu_ms() - cpu_start) / runs,
              usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5) return make(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  if (mode == "chains" && argc == 3) return chains(argv[2]);
  if (mode == "warm" && (argc == 4 || argc == 5))
    return warm(std::max(1, std::atoi(argv[2])), argv[3], argc == 5 ? std::max(0, std::atoi(argv[4])) : 0);
  std::fprintf(stderr, "usage: render_bench make WIDTH HEIGHT DIR | chains DIR | warm RUNS DIR [FIT]\n");
  return 2;
}
