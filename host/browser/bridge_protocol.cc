// Bridge request decoding and filling in the injected scripts.
#include "host/browser/bridge_protocol.h"

#include "host/browser/bridge_scripts.h"
#include "host/runner/ascii.h"

namespace vmx::host {
namespace {

bool IsAsciiName(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = vmx::host::AsciiLower(c);
  return out;
}

// `text` as a JavaScript string literal in single quotes; the texts put in are origins, but none
// may end the literal early.
std::string QuotedForScript(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    if (c == '\n' || c == '\r' || c == '<') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
      continue;
    }
    out += c;
  }
  return out + "'";
}

}  // namespace

std::optional<BridgeCall> DecodeBridgeRequest(std::string_view uri, std::string_view body) {
  BridgeObject object = BridgeObject::kExternal;
  if (uri == kSiteAdmissionAddress) {
    object = BridgeObject::kSiteAdmission;
    uri = "";
  } else if (uri.starts_with(kBridgeCallPrefix)) {
    uri.remove_prefix(kBridgeCallPrefix.size());
  } else if (uri.starts_with(kSiteCallPrefix)) {
    object = BridgeObject::kSite;
    uri.remove_prefix(kSiteCallPrefix.size());
  } else {
    return std::nullopt;
  }
  std::string_view method = uri;
  if (object != BridgeObject::kSiteAdmission && !IsAsciiName(method)) return std::nullopt;

  std::vector<std::string> texts;
  while (!body.empty()) {
    size_t colon = body.find(':');
    // At most 10 digits: enough for any body a page can send, and no overflow.
    if (colon == std::string_view::npos || colon == 0 || colon > 10) return std::nullopt;
    size_t length = 0;
    for (char c : body.substr(0, colon)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<size_t>(c - '0');
    }
    body.remove_prefix(colon + 1);
    if (length >= body.size() || body[length] != ',') return std::nullopt;
    texts.emplace_back(body.substr(0, length));
    body.remove_prefix(length + 1);
  }
  constexpr size_t kCallerTexts = 4;
  if (texts.size() < kCallerTexts || (texts[2] != "top" && texts[2] != "frame")) {
    return std::nullopt;
  }
  BridgeCall call{object, std::string(method), {texts[0], texts[1], texts[2] == "top", texts[3]},
                  {}};
  call.args.assign(std::make_move_iterator(texts.begin() + kCallerTexts),
                   std::make_move_iterator(texts.end()));
  return call;
}

namespace {

// A script of the bridge with the slots every one of them may have: `table` is its object's
// method table, `prefix` its call prefix. `own` are the slots of the host's worlds alone (the key,
// the origins): a page's script is not offered them, so one that named them would keep its slot,
// which the tests look for.
std::string Filled(CarriedScript script, std::string_view table, std::string_view call_event,
                   std::string_view answer_event, std::string_view prefix,
                   std::initializer_list<TemplateSlot> own = {}) {
  // The transport's slot is a line of its own in a template, which ends that line itself.
  std::string_view transport = TransportScript().text;
  if (transport.ends_with('\n')) transport.remove_suffix(1);
  const std::string cap = std::to_string(kMaxCallBytes);
  std::vector<TemplateSlot> slots = {
      {"TRANSPORT", transport},
      {"METHODS", table},
      {"CAP", cap},
      {"CALL_EVENT", call_event},
      {"ANSWER_EVENT", answer_event},
      {"PREFIX", prefix},
      {"ADMIT", kSiteAdmissionAddress},
      {"COMPLETE", kDocumentCompleteMessage},
  };
  slots.insert(slots.end(), own);
  return FillTemplate(script.text, slots);
}

}  // namespace

BridgeScripts ExternalScripts(std::span<const BridgeMethod> methods, std::string_view key,
                              std::span<const std::string> allowed_origins) {
  // The page's table is keyed by the lowered name it matches; the host's world's by the name the
  // page's forwarder sends.
  std::string page_table = "{", world_table = "{";
  for (const BridgeMethod& m : methods) {
    if (!IsAsciiName(m.name)) continue;  // the names go into the script's text as they are
    if (page_table.size() > 1) {
      page_table += ", ";
      world_table += ", ";
    }
    std::string row = "['" + std::string(m.name) + "', " + std::to_string(m.arity) + "]";
    page_table += "'" + AsciiLowered(m.name) + "': " + row;
    world_table += "'" + std::string(m.name) + "': " + row;
  }
  page_table += "}";
  world_table += "}";
  std::string origins = "[";
  for (const std::string& origin : allowed_origins) {
    if (origins.size() > 1) origins += ", ";
    origins += QuotedForScript(origin);
  }
  origins += "]";
  BridgeScripts scripts;
  scripts.page = Filled(ExternalPageScript(), page_table, kExternalCallEvent, kExternalAnswerEvent,
                        kBridgeCallPrefix);
  scripts.world =
      Filled(ExternalWorldScript(), world_table, kExternalCallEvent, kExternalAnswerEvent,
             kBridgeCallPrefix, {{"KEY", key}, {"ORIGINS", origins}});
  return scripts;
}

BridgeScripts SiteScripts(std::span<const BridgeMethod> methods, std::string_view key) {
  std::string page_table = "[", world_table = "{";
  for (const BridgeMethod& m : methods) {
    if (!IsAsciiName(m.name)) continue;
    if (page_table.size() > 1) {
      page_table += ", ";
      world_table += ", ";
    }
    page_table += "['" + std::string(m.name) + "', " + std::to_string(m.arity) + "]";
    world_table += "'" + std::string(m.name) + "': " + std::to_string(m.arity);
  }
  page_table += "]";
  world_table += "}";
  BridgeScripts scripts;
  scripts.page =
      Filled(SitePageScript(), page_table, kSiteCallEvent, kSiteAnswerEvent, kSiteCallPrefix);
  scripts.world = Filled(SiteWorldScript(), world_table, kSiteCallEvent, kSiteAnswerEvent,
                         kSiteCallPrefix, {{"KEY", key}});
  return scripts;
}

}  // namespace vmx::host
