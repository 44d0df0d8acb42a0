// The request server's waiting room: many accepted connections read at once, each with its own
// deadline, their requests handed out one at a time in the order they arrived. A client that
// connects and stays silent then delays nobody but itself. Answered connections come back here
// to be closed gently (see drain).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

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

  // Takes over a non-blocking connection that still has to send its request.
  void add(int connection);
  size_t pending() const { return pending_.size(); }
  // Connections held in any state: waiting for a request, arrived, or draining.
  size_t held() const { return pending_.size() + arrived_.size() + draining_.size(); }

  // Gives up the connection that has waited longest for its request, if it has waited at least
  // `min_age`: it is handed out as an empty request. False when none is that old.
  bool evict_oldest(std::chrono::milliseconds min_age);
  bool oldest_waited(std::chrono::milliseconds min_age) const;

  // Takes over a connection that has been answered: ends our side of it and reads and discards
  // what the client still sends, until it closes or a short time has passed, then closes it.
  // Closing a socket with unread bytes in it resets the connection, and the reset can destroy
  // the reply before the client has read it.
  void drain(int connection);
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
  struct Pending {
    int connection;
    Clock::time_point deadline;
    size_t discarded = 0;  // draining: bytes read and thrown away
  };
  // Reads what a draining connection has; true when it is done with (closed).
  bool discard(Pending& p, Clock::time_point now);

  std::chrono::milliseconds receive_timeout_;
  std::vector<Pending> pending_;   // in the order they were added
  std::deque<Arrived> arrived_;    // in the order they arrived
  std::vector<Pending> draining_;  // answered, closing
};

}  // namespace vmx
