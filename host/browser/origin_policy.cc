// Origins of addresses, and the decision on each call of the page's external object.
#include "host/browser/origin_policy.h"

#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vmx::host {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

// The engine's own reading of the address, as it judges the origins of the documents it shows:
// the security decisions here must not rest on a parser of our own that could read an address
// differently from it.
std::string OriginOf(std::string_view address) {
  std::string text(address);
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(text.c_str());
  if (!origin) return std::string(kOpaqueOrigin);
  std::string result(kOpaqueOrigin);
  const char* protocol = webkit_security_origin_get_protocol(origin);
  const char* host = webkit_security_origin_get_host(origin);
  if (protocol && std::string_view(protocol) == "file") {
    result = kLocalOrigin;
  } else if (protocol && host && *host) {
    std::unique_ptr<char, decltype(&g_free)> shown(webkit_security_origin_to_string(origin),
                                                   &g_free);
    if (shown) result = shown.get();
  }
  webkit_security_origin_unref(origin);
  return result;
}

OriginPolicy::OriginPolicy(std::string_view site_base, std::string key) : key_(std::move(key)) {
  allowed_.emplace_back(kLocalOrigin);
  std::string site = OriginOf(site_base);
  if (site != kLocalOrigin && site != kOpaqueOrigin) allowed_.push_back(site);
}

bool OriginPolicy::Allowed(std::string_view origin) const {
  for (const std::string& allowed : allowed_) {
    if (allowed == origin) return true;
  }
  return false;
}

std::optional<std::string> OriginPolicy::Refusal(
    const BridgeCaller& caller, std::optional<std::string_view> origin_header) const {
  if (caller.origin == kOpaqueOrigin) {
    return "a document without an origin of its own (sandboxed, data:) may not call the host";
  }
  if (!Allowed(caller.origin)) {
    return "a document of " + caller.origin + " may not call the host";
  }
  if (!SameKey(caller.key, key_)) {
    return "the call did not come through the host's page script (a worker, or a request "
           "made by hand)";
  }
  std::string_view expected = caller.origin == kLocalOrigin ? kOpaqueOrigin : caller.origin;
  if (!origin_header || *origin_header != expected) {
    return "the request's origin (" + std::string(origin_header.value_or("none")) +
           ") is not the document's (" + caller.origin + ")";
  }
  return std::nullopt;
}

std::optional<std::string> LocalFilePath(std::string_view address) {
  constexpr std::string_view kPrefix = "file://";
  if (address.size() < kPrefix.size() || Lowered(address.substr(0, kPrefix.size())) != kPrefix) {
    return std::nullopt;
  }
  std::string_view encoded = address.substr(kPrefix.size());
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  if (!encoded.starts_with('/')) return std::nullopt;  // a host other than the empty one
  // Decoded strictly: "+" is itself in a path, and a "%" must begin an escape.
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    int high = i + 2 < encoded.size() ? hex(encoded[i + 1]) : -1;
    int low = i + 2 < encoded.size() ? hex(encoded[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Dot segments resolved as the engine's file loader does after decoding: "a/..%2Fb" is "b".
  std::vector<std::string_view> parts;
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part = std::string_view(path).substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;  // above the root
      parts.pop_back();
    } else if (part != "." && !(part.empty() && end < path.size())) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string resolved;
  for (std::string_view part : parts) resolved += "/" + std::string(part);
  return resolved.empty() ? "/" : resolved;
}

bool IsLocalSitePage(std::string_view address, std::string_view folder) {
  std::optional<std::string> path = LocalFilePath(address);
  if (!path || folder.empty()) return false;
  // Through links too: a page is the site's when the file it really is lies in the site's real
  // folder.
  std::unique_ptr<char, decltype(&free)> real_folder(realpath(std::string(folder).c_str(), nullptr),
                                                     &free);
  std::unique_ptr<char, decltype(&free)> real_page(realpath(path->c_str(), nullptr), &free);
  std::string inside = (real_folder ? std::string(real_folder.get()) : std::string(folder)) + "/";
  std::string page = real_page ? std::string(real_page.get()) : *path;
  return page.size() > inside.size() && page.starts_with(inside);
}

SitePolicy::SitePolicy(std::string folder, std::string key)
    : folder_(std::move(folder)), key_(std::move(key)) {}

std::optional<std::string> SitePolicy::Refusal(const BridgeCaller& caller,
                                               std::optional<std::string_view> origin_header,
                                               std::string_view shown_address) const {
  if (!SameKey(caller.key, key_)) {
    return "the call did not come through the host's script for the local site";
  }
  if (!caller.top_frame) return "a frame may not use the local site's object";
  if (caller.origin != kLocalOrigin || origin_header != kOpaqueOrigin) {
    return "the request's origin (" + std::string(origin_header.value_or("none")) +
           ") is not a local page's";
  }
  if (!IsLocalSitePage(caller.address, folder_)) return "the caller is no page of the local site";
  if (!IsLocalSitePage(shown_address, folder_)) {
    return "the view shows no page of the local site (" + std::string(shown_address) + ")";
  }
  return std::nullopt;
}

std::string NewBridgeKey() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";  // no key at all: every call is refused, none is let through
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

}  // namespace vmx::host
