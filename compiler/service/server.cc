// The request server: a socket loop around parse_request and a pool of workers that run
// vxf_make_by_seqid. Requests are read from many connections at once (RequestQueue) and handed to
// the workers in the order they arrived, each job with the limits in force at its arrival. A job's
// reply is sent once its frame file is on the disk; syncs of jobs finishing together are shared
// (GroupSync). Every answered connection is drained before it is closed.
#include "compiler/service/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/service/descriptor.h"
#include "compiler/service/group_sync.h"
#include "compiler/service/job_pool.h"
#include "compiler/service/jobs.h"
#include "compiler/service/listen_socket.h"
#include "compiler/service/request.h"
#include "compiler/service/request_queue.h"

namespace vmx {
namespace {

constexpr int32_t kQuitReply = 1;
// After a failed accept (out of descriptors, say) the same failure usually repeats at once; the
// pause keeps the loop from spinning while it lasts.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Descriptors kept for the compiles (definition, photo, output, folder, the reused files) and the
// server's own, whatever the connections take.
constexpr size_t kReservedDescriptors = 256;
// The descriptor limit is raised to this much at most, where the hard limit allows.
constexpr rlim_t kWantedDescriptors = 65536;
// When the table of waiting connections is full, the one silent longest is answered as an empty
// request to make room, provided it has had this long to speak (or the receive timeout, when that
// is shorter): a burst of clients that connect at once and send a moment later is read, not cut
// off.
constexpr std::chrono::milliseconds kEvictionGrace{1000};

// How many connections the server holds. A silent connection costs a descriptor and nothing
// else, so the table is as large as the descriptors allow: a crowd of silent clients then sits in
// it until their deadlines instead of in the listen queue, in front of the clients that speak.
// The soft limit on descriptors (1024 under most service managers) is raised towards the hard one
// (524,288 under systemd), as servers that hold many connections are expected to.
struct ConnectionBounds {
  size_t held;     // in all: waiting, queued for a worker, being answered, draining
  size_t pending;  // waiting for their requests
};
ConnectionBounds connection_bounds(size_t wanted) {
  if (wanted > 0) return {wanted, wanted / 2};
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur < kWantedDescriptors) {
    rlimit raised = files;
    raised.rlim_cur = std::min(files.rlim_max, kWantedDescriptors);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  rlim_t limit = files.rlim_cur == RLIM_INFINITY ? kWantedDescriptors
                                                 : std::min(files.rlim_cur, kWantedDescriptors);
  size_t held = std::max<size_t>(static_cast<size_t>(limit), 2 * kReservedDescriptors) -
                kReservedDescriptors;
  // Half for the waiting: the rest is for the jobs queued behind them.
  return {held, held / 2};
}

void reply(int connection, int32_t code) {
  std::string text = std::to_string(code) + ",";
  // The client may have gone already; without MSG_NOSIGNAL that would raise SIGPIPE and end the
  // whole server. What the send returns changes nothing: the connection is closed either way.
  (void)::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

// Keeps one job's messages and hands them on whole, so that jobs running side by side do not
// interleave their lines.
class JobLog final : public Log {
 public:
  void write(std::string_view text) override { text_.append(text); }
  void flush_to(Log& log) {
    if (!text_.empty()) log.write(text_);
  }

 private:
  std::string text_;
};

// Connections the workers have answered, on their way back to the loop, which drains them.
class Answered {
 public:
  Answered() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  int wake_fd() const { return wake_.get(); }
  // Room for every connection the server can hold, so that handing one back never allocates:
  // a worker that could not hand its connection back would lose it.
  explicit Answered(size_t capacity) : Answered() {
    connections_.reserve(capacity);
    taken_.reserve(capacity);
  }
  void put(int connection) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.push_back(connection);
    }
    uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }
  // The connections handed back since the last call; valid until the next.
  const std::vector<int>& take() {
    uint64_t count;
    (void)!::read(wake_.get(), &count, sizeof count);
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.swap(connections_);
    connections_.clear();
    return taken_;
  }

 private:
  Descriptor wake_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<int> taken_;
};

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
  // Only the low 16 bits count, as they always have; a value outside the port range is said.
  address.sin_port = htons(static_cast<uint16_t>(settings.listen_port & 0xFFFF));
  if (!inherited &&
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return kNoBind;
  // The system's largest listen queue: a burst of clients that arrives before the loop accepts
  // must wait there, not be refused.
  if (!is_listening(listener.get()) && ::listen(listener.get(), SOMAXCONN) != 0) return kNoBind;
  // Accepting goes on until nothing waits; it must not block when a client gave up meanwhile.
  ::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK);

  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  if (!inherited && (settings.listen_port < 1 || settings.listen_port > 65535))
    log_message(log, "@run_request_server: listen_port(%d) is out of range, listening on port %d.\n",
                settings.listen_port, static_cast<int>(ntohs(bound.sin_port)));
  if (options.on_listening) options.on_listening(ntohs(bound.sin_port));

  const ConnectionBounds bounds = connection_bounds(options.max_connections);
  RequestQueue queue(options.receive_timeout);
  const std::chrono::milliseconds grace = std::min(kEvictionGrace, options.receive_timeout);
  Answered answered(bounds.held);
  GroupSync sync;
  std::mutex log_mutex;
  JobPool pool(worker_count(settings.workers),
               [&](JobPool::Job& job, const std::function<void()>& stop_computing) {
                 // The job's memory running out is its own failure (vxf_make_by_seqid says so);
                 // should its messages not fit either, the reply still goes.
                 int32_t code = kFileFailed;
                 try {
                   JobLog job_log;
                   JobSync job_sync(sync, stop_computing);
                   code = vxf_make_by_seqid(job.settings, job.seqid, job_log, &job_sync);
                   std::lock_guard<std::mutex> lock(log_mutex);
                   job_log.flush_to(log);
                 } catch (const std::bad_alloc&) {
                   std::lock_guard<std::mutex> lock(log_mutex);
                   log_out_of_memory(log, "vxf_make_by_seqid");
                 }
                 reply(job.connection, code);
                 answered.put(job.connection);
               });
  auto answer_here = [&](int connection, int32_t code) {
    reply(connection, code);
    queue.drain(connection);
  };

  using Clock = RequestQueue::Clock;
  Clock::time_point accept_pause_end{};
  size_t with_workers = 0;  // connections handed to the pool and not yet back
  Clock::time_point last_answer = Clock::now();
  auto take_answered = [&] {
    const std::vector<int>& connections = answered.take();
    if (!connections.empty()) last_answer = Clock::now();
    for (int connection : connections) {
      --with_workers;
      queue.drain(connection);
    }
  };
  // One turn of the loop: what has arrived is handed out, then the loop waits and accepts. The
  // server's result once it is to end.
  auto turn = [&]() -> std::optional<int32_t> {
    take_answered();
    // In the order the requests arrived. A connection without a request (closed first, failed,
    // or silent past its deadline) is answered as an empty request.
    std::optional<RequestQueue::Arrived> request = queue.next();
    if (request) {
      Request r = parse_request(request->text);
      switch (r.kind) {
        case Request::Kind::kJob:
          // The settings travel with the job: a limits request that arrives later changes only
          // the jobs after it.
          try {
            pool.submit({request->connection, static_cast<uint32_t>(r.seqid), settings});
          } catch (const std::bad_alloc&) {
            log_out_of_memory(log, "run_request_server");
            answer_here(request->connection, kFileFailed);
            break;
          }
          ++with_workers;
          break;
        case Request::Kind::kLimits:
          settings.max_width = *r.max_width;
          if (r.max_height) settings.max_height = *r.max_height;
          answer_here(request->connection, kBadRequest);
          break;
        case Request::Kind::kQuit: {
          // Every job that arrived before is finished and answered first.
          pool.wait_idle();
          take_answered();
          sync.spares()->release();
          answer_here(request->connection, kQuitReply);
          queue.finish_draining();
          return kOk;
        }
        case Request::Kind::kUnknown:
          answer_here(request->connection, kBadRequest);
          break;
      }
      return std::nullopt;
    }
    Clock::time_point now = Clock::now();
    bool paused = now < accept_pause_end;
    // Every connection held counts, those waiting for a worker too: a burst must not take the
    // descriptors the compiles need.
    auto room = [&] {
      return queue.held() + with_workers < bounds.held &&
             (queue.pending() < bounds.pending || queue.oldest_waited(grace));
    };
    bool may_accept = !paused && room();
    std::optional<std::chrono::milliseconds> max_wait;
    if (paused) max_wait = std::chrono::ceil<std::chrono::milliseconds>(accept_pause_end - now);
    // A full table whose oldest is still young: look again once it has had its grace.
    else if (!may_accept && queue.held() + with_workers < bounds.held) max_wait = grace;
    if (with_workers == 0 && !sync.spares()->empty()) {
      if (now - last_answer >= options.spare_linger) {
        sync.spares()->release();
      } else {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(last_answer + options.spare_linger - now);
        max_wait = max_wait ? std::min(*max_wait, left) : left;
      }
    }
    if (!queue.wait(may_accept ? listener.get() : -1, max_wait, answered.wake_fd()))
      return std::nullopt;
    while (room()) {
      int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        // The newcomer takes the place of the one that has kept silent longest.
        if (queue.pending() >= bounds.pending) queue.evict_oldest(grace);
        try {
          queue.add(fd);
        } catch (const std::bad_alloc&) {
          ::close(fd);
          throw;
        }
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) accept_pause_end = Clock::now() + kAcceptPause;
      break;
    }
    return std::nullopt;
  };
  for (;;) {
    // The loop's own allocations are small, but under a memory limit the jobs may leave none:
    // the turn is given up, accepting pauses a moment, and serving goes on.
    try {
      if (std::optional<int32_t> result = turn()) return *result;
    } catch (const std::bad_alloc&) {
      log_out_of_memory(log, "run_request_server");
      accept_pause_end = Clock::now() + kAcceptPause;
    }
  }
}

}  // namespace vmx
