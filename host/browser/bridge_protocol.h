// The wire format between the page's objects and the host, and the scripts that make them.
//
// WebKit has no host object a page could call synchronously, so a script injected into every
// frame defines `window.external` itself. Each method call becomes a synchronous POST to
// "trelvan-external://call/<Method>" whose body is a sequence of UTF-8 netstrings ("<byte
// count>:<bytes>,"): first who calls (the host's key, the document's origin, "top" or "frame",
// the document's address), then one per argument. The answer is the integer result as decimal
// text. A synchronous request really holds the page's script until the host answers, which is
// what pages written for the external object expect: they test the result right after the call.
// The caller's part is in the body, not the address: an address is visible to the page (in its
// resource timing entries), a body is not.
//
// The local site's pages also get `window.trelvanSite`, from a second script injected only into
// top-level documents of the site's folder and holding a key of its own. Its methods return
// promises: each call is an asynchronous POST to "trelvan-external://site/<method>" with the same
// body, answered with JSON text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmx::host {

inline constexpr std::string_view kBridgeScheme = "trelvan-external";
inline constexpr std::string_view kBridgeCallPrefix = "trelvan-external://call/";
inline constexpr std::string_view kSiteCallPrefix = "trelvan-external://site/";

// The script message a document posts when it has completed (its window's "load" event).
inline constexpr std::string_view kDocumentCompleteMessage = "trelvanDocumentComplete";

struct BridgeMethod {
  std::string_view name;  // as the page sees it; the script matches it without regard to case
  int arity;              // the page must pass exactly this many arguments
};

// Who calls, as the injected script saw its document at the document's start, before any script
// of the page could change what it sees (OriginPolicy decides what to believe).
struct BridgeCaller {
  std::string key;     // the host's key; "" from a document the script found not allowed
  std::string origin;  // "file://" for a local document, "null" for an opaque one
  bool top_frame = false;
  std::string address;  // the document's address
};

// Which of the two objects a call is for.
enum class BridgeObject { kExternal, kSite };

struct BridgeCall {
  BridgeObject object = BridgeObject::kExternal;
  std::string method;  // the name from the address, as the script sent it
  BridgeCaller caller;
  std::vector<std::string> args;  // whole, zero bytes included: the methods decide about them
};

// Decodes one request. nullopt when the address is not a call address of either object, the
// method name is not a plain ASCII name, or the body is not a complete sequence of netstrings
// beginning with the caller's four.
std::optional<BridgeCall> DecodeBridgeRequest(std::string_view uri, std::string_view body);

// The text of the script injected at the start of every document in every frame: it defines
// `window.external` with `methods`, and posts kDocumentCompleteMessage on each "load". It holds
// `key` only in documents whose origin is one of `allowed_origins`.
std::string BridgeScriptSource(std::span<const BridgeMethod> methods, std::string_view key,
                               std::span<const std::string> allowed_origins);

// The text of the script injected at the start of top-level documents of the local site: it
// defines `window.trelvanSite` with `methods`, holding `key`, in a document whose address lies in
// `site_folder` (a canonical path) and nowhere else.
std::string SiteScriptSource(std::span<const BridgeMethod> methods, std::string_view key,
                             std::string_view site_folder);

}  // namespace vmx::host
