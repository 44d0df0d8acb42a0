// The outside of the request server, for the load-balancer test and benchmark: free ports, job
// folders, concurrent clients that check every reply and every frame file, and figures.
//
//   vmxmk_lb_client ports COUNT                 prints COUNT free loopback ports
//   vmxmk_lb_client prepare DIR JOBS            job definitions and photos for jobs 0..JOBS-1
//   vmxmk_lb_client ask PORT REQUEST [SECONDS]  prints the reply; retries until SECONDS pass
//   vmxmk_lb_client run PORT CLIENTS JOBS DIR   CLIENTS clients, JOBS jobs each; checks frames
//
// The jobs come in kVariants designs (a name, an element size and a photo of their own). Job n
// is design n % kVariants, so its frame file must equal DIR/variants/<n % kVariants>.vmf, which
// the test compiles with vmxmk beforehand: a job served with another job's files shows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler/testing/loopback_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kVariants = 7;
constexpr int kBucket = 1000;  // the servers' limit_seqid
constexpr time_t kReplySeconds = 60;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path job_path(const fs::path& dir, const char* side, int job, const char* extension) {
  return dir / side / std::to_string(job / kBucket) / (std::to_string(job) + extension);
}

// One request, the whole reply; empty when nothing listens.
std::string ask(uint16_t port, const std::string& request, time_t seconds) {
  int fd = vmx::testing::connect_to(port, seconds);
  if (fd < 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply = vmx::testing::read_to_end(fd);
  ::close(fd);
  return reply;
}

int ports(int count) {
  std::vector<int> held;
  for (int i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return 1;
    // Held until all are chosen, so that no port is given twice.
    held.push_back(fd);
    std::printf("%d\n", ntohs(address.sin_port));
  }
  for (int fd : held) ::close(fd);
  return 0;
}

int prepare(const fs::path& dir, int jobs) {
  fs::create_directories(dir / "variants");
  for (int v = 0; v < kVariants; ++v) {
    write_file(dir / "variants" / (std::to_string(v) + ".xml"),
               "<frame><header><version>1</version><image_width>" + std::to_string(100 + v) +
                   "</image_width><name>design " + std::to_string(v) +
                   "</name></header><elements><element left='1' top='2' width='" +
                   std::to_string(10 + v) + "' height='20' actions='1'/></elements><actions>"
                   "<action name='gaussian_blur' id='1'><radius>" + std::to_string(v) +
                   "</radius></action></actions></frame>");
    write_file(dir / "variants" / (std::to_string(v) + ".jpg"),
               std::string(size_t(1000 + 37 * v), char('a' + v)));
  }
  for (int n = 0; n < jobs; ++n) {
    if (n % kBucket == 0) {
      fs::create_directories(job_path(dir, "in", n, "").parent_path());
      fs::create_directories(job_path(dir, "out", n, "").parent_path());
    }
    fs::path variant = dir / "variants" / std::to_string(n % kVariants);
    // Links: thousands of jobs cost no more room than the designs.
    fs::create_hard_link(variant.string() + ".xml", job_path(dir, "in", n, ".xml"));
    fs::create_hard_link(variant.string() + ".jpg", job_path(dir, "in", n, ".jpg"));
  }
  return 0;
}

int ask_until(uint16_t port, const std::string& request, int seconds) {
  Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    std::string reply = ask(port, request, 10);
    if (!reply.empty() || Clock::now() >= end) {
      std::printf("%s\n", reply.c_str());
      return reply.empty() ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int run(uint16_t port, int clients, int jobs, const fs::path& dir) {
  std::vector<std::string> expected;
  for (int v = 0; v < kVariants; ++v)
    expected.push_back(read_file(dir / "variants" / (std::to_string(v) + ".vmf")));

  std::atomic<int> wrong_replies{0};
  Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int k = 0; k < jobs; ++k) {
        int job = c * jobs + k;
        std::string reply = ask(port, "seqid=" + std::to_string(job), kReplySeconds);
        if (reply != "0," && wrong_replies++ < 5)
          std::fprintf(stderr, "job %d: reply \"%s\"\n", job, reply.c_str());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  int wrong_frames = 0;
  for (int n = 0; n < clients * jobs; ++n) {
    if (read_file(job_path(dir, "out", n, ".vmf")) != expected[size_t(n % kVariants)] &&
        wrong_frames++ < 5)
      std::fprintf(stderr, "job %d: wrong or missing frame file\n", n);
  }
  int total = clients * jobs;
  std::printf("%d jobs in %.2f s: %.0f jobs/s; wrong replies %d, wrong frames %d\n", total,
              seconds, double(total) / seconds, wrong_replies.load(), wrong_frames);
  return wrong_replies == 0 && wrong_frames == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "ports" && argc == 3) return ports(std::atoi(argv[2]));
  if (command == "prepare" && argc == 4) return prepare(argv[2], std::atoi(argv[3]));
  if (command == "ask" && (argc == 4 || argc == 5))
    return ask_until(uint16_t(std::atoi(argv[2])), argv[3], argc == 5 ? std::atoi(argv[4]) : 0);
  if (command == "run" && argc == 6)
    return run(uint16_t(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  std::fprintf(stderr,
               "usage: %s ports COUNT | prepare DIR JOBS | ask PORT REQUEST [SECONDS] |"
               " run PORT CLIENTS JOBS DIR\n",
               argv[0]);
  return 2;
}
