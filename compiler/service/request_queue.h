// The request server's waiting room: many accepted connections read at once, each with its own
// deadline, their requests handed out one at a time in the order they arrived. A client that
// connects and stays silent then delays nobody but itself.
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

  // Waits until a connection has sent its request, closed, failed or run out of time, or
  // `listener` (unless -1) has a connection to accept, or `max_wait` (when given) has passed.
  // Receives once from every connection that has something. Returns whether the listener is
  // ready.
  bool wait(int listener, std::optional<std::chrono::milliseconds> max_wait);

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
  };
  std::chrono::milliseconds receive_timeout_;
  std::vector<Pending> pending_;  // in the order they were added
  std::deque<Arrived> arrived_;   // in the order they arrived
};

}  // namespace vmx
