// Photo address decoding.
#include "host/runner/url_decode.h"

#include "host/runner/ascii.h"

namespace vmx::host {
namespace {

// Bytes of 128 and above are never digits, whatever the locale says.
int HexValue(char c) {
  // Gives 0 to 15 for a hexadecimal digit in either case and -1 for anything else, so 'c' and 'C'
  // both give 12.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kFilePrefix = "file:///";

}  // namespace

size_t UrlDecode(char* text, size_t n) {
  size_t out = 0;
  for (size_t in = 0; in < n; ++in) {
    char c = text[in];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && in + 2 < n) {
      int high = HexValue(text[in + 1]);
      int low = HexValue(text[in + 2]);
      if (high >= 0 && low >= 0) {
        // For "%20", high 2 and low 0 give 32, a blank; skipping the two digits keeps the new byte
        // from being read again as the start of an escape.
        c = static_cast<char>(high * 16 + low);
        in += 2;
      }
    }
    // out never passes in, so writing in place never overwrites a byte still to be read.
    text[out++] = c;
  }
  text[out] = '\0';
  return out;
}

std::string UrlDecoded(std::string_view address) {
  std::string text(address);
  // The zero UrlDecode writes at index size() falls on the string's own terminator, and resize
  // drops the bytes that decoding freed.
  text.resize(UrlDecode(text.data(), text.size()));
  return text;
}

std::optional<std::string> PhotoPathFromAddress(std::string_view decoded) {
  if (decoded.size() < kFilePrefix.size()) return std::nullopt;
  for (size_t i = 0; i < kFilePrefix.size(); ++i) {
    if (AsciiLower(decoded[i]) != kFilePrefix[i]) return std::nullopt;
  }
  std::string_view rest = decoded.substr(kFilePrefix.size());
  if (rest.empty()) return std::string();
  return "/" + std::string(rest);
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      address += c;
    } else {
      address += '%';
      // High nibble, then low: a blank (32) gives "%20".
      address += kHex[byte >> 4];
      address += kHex[byte & 15];
    }
  }
  return address;
}

// The path's own leading "/" gives the third slash that PhotoPathFromAddress looks for.
std::string FileAddress(std::string_view path) { return "file://" + PercentEncoded(path); }

}  // namespace vmx::host
