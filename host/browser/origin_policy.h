// Who may call the page's external object: the documents of the pages the host was started for,
// never a frame, worker or page of any other origin that the view happens to show.
//
// A call is answered only when all of these hold:
//   - the document's origin, as the injected script found it at the document's start (before any
//     script of the page ran), is the configured site's or "file://" (a local page);
//   - the call carries the host's secret key, which the injected script keeps in its closure, and
//     only in documents of those origins: a worker, a request a page makes itself and a document of
//     another origin have none;
//   - the request's Origin header, which the engine sets and no page can change, agrees with that
//     origin. A local page's header reads "null", as an opaque (sandboxed or data:) document's
//     does; the script tells the two apart, and gives an opaque document no key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/browser/bridge_protocol.h"

namespace vmx::host {

// The origin every local (file:) document stands for here.
inline constexpr std::string_view kLocalOrigin = "file://";
// An origin of none: what the engine reports for opaque documents, and for local ones.
inline constexpr std::string_view kOpaqueOrigin = "null";

// The origin of an absolute address as the web engine reads it: "scheme://host" with ":port" when
// the port is not the scheme's default, scheme and host in lower case; kLocalOrigin for a file:
// address; kOpaqueOrigin for anything without a host (data:, about:, a malformed address).
std::string OriginOf(std::string_view address);

class OriginPolicy {
 public:
  // `site_base`: the site's base address (its origin is the one site whose pages may call);
  // `key`: the secret the injected script carries.
  OriginPolicy(std::string_view site_base, std::string key);

  const std::string& key() const { return key_; }

  // The origins whose documents may call: kLocalOrigin, and the site's when it is another.
  const std::vector<std::string>& allowed_origins() const { return allowed_; }

  // nullopt when the call may be answered; otherwise why not, for standard error and for the
  // exception the page's script throws. `origin_header` is the request's Origin header, nullopt
  // when it has none.
  std::optional<std::string> Refusal(const BridgeCaller& caller,
                                     std::optional<std::string_view> origin_header) const;

 private:
  bool Allowed(std::string_view origin) const;

  std::string key_;
  std::vector<std::string> allowed_;
};

// The local path a file: address names, as the engine's file loader opens it: escapes decoded,
// then "." and ".." parts resolved (so "a/..%2Fb" is "b"); its query and fragment do not count.
// nullopt for any other address, a file: address with a host, one whose ".." parts climb above
// the root, or one with an escaped zero byte or a "%" that begins no escape.
std::optional<std::string> LocalFilePath(std::string_view address);

// Whether `address` is a document of the local site kept in `folder` (an absolute path without a
// trailing "/"): a file: address whose path (LocalFilePath), followed through links where it
// exists, names something inside the folder's real path. The one test of who is the site's: it
// decides whether a document gets the site's object and whether each of its calls is answered.
bool IsLocalSitePage(std::string_view address, std::string_view folder);

// Who may call the local site's object: stricter than the external object's policy. A call is
// answered only when all of these hold:
//   - it carries the site object's own key, which the injected script holds only in a top-level
//     document of the site's folder;
//   - it comes from the top frame, from a local document (origin "file://", and the request's
//     Origin header "null", as the engine sends for local pages);
//   - the document's address, taken at its start, is a page of the site (IsLocalSitePage);
//   - the view itself shows a page of the site.
class SitePolicy {
 public:
  SitePolicy(std::string folder, std::string key);

  const std::string& folder() const { return folder_; }
  const std::string& key() const { return key_; }

  // nullopt when the call may be answered; otherwise why not. `shown_address` is the address the
  // view shows.
  std::optional<std::string> Refusal(const BridgeCaller& caller,
                                     std::optional<std::string_view> origin_header,
                                     std::string_view shown_address) const;

 private:
  std::string folder_;
  std::string key_;
};

// A new secret for one run of the host: 32 hexadecimal digits from the system's random source.
std::string NewBridgeKey();

}  // namespace vmx::host
