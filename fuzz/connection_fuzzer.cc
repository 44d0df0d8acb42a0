// Any traffic on the request server's connections, against a real server on loopback. The
// input is cut at 0xFF bytes into at most eight clients; each client's first byte says how it
// behaves, the rest is what it sends. All connect and send first, then the replies are read in
// order: every answered client gets "<code>,".
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compiler/base/log.h"
#include "compiler/service/server.h"
#include "compiler/service/settings.h"
#include "compiler/testing/loopback_client.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace std::chrono_literals;

enum Behaviour { kAsk, kVanish, kSilent, kInTwoParts };

// The job folders, set once the work folder exists.
vmx::Settings job_settings;

struct Server {
  std::future<int32_t> result;
  uint16_t port = 0;

  // Starts the server once, and again after a "quit" ended it. After an input that may have
  // sent one, a server still running may be on its way out: it must answer to count.
  void ensure_running(bool after_quit) {
    if (result.valid() && result.wait_for(0ms) != std::future_status::ready &&
        (!after_quit || answers()))
      return;
    if (result.valid()) result.get();
    auto listening = std::make_shared<std::promise<uint16_t>>();
    std::future<uint16_t> bound = listening->get_future();
    vmx::ServerOptions options;
    options.receive_timeout = 10ms;
    options.on_listening = [listening](uint16_t p) { listening->set_value(p); };
    vmx::Settings settings = job_settings;
    settings.listen_port = 0;
    result = std::async(std::launch::async, [settings, options] {
      vmx::NullLog log;
      return vmx::run_request_server(settings, log, options);
    });
    port = bound.get();
  }

  bool answers() const {
    int fd = vmx::testing::connect_to(port, 5);
    if (fd < 0) return false;
    ::send(fd, "seqid=", 6, MSG_NOSIGNAL);  // not a request: answered "9,"
    std::string reply = vmx::testing::read_to_end(fd);
    ::close(fd);
    return reply == "9,";
  }

  // The future of std::async waits for the server at exit; ask it to end first.
  ~Server() {
    while (result.valid() && result.wait_for(10ms) != std::future_status::ready) {
      int fd = vmx::testing::connect_to(port, 5);
      if (fd < 0) continue;
      ::send(fd, "quit", 4, MSG_NOSIGNAL);
      vmx::testing::read_to_end(fd);
      ::close(fd);
    }
  }
};

Server server;
bool previous_may_quit = false;

bool well_formed(const std::string& reply) {
  if (reply.size() < 2 || reply.back() != ',') return false;
  size_t first = reply[0] == '-' ? 1 : 0;
  if (first + 1 >= reply.size()) return false;
  for (size_t i = first; i + 1 < reply.size(); ++i)
    if (reply[i] < '0' || reply[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vmx::fuzzing::silence_standard_output();
  const std::string& dir = vmx::fuzzing::work_folder();
  std::filesystem::create_directories(dir + "/in");
  std::filesystem::create_directories(dir + "/out");
  const std::string job =
      "<frame><header><version>1</version></header><elements><element width='1' height='1'/>"
      "</elements><actions><action name='negative' id='1'/></actions></frame>";
  vmx::fuzzing::write_file(dir + "/in/1.xml", job.data(), job.size());
  vmx::fuzzing::write_file(dir + "/in/2.xml", "<frame>", 7);
  job_settings.input_dir = dir + "/in";
  job_settings.output_dir = dir + "/out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server.ensure_running(previous_may_quit);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  struct Client {
    int fd;
    bool may_quit;
  };
  std::vector<Client> clients;
  bool silent_seen = false;
  while (!input.empty() && clients.size() < 8) {
    size_t cut = input.find('\xff');
    std::string_view chunk = input.substr(0, cut);
    input = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    if (chunk.empty()) continue;
    auto behaviour = static_cast<Behaviour>(static_cast<uint8_t>(chunk[0]) % 4);
    std::string_view request = chunk.substr(1);
    // Each silent client costs the receive timeout; one per input is enough.
    if (behaviour == kSilent && silent_seen) behaviour = kAsk;
    silent_seen |= behaviour == kSilent;
    int fd = vmx::testing::connect_to(server.port, 5);
    if (fd < 0) break;  // a "quit" earlier in this input ended the server
    bool may_quit = behaviour != kSilent && request.starts_with("qu");
    if (behaviour == kInTwoParts && request.size() > 1) {
      ::send(fd, request.data(), request.size() / 2, MSG_NOSIGNAL);
      std::this_thread::sleep_for(1ms);
      request = request.substr(request.size() / 2);
    }
    if (behaviour != kSilent && !request.empty())
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (behaviour == kVanish) {
      linger abort_on_close{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      ::close(fd);
      request = {};
    }
    clients.push_back({behaviour == kVanish ? -1 : fd, may_quit});
  }
  // A "quit" may end the server before clients that came earlier in the input were answered;
  // they then find no reply. Every reply that does come is "<code>,".
  bool may_quit = false;
  for (const Client& client : clients) may_quit |= client.may_quit;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (clients[i].fd < 0) continue;
    std::string reply = vmx::testing::read_to_end(clients[i].fd);
    ::close(clients[i].fd);
    if (!(may_quit && reply.empty()) && !well_formed(reply)) {
      std::fprintf(stderr, "client %zu of %zu: reply \"%s\"\n", i + 1, clients.size(),
                   reply.c_str());
      __builtin_trap();
    }
  }
  previous_may_quit = may_quit;
  return 0;
}
