// Decoding of the photo address the page hands over: "+" and %XX escapes, and the "file:///"
// prefix; and the address the host hands a page for a local file, which decodes back to its path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vmx::host {

// Decodes "+" to a blank and "%" followed by two hexadecimal digits to that byte, in place, in one
// pass (so "%2541" gives "%41"). Anything else, a "%" without two digits after it included, is
// kept. Writes a zero byte after the result, so `text` needs room for n + 1 bytes. Returns the new
// length.
size_t UrlDecode(char* text, size_t n);

// The decoded address, whole: an escaped %00 is a zero byte inside it, which no path may hold (the
// runner refuses such an address rather than let the zero cut it short).
std::string UrlDecoded(std::string_view address);

// The local path a decoded photo address names: "file:///home/u/a.jpg" names "/home/u/a.jpg".
// nullopt when the text does not begin with "file:///" (ASCII letters in any case). The bare
// prefix gives an empty path.
std::optional<std::string> PhotoPathFromAddress(std::string_view decoded);

// `text` with every byte escaped as %XX except ASCII letters, digits, "-", ".", "_", "~" and "/".
// Fit for an address's path and for a value in its query.
std::string PercentEncoded(std::string_view text);

// The file: address of an absolute local path, escaped as above: a valid address for the web
// engine whose decoding (above) gives back exactly the path, "+" and "%" included.
std::string FileAddress(std::string_view path);

}  // namespace vmx::host
