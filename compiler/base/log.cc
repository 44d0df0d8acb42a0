// Formatting once, then handing the text to the sink.
#include "compiler/base/log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace vmx {

void log_message(Log& log, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    log.write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  // A message can quote a whole definition value (a kernel of a million numbers, say).
  std::vector<char> large(static_cast<size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  log.write(std::string_view(large.data(), static_cast<size_t>(length)));
}

void log_out_of_memory(Log& log, const char* where) noexcept {
  try {
    log_message(log, "%s: out of memory!\n", where);
  } catch (...) {
    // Nothing more can be said; the result code still tells.
  }
}

void StdoutLog::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void StringLog::write(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.append(text);
}

std::string StringLog::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

std::string StringLog::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(text_, std::string());
}

}  // namespace vmx
