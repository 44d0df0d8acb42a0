// Load-failure pages.
#include "host/browser/load_failure.h"

#include <optional>

#include "host/browser/origin_policy.h"
#include "host/runner/paths.h"
#include "host/runner/url_decode.h"

namespace vmx::host {
namespace {

// An address in the query is kept to a length any engine handles; its start names it well enough.
constexpr size_t kShownAddressBytes = 4096;

// Swaps the four characters &, <, > and " for their entities, so the address and the error appear
// as text inside the fallback page's elements; every other byte, including each byte of multi-byte
// UTF-8, is copied unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The failed address is cut to kShownAddressBytes before it is encoded; the error text is not cut.
// Both are percent-encoded, so an & or = inside them cannot split the error page's own query.
std::string ErrorPageAddress(std::string_view site_folder, std::string_view failed_address,
                             std::string_view error) {
  return FileAddress(JoinPath(site_folder, kErrorPageName)) +
         "?url=" + PercentEncoded(failed_address.substr(0, kShownAddressBytes)) +
         "&error=" + PercentEncoded(error);
}

// Only the local path counts, compared exactly: the query is ignored, and an address that is not a
// local file never matches.
bool IsErrorPage(std::string_view address, std::string_view site_folder) {
  std::optional<std::string> path = LocalFilePath(address);
  return path && *path == JoinPath(site_folder, kErrorPageName);
}

// Loaded by the view as alternate HTML when the error page itself failed; both texts go through
// Escaped, so markup in them shows as text.
std::string FallbackErrorPage(std::string_view failed_address, std::string_view error) {
  return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
         "<title>页面无法打开</title></head><body><h1>页面无法打开</h1>"
         "<p>Trelvan 没能载入下面的页面，也找不到随它安装的本地站点。</p><dl><dt>地址</dt><dd>" +
         Escaped(failed_address) + "</dd><dt>错误</dt><dd>" + Escaped(error) +
         "</dd></dl></body></html>";
}

}  // namespace vmx::host
