// The request server's waiting room: many accepted connections read at once, each with its own
// deadline, their requests handed out one at a time in the order they arrived. A client that
// connects and stays silent then delays nobody but itself, and costs nothing until its deadline:
// the connections are watched by epoll, so a wait handles only those that have something to say
// (or whose time is up), however many are silent. Answered connections come back here to be
// closed gently (see drain).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "compiler/service/descriptor.h"

namespace vmx {

// At most this much of a request is read, in one receive.
inline constexpr size_t kRequestBytes = 500;

class RequestQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection's request must arrive within `receive_timeout` of its being added.
  explicit RequestQueue(std::chrono::milliseconds receive_timeout);
  // Closes every connection still held, unanswered.
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Takes over a non-blocking connection that still has to send its request. Throws
  // std::bad_alloc, leaving the connection to the caller, when it cannot be held.
  void add(int connection);
  size_t pending() const { return pending_; }
  // Connections held in any state: waiting for a request, arrived, or draining.
  size_t held() const { return pending_ + arrived_.size() + draining_; }

  // Gives up the connection that has waited longest for its request, if it has waited at least
  // `min_age`: it is handed out as an empty request. False when none is that old.
  bool evict_oldest(std::chrono::milliseconds min_age);
  bool oldest_waited(std::chrono::milliseconds min_age);

  // Takes over a connection that has been answered: ends our side of it and reads and discards
  // what the client still sends, until it closes or a short time has passed, then closes it.
  // Closing a socket with unread bytes in it resets the connection, and the reset can destroy
  // the reply before the client has read it. Never fails: without the memory to hold it, the
  // connection is closed at once.
  void drain(int connection) noexcept;
  // Waits until every draining connection is closed (at most the drain time).
  void finish_draining();

  // Waits until a connection has sent its request, closed, failed or run out of time, or
  // `listener` (unless -1) has a connection to accept, or `wake` (unless -1) is readable, or
  // `max_wait` (when given) has passed. Receives once from every connection that has something
  // and discards what draining connections send. Returns whether the listener is ready.
  bool wait(int listener, std::optional<std::chrono::milliseconds> max_wait, int wake = -1);

  struct Arrived {
    int connection;    // the caller's to answer and close
    std::string text;  // what the one receive brought; empty when nothing came
  };
  // The oldest request that has arrived.
  std::optional<Arrived> next();

 private:
  enum class State : uint8_t { kFree, kPending, kDraining };
  // What is known of one descriptor, indexed by its number.
  struct Slot {
    State state = State::kFree;
    uint64_t serial = 0;  // tells a reused descriptor number from its predecessor
    size_t discarded = 0;  // draining: bytes read and thrown away
  };
  // A deadline, in the order they fall (every connection of a list gets the same time, so the
  // order they were added in). Entries of connections that have left the list stay behind until
  // they reach the front, where their serial tells them apart.
  struct Due {
    int connection;
    uint64_t serial;
    Clock::time_point deadline;
  };

  Slot& slot(int connection);
  // The first entry of `dues` that still stands for a connection in `state`, dropping stale ones.
  const Due* front(std::deque<Due>& dues, State state);
  // Registers `connection` (already in `dues`) with epoll in `state`; throws std::bad_alloc when
  // the kernel has no room, with nothing changed.
  void watch(int connection, State state, std::deque<Due>& dues);
  void unwatch(int connection);
  // Hands a pending connection out with `text`; throws std::bad_alloc, with nothing changed,
  // without memory for it.
  void hand_out(int connection, std::string text);
  // Reads the one receive of a pending connection that has something.
  void receive(int connection);
  // Reads what a draining connection has; true when it is done with (closed).
  bool discard(int connection, Slot& s, Clock::time_point deadline, Clock::time_point now);
  // Syncs the registration of the listener or the wake descriptor with what the caller asks.
  void watch_extra(int& watched, int wanted);

  std::chrono::milliseconds receive_timeout_;
  Descriptor epoll_;
  std::vector<Slot> slots_;
  std::deque<Due> pending_due_;   // waiting for their requests
  std::deque<Due> draining_due_;  // answered, closing
  size_t pending_ = 0;
  size_t draining_ = 0;
  uint64_t next_serial_ = 1;
  int listener_ = -1;  // as registered with epoll
  int wake_ = -1;
  std::deque<Arrived> arrived_;  // in the order they arrived
};

}  // namespace vmx
