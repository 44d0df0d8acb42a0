// One poll over every waiting connection; one receive per connection.
#include "compiler/service/request_queue.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vmx {
namespace {

// How long an answered connection is drained before it is closed regardless, and how much is
// read from it: enough for a client to finish sending a request of a few megabytes and read its
// reply, little enough that a client streaming for ever holds nothing for long.
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr size_t kDrainBytes = 64u << 20;

}  // namespace

RequestQueue::RequestQueue(std::chrono::milliseconds receive_timeout)
    : receive_timeout_(receive_timeout) {}

RequestQueue::~RequestQueue() {
  for (const Pending& p : pending_) ::close(p.connection);
  for (const Arrived& a : arrived_) ::close(a.connection);
  for (const Pending& d : draining_) ::close(d.connection);
}

void RequestQueue::add(int connection) {
  pending_.push_back({connection, Clock::now() + receive_timeout_});
}

bool RequestQueue::oldest_waited(std::chrono::milliseconds min_age) const {
  // Deadlines are added in order, so the first is the oldest.
  return !pending_.empty() && pending_.front().deadline - receive_timeout_ + min_age <= Clock::now();
}

bool RequestQueue::evict_oldest(std::chrono::milliseconds min_age) {
  if (!oldest_waited(min_age)) return false;
  arrived_.push_back({pending_.front().connection, ""});
  pending_.erase(pending_.begin());
  return true;
}

void RequestQueue::drain(int connection) {
  ::shutdown(connection, SHUT_WR);
  draining_.push_back({connection, Clock::now() + kDrainTime});
}

bool RequestQueue::discard(Pending& p, Clock::time_point now) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::recv(p.connection, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      p.discarded += static_cast<size_t>(n);
      if (p.discarded < kDrainBytes) continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (now < p.deadline) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    }
    ::close(p.connection);
    return true;
  }
}

void RequestQueue::finish_draining() {
  while (!draining_.empty()) wait(-1, std::nullopt);
}

bool RequestQueue::wait(int listener, std::optional<std::chrono::milliseconds> max_wait,
                        int wake) {
  std::vector<pollfd> fds;
  fds.reserve(pending_.size() + draining_.size() + 2);
  for (const Pending& p : pending_) fds.push_back({p.connection, POLLIN, 0});
  for (const Pending& d : draining_) fds.push_back({d.connection, POLLIN, 0});
  if (wake >= 0) fds.push_back({wake, POLLIN, 0});
  if (listener >= 0) fds.push_back({listener, POLLIN, 0});

  // Until the nearest deadline, rounded up so that it has passed on waking.
  Clock::time_point now = Clock::now();
  std::optional<Clock::duration> timeout;
  if (max_wait) timeout = *max_wait;
  for (const std::vector<Pending>* list : {&pending_, &draining_})
    for (const Pending& p : *list)
      timeout = std::min(timeout.value_or(p.deadline - now), p.deadline - now);
  int timeout_ms = -1;
  if (timeout) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
    timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 60'000));
  }
  int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return false;  // EINTR and the like: the caller simply waits again

  now = Clock::now();
  size_t pending_count = pending_.size();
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

  std::vector<Pending> open;
  for (size_t i = 0; i < draining_.size(); ++i) {
    Pending& d = draining_[i];
    bool ready = fds[pending_count + i].revents != 0;
    if (!(ready || now >= d.deadline) || !discard(d, now)) open.push_back(d);
  }
  draining_ = std::move(open);
  return listener >= 0 && (fds.back().revents & POLLIN);
}

std::optional<RequestQueue::Arrived> RequestQueue::next() {
  if (arrived_.empty()) return std::nullopt;
  Arrived a = std::move(arrived_.front());
  arrived_.pop_front();
  return a;
}

}  // namespace vmx
