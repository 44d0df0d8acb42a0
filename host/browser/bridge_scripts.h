// The bridge's scripts as the build carries them (bridge_scripts.S, from host/browser/scripts):
// templates whose "$NAME$" slots the host fills for each run (FillTemplate; ExternalScripts and
// SiteScripts say what goes in). Every slot stands where a name or a string may, so a template
// parses as JavaScript as it is; the carried bytes are what the web view gets, comments and all,
// so what explains them is written here.
//
// Two worlds. Page script can override anything its own world reaches (prototypes, built-ins,
// getters), so whatever holds a secret or judges who calls must live where it cannot reach: a
// script world of the host's own, which shares the document with the page but none of its
// objects. The page's world only gets a forwarder: each call becomes a DOM event that carries the
// method's name and the argument texts; the host's world, listening on the same document, checks
// them, makes the request with its key and its own view of the document, and answers with a
// second event before dispatchEvent returns. Events cross worlds as copies, so nothing the page
// defines runs in the host's world, and nothing of the host's world is handed to the page.
//
// `window.external`'s answers are "ok:<text>" or "<error name>:<message>", which the forwarder
// throws as that error.

#pragma once

#include <span>
#include <string>
#include <string_view>

extern "C" {
extern const char trelvan_external_page_script_begin[];
extern const char trelvan_external_page_script_end[];
extern const char trelvan_external_world_script_begin[];
extern const char trelvan_external_world_script_end[];
extern const char trelvan_site_page_script_begin[];
extern const char trelvan_site_page_script_end[];
extern const char trelvan_site_world_script_begin[];
extern const char trelvan_site_world_script_end[];
extern const char trelvan_transport_script_begin[];
extern const char trelvan_transport_script_end[];
}

namespace vmx::host {

struct CarriedScript {
  std::string_view file;  // its name in host/browser/scripts
  std::string_view text;
};

inline std::string_view CarriedText(const char* begin, const char* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

// `window.external` in the page's world: the forwarder, with no key and no transport, nothing to
// steal. The built-ins it uses are taken before any page script runs, so an honest page that
// replaces them still works; a hostile one that breaks them only breaks its own calls.
inline CarriedScript ExternalPageScript() {
  return {"external_page.js",
          CarriedText(trelvan_external_page_script_begin, trelvan_external_page_script_end)};
}
// `window.external` in the host's world: who calls, taken from this world's view of the document
// at its start; the key, which goes only into requests of documents of the allowed origins; the
// requests; and the message that the document has completed.
inline CarriedScript ExternalWorldScript() {
  return {"external_world.js",
          CarriedText(trelvan_external_world_script_begin, trelvan_external_world_script_end)};
}
// `window.trelvanSite` in the page's world: promises, settled when the host's world answers.
// Whether the document gets the object at all is the host's decision, asked once, when the page
// first looks for it (both worlds have run by then, whichever the engine ran first); a document
// the host does not admit finds nothing.
inline CarriedScript SitePageScript() {
  return {"site_page.js",
          CarriedText(trelvan_site_page_script_begin, trelvan_site_page_script_end)};
}
// `window.trelvanSite` in the host's world, in top-level local documents only; the key stays
// here.
inline CarriedScript SiteWorldScript() {
  return {"site_world.js",
          CarriedText(trelvan_site_world_script_begin, trelvan_site_world_script_end)};
}
// What both of the host's worlds send with, filled in as their "$TRANSPORT$" line: `netstrings`,
// the body's netstrings of UTF-8 bytes, or nothing when the texts after the caller's `skip`
// exceed the cap in bytes.
inline CarriedScript TransportScript() {
  return {"transport.js",
          CarriedText(trelvan_transport_script_begin, trelvan_transport_script_end)};
}

// One slot of a template: "$<name>$" in the text, `value` in the script.
struct TemplateSlot {
  std::string_view name;  // capital ASCII letters and '_'
  std::string_view value;
};

// `text` with each "$NAME$" whose NAME is one of `slots` replaced by that slot's value, in one
// pass from the start: a value is never read again, so nothing put in (an origin, a table) can
// turn into a slot. Any other '$' is kept as it is.
std::string FillTemplate(std::string_view text, std::span<const TemplateSlot> slots);

}  // namespace vmx::host
