// Every connection is registered with one epoll instance while it waits for its request or
// drains; deadlines are kept in two lists in the order they fall, so that neither a wait nor a
// timeout looks at the connections that have nothing to say.
#include "compiler/service/request_queue.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

namespace vmx {
namespace {

// How long an answered connection is drained before it is closed regardless, and how much is
// read from it: enough for a client to finish sending a request of a few megabytes and read its
// reply, little enough that a client streaming for ever holds nothing for long.
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr size_t kDrainBytes = 64u << 20;
// Events taken from the kernel per wait; more simply wait for the next turn.
constexpr size_t kEventsPerWait = 256;

}  // namespace

RequestQueue::RequestQueue(std::chrono::milliseconds receive_timeout)
    : receive_timeout_(receive_timeout), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_.get() < 0) throw std::bad_alloc();
}

RequestQueue::~RequestQueue() {
  for (size_t fd = 0; fd < slots_.size(); ++fd)
    if (slots_[fd].state != State::kFree) ::close(static_cast<int>(fd));
  for (const Arrived& a : arrived_) ::close(a.connection);
}

RequestQueue::Slot& RequestQueue::slot(int connection) {
  if (static_cast<size_t>(connection) >= slots_.size())
    slots_.resize(static_cast<size_t>(connection) + 1);
  return slots_[static_cast<size_t>(connection)];
}

const RequestQueue::Due* RequestQueue::front(std::deque<Due>& dues, State state) {
  while (!dues.empty()) {
    const Due& d = dues.front();
    const Slot& s = slots_[static_cast<size_t>(d.connection)];
    if (s.state == state && s.serial == d.serial) return &d;
    dues.pop_front();
  }
  return nullptr;
}

void RequestQueue::watch(int connection, State state, std::deque<Due>& dues) {
  Slot& s = slot(connection);
  uint64_t serial = next_serial_++;
  Clock::duration time = state == State::kPending ? Clock::duration(receive_timeout_)
                                                  : Clock::duration(kDrainTime);
  dues.push_back({connection, serial, Clock::now() + time});
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = connection;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, connection, &event) != 0) {
    dues.pop_back();
    throw std::bad_alloc();
  }
  s = Slot{state, serial, 0};
  ++(state == State::kPending ? pending_ : draining_);
}

void RequestQueue::unwatch(int connection) {
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection, nullptr);
}

void RequestQueue::add(int connection) { watch(connection, State::kPending, pending_due_); }

bool RequestQueue::oldest_waited(std::chrono::milliseconds min_age) {
  const Due* oldest = front(pending_due_, State::kPending);
  return oldest && oldest->deadline - receive_timeout_ + min_age <= Clock::now();
}

void RequestQueue::hand_out(int connection, std::string text) {
  arrived_.push_back({connection, std::move(text)});
  // No longer watched: more bytes from the client must not wake every wait until it is answered.
  unwatch(connection);
  slots_[static_cast<size_t>(connection)].state = State::kFree;
  --pending_;
}

bool RequestQueue::evict_oldest(std::chrono::milliseconds min_age) {
  if (!oldest_waited(min_age)) return false;
  hand_out(pending_due_.front().connection, "");
  pending_due_.pop_front();
  return true;
}

void RequestQueue::drain(int connection) noexcept {
  ::shutdown(connection, SHUT_WR);
  try {
    watch(connection, State::kDraining, draining_due_);
  } catch (const std::bad_alloc&) {
    ::close(connection);
  }
}

bool RequestQueue::discard(int connection, Slot& s, Clock::time_point deadline,
                           Clock::time_point now) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      s.discarded += static_cast<size_t>(n);
      if (s.discarded < kDrainBytes) continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (now < deadline) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    }
    // Closing the descriptor ends its registration too.
    ::close(connection);
    s.state = State::kFree;
    --draining_;
    return true;
  }
}

void RequestQueue::finish_draining() {
  while (draining_ > 0) wait(-1, std::nullopt);
}

void RequestQueue::watch_extra(int& watched, int wanted) {
  if (watched == wanted) return;
  if (watched >= 0) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, watched, nullptr);
  watched = -1;
  if (wanted < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wanted;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wanted, &event) == 0) watched = wanted;
}

void RequestQueue::receive(int connection) {
  char buffer[kRequestBytes];
  ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Closed first or failed: handed out as an empty request.
  hand_out(connection, std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0))));
}

bool RequestQueue::wait(int listener, std::optional<std::chrono::milliseconds> max_wait,
                        int wake) {
  watch_extra(listener_, listener);
  watch_extra(wake_, wake);

  // Until the nearest deadline, rounded up so that it has passed on waking.
  Clock::time_point now = Clock::now();
  std::optional<Clock::duration> timeout;
  if (max_wait) timeout = *max_wait;
  for (const Due* due : {front(pending_due_, State::kPending), front(draining_due_, State::kDraining)})
    if (due) timeout = std::min(timeout.value_or(due->deadline - now), due->deadline - now);
  int timeout_ms = -1;
  if (timeout) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
    timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 60'000));
  }
  std::array<epoll_event, kEventsPerWait> events;
  int ready = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), timeout_ms);
  if (ready < 0) return false;  // EINTR and the like: the caller simply waits again

  bool listener_ready = false;
  now = Clock::now();
  for (int i = 0; i < ready; ++i) {
    int fd = events[static_cast<size_t>(i)].data.fd;
    if (fd == listener_) {
      listener_ready = true;
      continue;
    }
    if (fd == wake_ || static_cast<size_t>(fd) >= slots_.size()) continue;
    Slot& s = slots_[static_cast<size_t>(fd)];
    if (s.state == State::kPending) {
      receive(fd);
    } else if (s.state == State::kDraining) {
      // Its deadline is in its list; a connection read here is not yet past it, or is closed at
      // its entry's turn below.
      discard(fd, s, Clock::time_point::max(), now);
    }
  }

  // Silent past the deadline: an empty request. Draining past it: closed.
  while (const Due* due = front(pending_due_, State::kPending)) {
    if (due->deadline > now) break;
    hand_out(due->connection, "");
    pending_due_.pop_front();
  }
  while (const Due* due = front(draining_due_, State::kDraining)) {
    if (due->deadline > now) break;
    int fd = due->connection;
    discard(fd, slots_[static_cast<size_t>(fd)], due->deadline, now);
    draining_due_.pop_front();
  }
  return listener_ready;
}

std::optional<RequestQueue::Arrived> RequestQueue::next() {
  if (arrived_.empty()) return std::nullopt;
  Arrived a = std::move(arrived_.front());
  arrived_.pop_front();
  return a;
}

}  // namespace vmx
