// The request server: a thin socket loop around parse_request and vxf_make_by_seqid. Requests
// are read from many connections at once (RequestQueue) and answered one at a time in the order
// they arrived: one receive, one reply "<code>,", then close.
#include "compiler/service/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "compiler/base/result_codes.h"
#include "compiler/service/descriptor.h"
#include "compiler/service/jobs.h"
#include "compiler/service/listen_socket.h"
#include "compiler/service/request.h"
#include "compiler/service/request_queue.h"

namespace vmx {
namespace {

constexpr int kBacklog = 50;
constexpr int32_t kQuitReply = 1;
// After a failed accept (out of descriptors, say) the same failure usually repeats at once; the
// pause keeps the loop from spinning while it lasts.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Connections held while their requests arrive. Each costs a descriptor; beyond this many, later
// clients wait in the listen backlog until a place frees, at the latest after the receive
// timeout, and descriptors remain for the compiles.
constexpr size_t kMaxPending = 256;

int32_t answer(std::string_view text, Settings& settings, Log& log, bool& quit) {
  Request request = parse_request(text);
  switch (request.kind) {
    case Request::Kind::kJob:
      return vxf_make_by_seqid(settings, static_cast<uint32_t>(request.seqid), log);
    case Request::Kind::kLimits:
      // The limits stay for every later job the server runs.
      settings.max_width = *request.max_width;
      if (request.max_height) settings.max_height = *request.max_height;
      return kBadRequest;
    case Request::Kind::kQuit:
      quit = true;
      return kQuitReply;
    case Request::Kind::kUnknown:
      break;
  }
  return kBadRequest;
}

void reply(int connection, int32_t code) {
  std::string text = std::to_string(code) + ",";
  // The client may have gone already; without MSG_NOSIGNAL that would raise SIGPIPE and end the
  // whole server. What the send returns changes nothing: the connection is closed either way.
  (void)::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace

int32_t run_request_server(Settings settings, Log& log, const ServerOptions& options) {
  // A service manager may hand the listening socket over; then no port of our own is bound.
  std::optional<int> inherited = inherited_listener();
  if (inherited && *inherited < 0) return kNoSocket;
  // Close-on-exec everywhere: a compile must never hand the listener to a child process.
  Descriptor listener(inherited ? *inherited
                                : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (listener.get() < 0) return kNoSocket;

  // Lets a restarted server bind while connections of its predecessor linger in TIME_WAIT; a
  // second live listener on the port is still refused.
  int on = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(settings.listen_port & 0xFFFF));
  if (!inherited &&
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return kNoBind;
  // A socket that does not listen fails every accept, so the loop below would never end.
  if (!is_listening(listener.get()) && ::listen(listener.get(), kBacklog) != 0) return kNoBind;
  // Accepting goes on until nothing waits; it must not block when a client gave up meanwhile.
  ::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK);

  if (options.on_listening) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    options.on_listening(ntohs(bound.sin_port));
  }

  RequestQueue queue(options.receive_timeout);
  using Clock = RequestQueue::Clock;
  Clock::time_point accept_pause_end{};
  bool quit = false;
  while (!quit) {
    // One job at a time, in the order the requests arrived. A connection without a request
    // (closed first, failed, or silent past its deadline) is answered as an empty request.
    if (std::optional<RequestQueue::Arrived> request = queue.next()) {
      Descriptor connection(request->connection);
      reply(connection.get(), answer(request->text, settings, log, quit));
      continue;
    }
    Clock::time_point now = Clock::now();
    bool paused = now < accept_pause_end;
    bool may_accept = !paused && queue.pending() < kMaxPending;
    std::optional<std::chrono::milliseconds> max_wait;
    if (paused)
      max_wait = std::chrono::ceil<std::chrono::milliseconds>(accept_pause_end - now);
    if (!queue.wait(may_accept ? listener.get() : -1, max_wait)) continue;
    while (queue.pending() < kMaxPending) {
      int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        queue.add(fd);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) accept_pause_end = Clock::now() + kAcceptPause;
      break;
    }
  }
  return kOk;
}

}  // namespace vmx
