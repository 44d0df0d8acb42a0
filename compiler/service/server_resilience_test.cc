// The request server under pressure: silent clients delay nobody, hostile jobs fail alone and
// the server goes on, and a listening socket handed over by a service manager is served.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <map>
#include <future>
#include <thread>

#include "compiler/base/log.h"
#include "compiler/service/descriptor.h"
#include "compiler/service/listen_socket.h"
#include "compiler/service/server.h"
#include "compiler/service/settings.h"
#include "compiler/testing/child.h"
#include "compiler/testing/loopback_client.h"
#include "compiler/testing/support.h"

namespace vmx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::write_file;

const std::string kJob = testing::definition("<element left='1' top='2' width='30' height='40'/>",
                                             "<action name='negative' id='9'/>");

std::string ask(uint16_t port, std::string_view request) {
  Descriptor client(testing::connect_to(port, 20));
  if (client.get() < 0) return "no connection";
  ::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL);
  return testing::read_to_end(client.get());
}

// A listening socket on 127.0.0.1 at a port the system picks.
int listening_socket(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 50) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length))
    return -1;
  port = ntohs(address.sin_port);
  return fd;
}

// "vmxmk -server" started as a service manager starts it: `socket` becomes descriptor 3, and
// LISTEN_PID and LISTEN_FDS announce it.
// `also`, when given, runs in the new process too, before vmxmk starts.
std::unique_ptr<testing::Child> start_activated(const testing::TempDir& dir, int socket,
                                                const std::function<void()>& also = {}) {
  return std::make_unique<testing::Child>(
      std::vector<std::string>{"-server"}, dir.path(), dir / "vmxmk", [socket, also] {
        if (also) also();
        // dup2 onto itself would keep close-on-exec.
        if (socket == kFirstInheritedFd)
          ::fcntl(socket, F_SETFD, 0);
        else
          ::dup2(socket, kFirstInheritedFd);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
      });
}

TEST(ServerResilience, ARequestBehindTenSilentClientsIsAnsweredAtOnce) {
  testing::TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  write_file(dir / "in/1.xml", kJob);
  Settings settings;
  settings.listen_port = 0;
  settings.input_dir = dir / "in";
  settings.output_dir = dir / "out";
  StringLog log;

  std::promise<uint16_t> listening;
  ServerOptions options;
  options.receive_timeout = 1500ms;
  options.on_listening = [&listening](uint16_t p) { listening.set_value(p); };
  auto server = std::async(std::launch::async,
                           [&] { return run_request_server(settings, log, options); });
  uint16_t port = listening.get_future().get();

  std::vector<int> silent;
  for (int i = 0; i < 10; ++i) silent.push_back(testing::connect_to(port, 20));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(port, "seqid=1"), "0,");
  // One silent client would have held it for the whole receive timeout (1.5 s), ten for 15 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  for (int fd : silent) {
    EXPECT_EQ(testing::read_to_end(fd), "9,");
    ::close(fd);
  }
  EXPECT_EQ(ask(port, "quit"), "1,");
  EXPECT_EQ(server.get(), 0);
}

// Every hostile input as a numbered job of a real server process: each gets its code, and the
// server is still there for the next request.
TEST(ServerResilience, HostileJobsFailAloneAndTheServerGoesOn) {
  testing::TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  std::string deep = "<f>";
  for (int i = 0; i < 40000; ++i) deep += "<a>";
  std::string wide = "<f";
  for (int i = 0; i < 100000; ++i) wide += " a" + std::to_string(i) + "='1'";
  write_file(dir / "in/1.xml", deep);
  write_file(dir / "in/2.xml", wide + "/>");
  write_file(dir / "in/3.xml", "\xef\xbb\xbf<f>\xf0");
  write_file(dir / "in/4.xml", kJob);
  ASSERT_EQ(::mkfifo((dir / "in/4.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "in/5.xml").c_str(), 0600), 0);
  write_file(dir / "in/6.xml", kJob);
  write_file(dir / "in/7.xml", kJob);
  write_file(dir / "vmxmk.ini",
             "input_dir=" + (dir / "in") + "\noutput_dir=" + (dir / "out") + "\n");

  uint16_t port = 0;
  Descriptor socket(listening_socket(port));
  ASSERT_GE(socket.get(), 0);
  std::unique_ptr<testing::Child> server = start_activated(dir, socket.get());

  const struct {
    const char* request;
    const char* reply;
  } steps[] = {
      {"seqid=1", "13,"},  // 40,000 levels
      {"seqid=2", "13,"},  // 100,000 attributes
      {"seqid=3", "2,"},   // truncated UTF-8: not well-formed
      {"seqid=4", "1,"},   // the photo is a FIFO
      {"seqid=5", "2,"},   // the definition is a FIFO
      {"seqid=7", "0,"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.request);
    EXPECT_EQ(ask(port, step.request), step.reply);
  }
  // The photo cut short while the server reads it.
  bool cut = false;
  for (int attempt = 0; attempt < 3 && !cut; ++attempt) {
    write_file(dir / "in/6.jpg", "");
    fs::resize_file(dir / "in/6.jpg", 256u << 20);
    auto reply = std::async(std::launch::async, [port] { return ask(port, "seqid=6"); });
    cut = testing::truncate_mid_read(server->pid(), dir / "in/6.jpg", 20s);
    EXPECT_EQ(reply.get(), cut ? "1," : "0,");
  }
  EXPECT_TRUE(cut) << "never caught the job in the middle of its read";
  EXPECT_FALSE(fs::exists(dir / "out/6.vmf"));

  EXPECT_EQ(ask(port, "seqid=7"), "0,");
  EXPECT_EQ(ask(port, "quit"), "1,");
  std::optional<testing::RunResult> end = server->wait(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
}

// A job whose definition does not fit the memory left is answered with its code; the server keeps
// nothing of it and answers the next job as ever (it used to abort, refusing every later client).
TEST(ServerResilience, AJobOutOfMemoryFailsAloneAndTheServerGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than any limit leaves";
#else
  testing::TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  write_file(dir / "in/1.xml", testing::many_actions(1'200'000));
  write_file(dir / "in/2.xml", kJob);
  write_file(dir / "vmxmk.ini", "input_dir=" + (dir / "in") + "\noutput_dir=" + (dir / "out") +
                                    "\nworkers=1\n");
  uint16_t port = 0;
  Descriptor socket(listening_socket(port));
  ASSERT_GE(socket.get(), 0);
  std::unique_ptr<testing::Child> server = start_activated(
      dir, socket.get(), [] { testing::limit_address_space(size_t(384) << 20); });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(ask(port, "seqid=1"), "1,");
    EXPECT_EQ(ask(port, "seqid=2"), "0,");
  }
  EXPECT_EQ(ask(port, "quit"), "1,");
  std::optional<testing::RunResult> end = server->wait(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
  EXPECT_NE(end->output.find("vxf_make_by_seqid: out of memory!\n"), std::string::npos)
      << end->output.substr(0, 2000);
  EXPECT_FALSE(fs::exists(dir / "out/1.vmf"));
#endif
}

TEST(ServerResilience, ServesTheSocketItIsHandedOver) {
  testing::TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  write_file(dir / "in/1.xml", kJob);
  // The configured port is taken: binding it would fail with 7.
  uint16_t taken = 0;
  Descriptor holder(listening_socket(taken));
  write_file(dir / "vmxmk.ini", "listen_port=" + std::to_string(taken) + "\ninput_dir=" +
                                    (dir / "in") + "\noutput_dir=" + (dir / "out") + "\n");

  uint16_t port = 0;
  Descriptor socket(listening_socket(port));
  std::unique_ptr<testing::Child> server = start_activated(dir, socket.get());
  EXPECT_EQ(ask(port, "seqid=1"), "0,");
  EXPECT_EQ(ask(port, "quit"), "1,");
  std::optional<testing::RunResult> end = server->wait(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0) << end->output;
  EXPECT_TRUE(fs::exists(dir / "out/1.vmf"));

  // Announced, but descriptor 3 is no socket: the server cannot start (6).
  int not_a_socket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  server = start_activated(dir, not_a_socket);
  end = server->wait(20s);
  ::close(not_a_socket);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 6);
}

// A server running in a thread of the test, on a port the system picks.
class ThreadServer {
 public:
  ThreadServer(Settings settings, std::chrono::milliseconds receive_timeout,
               size_t max_connections = 0) {
    std::promise<uint16_t> listening;
    std::future<uint16_t> port = listening.get_future();
    ServerOptions options;
    options.receive_timeout = receive_timeout;
    options.max_connections = max_connections;
    options.on_listening = [&listening](uint16_t p) { listening.set_value(p); };
    result_ = std::async(std::launch::async,
                         [this, settings, options] { return run_request_server(settings, log, options); });
    port_ = port.get();
  }
  ~ThreadServer() {
    for (int i = 0; i < 100 && result_.wait_for(0ms) != std::future_status::ready; ++i) {
      ask(port_, "quit");
      result_.wait_for(100ms);
    }
    if (result_.wait_for(0ms) != std::future_status::ready) std::abort();
  }
  uint16_t port() const { return port_; }
  StringLog log;

 private:
  uint16_t port_ = 0;
  std::future<int32_t> result_;
};

Settings job_settings(const testing::TempDir& dir) {
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  write_file(dir / "in/1.xml", kJob);
  Settings settings;
  settings.listen_port = 0;
  settings.input_dir = dir / "in";
  settings.output_dir = dir / "out";
  return settings;
}

// Whatever follows the 500 bytes read is left unread by the request; closing over it would reset
// the connection and could destroy the reply before the client read it.
TEST(ServerResilience, LongRequestsGetTheirReply) {
  testing::TempDir dir;
  ThreadServer server(job_settings(dir), 5s);
  for (size_t size : {501u, 4096u, 65536u, 1u << 20}) {
    SCOPED_TRACE(size);
    std::string request = "seqid=1 ";
    request.resize(size, 'x');
    for (int round = 0; round < 3; ++round) EXPECT_EQ(ask(server.port(), request), "0,");
  }
}

// Clients connecting all at once, faster than the loop accepts: every one waits in the listen
// queue and gets its reply.
TEST(ServerResilience, ABurstOfAThousandClientsIsAnswered) {
  constexpr int kClients = 1000;
  rlimit files;
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2 * kClients + 200) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2 * kClients + 200);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  testing::TempDir dir;
  Settings settings = job_settings(dir);
  for (int n = 2; n <= 20; ++n) write_file(dir / ("in/" + std::to_string(n) + ".xml"), kJob);
  ThreadServer server(settings, 5s);

  // Every client connects and sends at once (or as soon as its connection is made), without
  // waiting for any reply.
  auto request = [](int i) { return "seqid=" + std::to_string(1 + i % 20); };
  std::vector<int> clients;
  std::vector<std::string> replies(kClients);
  std::vector<bool> sent(kClients, false), done(kClients, false);
  for (int i = 0; i < kClients; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = testing::loopback_address(server.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    clients.push_back(fd);
    sent[i] = ::send(fd, request(i).data(), request(i).size(), MSG_NOSIGNAL) ==
              ssize_t(request(i).size());
  }
  int open = kClients;
  auto give_up = std::chrono::steady_clock::now() + 60s;
  while (open > 0 && std::chrono::steady_clock::now() < give_up) {
    std::vector<pollfd> fds;
    for (int i = 0; i < kClients; ++i)
      fds.push_back({clients[i], short(done[i] ? 0 : sent[i] ? POLLIN : POLLOUT), 0});
    ::poll(fds.data(), fds.size(), 1000);
    for (int i = 0; i < kClients; ++i) {
      if (done[i] || fds[i].revents == 0) continue;
      if (!sent[i]) {
        sent[i] = ::send(clients[i], request(i).data(), request(i).size(), MSG_NOSIGNAL) ==
                  ssize_t(request(i).size());
        if (!sent[i]) done[i] = true, --open;  // refused or reset: the fault itself
        continue;
      }
      char buffer[16];
      ssize_t n = ::recv(clients[i], buffer, sizeof buffer, 0);
      if (n > 0) {
        replies[i].append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        done[i] = true;
        --open;
      }
    }
  }
  std::map<std::string, int> outcomes;
  for (int i = 0; i < kClients; ++i) {
    ++outcomes[sent[i] ? replies[i] : "(not sent)"];
    ::close(clients[i]);
  }
  EXPECT_EQ(outcomes, (std::map<std::string, int>{{"0,", kClients}}));
}

// A crowd of silent clients waits in the server's table until their deadline, not in the listen
// queue in front of a client that speaks: its request is answered while every silent one is still
// unanswered (none had to give way), and long before their deadline.
TEST(ServerResilience, ARequestBehindAThousandSilentClientsGoesFirst) {
  constexpr int kSilent = 1000;
  rlimit files;
  ::getrlimit(RLIMIT_NOFILE, &files);
  // The silent clients' descriptors and the server's for them, in this one process.
  rlim_t wanted = 2 * kSilent + 600;
  if (files.rlim_max < wanted) GTEST_SKIP() << "the descriptor limit is below " << wanted;
  if (files.rlim_cur < wanted) {
    files.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  testing::TempDir dir;
  // A deadline beyond the client's patience (20 s): the request cannot get in by outliving them.
  ThreadServer server(job_settings(dir), 60s);
  std::vector<int> silent;
  for (int i = 0; i < kSilent; ++i) silent.push_back(testing::connect_to(server.port(), 20));
  EXPECT_EQ(ask(server.port(), "seqid=1"), "0,");
  int answered = 0;
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    answered += ::poll(&p, 1, 0) > 0;
    ::close(fd);
  }
  EXPECT_EQ(answered, 0);
}

// When the table of waiting connections is full, the connection silent longest gives way (it is
// answered as an empty request) instead of leaving a newcomer in the listen queue until a
// receive timeout frees a place.
TEST(ServerResilience, AFullTableMakesRoomForANewcomer) {
  testing::TempDir dir;
  // A timeout far beyond the client's patience, and a table of 256 waiting connections: only
  // eviction can let the request in.
  ThreadServer server(job_settings(dir), 60s, 512);
  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) silent.push_back(testing::connect_to(server.port(), 20));
  std::this_thread::sleep_for(1200ms);  // the silent ones have had their grace (a second)
  Descriptor client(testing::connect_to(server.port(), 10));
  ::send(client.get(), "seqid=1", 7, MSG_NOSIGNAL);
  EXPECT_EQ(testing::read_to_end(client.get()), "0,");
  EXPECT_EQ(testing::read_to_end(silent.front()), "9,") << "the oldest gave way";
  for (int fd : silent) ::close(fd);
}

// Only the low 16 bits of listen_port count; a value outside 1..65535 is said in one "@" line
// that names the port taken.
TEST(ServerResilience, AnOutOfRangePortIsNamed) {
  uint16_t free_port = 0;
  { Descriptor probe(testing::bind_loopback(free_port)); }
  for (int32_t value : {int32_t(free_port) + 65536, int32_t(free_port) - 65536}) {
    SCOPED_TRACE(value);
    testing::TempDir dir;
    Settings settings = job_settings(dir);
    settings.listen_port = value;
    ThreadServer server(settings, 5s);
    EXPECT_EQ(server.port(), free_port);
    EXPECT_EQ(server.log.text(), "@run_request_server: listen_port(" + std::to_string(value) +
                                     ") is out of range, listening on port " +
                                     std::to_string(free_port) + ".\n");
  }
}

TEST(ServerResilience, OnlyASocketAnnouncedForThisProcessCounts) {
  const struct {
    const char* pid;
    const char* fds;
  } ignored[] = {
      {nullptr, "1"}, {"100", nullptr}, {"101", "1"},  {"100", "0"},
      {"100x", "1"},  {"100", "one"},   {" 100", "1"}, {"", "1"},
  };
  for (const auto& c : ignored) {
    SCOPED_TRACE(std::string(c.pid ? c.pid : "(none)") + " / " + (c.fds ? c.fds : "(none)"));
    EXPECT_EQ(inherited_listener(c.pid, c.fds, 100), std::nullopt);
  }
}

}  // namespace
}  // namespace vmx
