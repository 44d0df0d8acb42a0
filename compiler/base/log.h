// The log sink: where the compiler's messages go. The program passes one that writes to standard
// output; tests pass one that keeps the text, so they read what was said without touching the
// process's standard output.
//
// The message texts are a contract, kept byte for byte (their typos included): callers read them
// and the tests pin them. Never reword one, only add new ones.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vmx {

class Log {
 public:
  virtual ~Log() = default;
  // Receives one message, already formatted.
  virtual void write(std::string_view text) = 0;
};

// printf-style; adds nothing (no prefix, no line end). Texts beginning with "@" are progress lines.
void log_message(Log& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Standard output, flushed after every message so that lines keep their order with anything a
// parent process or test interleaves.
class StdoutLog final : public Log {
 public:
  void write(std::string_view text) override;
};

// Keeps every message in memory. Safe to write from one thread while another reads.
class StringLog final : public Log {
 public:
  void write(std::string_view text) override;
  std::string text() const;
  // The text so far, leaving the log empty.
  std::string take();

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Discards every message: for benchmarks, which time the work and not the printing.
class NullLog final : public Log {
 public:
  void write(std::string_view) override {}
};

// "<where>: out of memory!\n", for the edge of a job that ran out of memory. Never throws: the
// sink may itself need memory, and the handler that reports one failed allocation must not let a
// second escape.
void log_out_of_memory(Log& log, const char* where) noexcept;

// How messages name what is held in memory and has no path (a library caller's definition, photo or
// frame).
inline constexpr const char* kInMemoryName = "(memory)";

// A path that may be absent, as it appears in messages: absent paths print as "(null)".
inline const char* shown(const std::optional<std::string>& path) {
  return path ? path->c_str() : "(null)";
}

}  // namespace vmx
