// The wire format between the page's objects and the host, and the scripts that make them.
//
// WebKit has no host object a page could call synchronously, so scripts injected into every frame
// define `window.external` themselves. They come in two halves (ExternalScripts): a forwarder in
// the page's own world, and the caller's side in a script world of the host's own, which no page
// script can reach, holding the host's key. Each method call becomes a synchronous POST from that
// world to "trelvan-external://call/<Method>" whose body is a sequence of UTF-8 netstrings
// ("<byte count>:<bytes>,"): first who calls (the host's key, the document's origin, "top" or
// "frame", the document's address), then one per argument. The answer is the integer result as
// decimal text. A synchronous request really holds the page's script until the host answers,
// which is what pages written for the external object expect: they test the result right after
// the call. The caller's part is in the body, not the address: an address is visible to the page
// (in its resource timing entries), a body is not.
//
// The local site's pages also get `window.trelvanSite`, made the same way in two halves with a key
// of its own, for top-level local documents that the host admits. Its methods return promises:
// each call is an asynchronous POST to "trelvan-external://site/<method>" with the same body,
// answered with JSON text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmx::host {

inline constexpr std::string_view kBridgeScheme = "trelvan-external";
inline constexpr std::string_view kBridgeCallPrefix = "trelvan-external://call/";
inline constexpr std::string_view kSiteCallPrefix = "trelvan-external://site/";
// Asked once per document: whether it gets `window.trelvanSite` at all.
inline constexpr std::string_view kSiteAdmissionAddress = "trelvan-external://admit/site";

// The script world of the host's own, which no page script can reach (see ExternalScripts).
inline constexpr std::string_view kScriptWorld = "trelvan";
// The events that carry a call from the page's world to the host's, and its answer back.
inline constexpr std::string_view kExternalCallEvent = "trelvan-external-call";
inline constexpr std::string_view kExternalAnswerEvent = "trelvan-external-answer";
inline constexpr std::string_view kSiteCallEvent = "trelvan-site-call";
inline constexpr std::string_view kSiteAnswerEvent = "trelvan-site-answer";

// The most UTF-8 bytes the arguments of one call may take together, for both objects: a design is
// at most 16 MB (kMaxDesignBytes), and a call beyond it is refused in the host's world before
// anything is sent; the host reads no longer body.
inline constexpr size_t kMaxCallBytes = 16 * 1024 * 1024;
// What the caller's four texts and the netstrings' framing may add to that.
inline constexpr size_t kMaxCallerBytes = 64 * 1024;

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
enum class BridgeObject {
  kExternal,
  kSite,
  kSiteAdmission,  // not a method: whether the document gets the site's object
};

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

// The scripts of one object: `page` runs in the page's own world and only forwards calls; `world`
// runs in kScriptWorld, holds the key and makes the requests.
struct BridgeScripts {
  std::string page;
  std::string world;
};

// `window.external` with `methods`, for every document in every frame. The key goes only into
// requests of documents whose origin is one of `allowed_origins`; the host's world posts
// kDocumentCompleteMessage on each "load".
BridgeScripts ExternalScripts(std::span<const BridgeMethod> methods, std::string_view key,
                              std::span<const std::string> allowed_origins);

// `window.trelvanSite` with `methods`, for top-level local documents; a document finds the object
// only when the host admits it (a request to kSiteAdmissionAddress, judged as every call is).
BridgeScripts SiteScripts(std::span<const BridgeMethod> methods, std::string_view key);

}  // namespace vmx::host
