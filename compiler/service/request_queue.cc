// One poll over every waiting connection; one receive per connection.
#include "compiler/service/request_queue.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vmx {

RequestQueue::RequestQueue(std::chrono::milliseconds receive_timeout)
    : receive_timeout_(receive_timeout) {}

RequestQueue::~RequestQueue() {
  for (const Pending& p : pending_) ::close(p.connection);
  for (const Arrived& a : arrived_) ::close(a.connection);
}

void RequestQueue::add(int connection) {
  pending_.push_back({connection, Clock::now() + receive_timeout_});
}

bool RequestQueue::wait(int listener, std::optional<std::chrono::milliseconds> max_wait) {
  std::vector<pollfd> fds;
  fds.reserve(pending_.size() + 1);
  for (const Pending& p : pending_) fds.push_back({p.connection, POLLIN, 0});
  if (listener >= 0) fds.push_back({listener, POLLIN, 0});

  // Until the nearest deadline, rounded up so that it has passed on waking.
  Clock::time_point now = Clock::now();
  std::optional<Clock::duration> timeout;
  if (max_wait) timeout = *max_wait;
  for (const Pending& p : pending_)
    timeout = std::min(timeout.value_or(p.deadline - now), p.deadline - now);
  int timeout_ms = -1;
  if (timeout) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
    timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 60'000));
  }
  int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return false;  // EINTR and the like: the caller simply waits again

  now = Clock::now();
  std::vector<Pending> still;
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    if (fds[i].revents != 0) {
      char buffer[kRequestBytes];
      ssize_t n = ::recv(p.connection, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        still.push_back(p);
        continue;
      }
      arrived_.push_back(
          {p.connection, std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)))});
    } else if (now >= p.deadline) {
      arrived_.push_back({p.connection, ""});
    } else {
      still.push_back(p);
    }
  }
  pending_ = std::move(still);
  return listener >= 0 && (fds.back().revents & POLLIN);
}

std::optional<RequestQueue::Arrived> RequestQueue::next() {
  if (arrived_.empty()) return std::nullopt;
  Arrived a = std::move(arrived_.front());
  arrived_.pop_front();
  return a;
}

}  // namespace vmx
