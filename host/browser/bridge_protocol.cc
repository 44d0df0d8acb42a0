// Bridge request decoding and the injected script.
#include "host/browser/bridge_protocol.h"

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

// Two worlds. Page script can override anything its own world reaches (prototypes, built-ins,
// getters), so whatever holds a secret or judges who calls must live where it cannot reach: a
// script world of the host's own, which shares the document with the page but none of its
// objects. The page's world only gets a forwarder: each call becomes a DOM event that carries the
// method's name and the argument texts; the host's world, listening on the same document, checks
// them, makes the request with its key and its own view of the document, and answers with a
// second event before dispatchEvent returns. Events cross worlds as copies, so nothing the page
// defines runs in the host's world, and nothing of the host's world is handed to the page.
//
// Answers are "ok:<text>" or "<error name>:<message>", which the forwarder throws as that error.

// The page's `window.external`: no key, no transport, nothing to steal. The built-ins it uses are
// taken before any page script runs, so an honest page that replaces them still works; a hostile
// one that breaks them only breaks its own calls.
constexpr std::string_view kExternalPageTemplate = R"JS((function () {
  'use strict';
  var methods = @METHODS@;
  var cap = @CAP@;
  var apply = Reflect.apply, defineProperty = Object.defineProperty, reflectGet = Reflect.get;
  var Custom = CustomEvent, TypeErr = TypeError, RangeErr = RangeError, Err = Error;
  var toText = String, parse = parseInt;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var unlisten = EventTarget.prototype.removeEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var indexOf = String.prototype.indexOf, slice = String.prototype.slice;
  var codeAt = String.prototype.charCodeAt, fromCode = String.fromCharCode;
  var doc = document;
  var errors = { TypeError: TypeErr, RangeError: RangeErr };

  function argument(value, name) {
    if (value === undefined) return '';
    if (value === null) throw new TypeErr(name + ': an argument is null');
    return toText(value);
  }

  function call(name, arity, args) {
    if (args.length !== arity) throw new TypeErr(name + ' takes ' + arity + ' arguments');
    var texts = [name], total = 0;
    for (var i = 0; i < arity; i++) {
      texts[1 + i] = argument(args[i], name);
      total += texts[1 + i].length;
    }
    // Checked here too, so an oversized call is not even copied to the host's world.
    if (total > cap) throw new RangeErr(name + ': the arguments exceed ' + cap + ' bytes');
    var answer;
    function onAnswer(event) { answer = apply(detailOf, event, []); }
    apply(listen, doc, ['@ANSWER@', onAnswer]);
    try {
      apply(dispatch, doc, [new Custom('@CALL@', { detail: texts })]);
    } finally {
      apply(unlisten, doc, ['@ANSWER@', onAnswer]);
    }
    if (typeof answer !== 'string') throw new Err(name + ': the host did not answer');
    var colon = apply(indexOf, answer, [':']);
    var kind = apply(slice, answer, [0, colon]), text = apply(slice, answer, [colon + 1]);
    if (kind === 'ok') return parse(text, 10);
    var Thrown = errors[kind] || Err;
    throw new Thrown(text);
  }

  var functions = Object.create(null);
  Object.keys(methods).forEach(function (key) {
    var name = methods[key][0], arity = methods[key][1];
    functions[key] = function () { return call(name, arity, arguments); };
  });
  // Names match without regard to ASCII case only, as the host's table does: a Unicode-aware
  // lower-casing would let the Kelvin sign stand for "k".
  function asciiLower(text) {
    var out = '';
    for (var i = 0; i < text.length; i++) {
      var c = apply(codeAt, text, [i]);
      out += fromCode(c >= 65 && c <= 90 ? c + 32 : c);
    }
    return out;
  }
  function lookup(property) {
    if (typeof property !== 'string') return undefined;
    return functions[asciiLower(property)];
  }
  var external = new Proxy({}, {
    get: function (target, property, receiver) {
      var f = lookup(property);
      return f !== undefined ? f : reflectGet(target, property, receiver);
    },
    has: function (target, property) {
      return lookup(property) !== undefined || property in target;
    }
  });
  try {
    defineProperty(window, 'external',
                   { value: external, writable: false, enumerable: true, configurable: false });
  } catch (e) {}
})();
)JS";

// The host's world for `window.external`: who calls, taken from this world's view of the document
// at its start, and the key, which no page script can reach.
constexpr std::string_view kExternalWorldTemplate = R"JS((function () {
  'use strict';
  var methods = @METHODS@;
  var cap = @CAP@;
  var allowedOrigins = @ORIGINS@;

  // The engine names the origin of a local page and that of an opaque (sandboxed or data:)
  // document alike "null"; an opaque one may touch neither cookies nor storage.
  function originOfDocument() {
    var origin = self.origin;
    if (origin !== 'null') return origin;
    var protocol = location.protocol;
    if (protocol !== 'file:' && protocol !== 'about:') return 'null';
    try {
      document.cookie;
      window.localStorage;
    } catch (e) {
      return 'null';
    }
    return 'file://';
  }
  var documentOrigin = originOfDocument();
  // The key goes only into requests of documents the host answers.
  var caller = [
    allowedOrigins.indexOf(documentOrigin) >= 0 ? '@KEY@' : '',
    documentOrigin, window.top === window ? 'top' : 'frame', location.href
  ];
@TRANSPORT@

  function answerOf(texts) {
    if (!Array.isArray(texts) || texts.length < 1) return 'TypeError:not a call';
    var name = texts[0], method = methods[name];
    if (typeof name !== 'string' || !method) return 'TypeError:no such method';
    if (texts.length !== 1 + method[1]) return 'TypeError:' + name + ' takes ' + method[1] + ' arguments';
    var body = caller.slice(), total = 0;
    for (var i = 1; i < texts.length; i++) {
      if (typeof texts[i] !== 'string') return 'TypeError:' + name + ': an argument is no text';
      total += texts[i].length;
      body.push(texts[i]);
    }
    // UTF-8 takes at least one byte for each UTF-16 unit: past the cap in units is past it in bytes.
    if (total > cap) return 'RangeError:' + name + ': the arguments exceed ' + cap + ' bytes';
    var encoded = netstrings(body, caller.length);
    if (!encoded) return 'RangeError:' + name + ': the arguments exceed ' + cap + ' bytes';
    var request = new XMLHttpRequest();
    request.open('POST', '@PREFIX@' + name, false);
    try {
      request.send(encoded);
    } catch (e) {
      return 'Error:' + name + ': the host did not answer';
    }
    if (request.status !== 200) return 'Error:' + name + ': ' + request.responseText;
    return 'ok:' + request.responseText;
  }

  document.addEventListener('@CALL@', function (event) {
    var answer = answerOf(event.detail);
    document.dispatchEvent(new CustomEvent('@ANSWER@', { detail: answer }));
  });

  var complete = window.webkit && window.webkit.messageHandlers &&
                 window.webkit.messageHandlers['@COMPLETE@'];
  if (complete) window.addEventListener('load', function () { complete.postMessage(''); });
})();
)JS";

// What both of the host's worlds send with: the body's netstrings of UTF-8 bytes. nothing when
// the texts after the caller's `skip` exceed the cap in bytes.
constexpr std::string_view kTransport = R"JS(  var encoder = new TextEncoder();
  function netstrings(texts, skip) {
    var parts = [], total = 0, argumentBytes = 0;
    var comma = encoder.encode(',');
    for (var k = 0; k < texts.length; k++) {
      var bytes = encoder.encode(texts[k]);
      if (k >= skip) argumentBytes += bytes.length;
      var head = encoder.encode(bytes.length + ':');
      parts.push(head, bytes, comma);
      total += head.length + bytes.length + 1;
    }
    if (argumentBytes > cap) return null;
    var body = new Uint8Array(total), offset = 0;
    for (var j = 0; j < parts.length; j++) {
      body.set(parts[j], offset);
      offset += parts[j].length;
    }
    return body;
  })JS";

// The page's `window.trelvanSite`: promises, settled when the host's world answers. Whether the
// document gets the object at all is the host's decision, asked once, when the page first looks
// for it (both worlds have run by then, whichever the engine ran first); a document the host
// does not admit finds nothing.
constexpr std::string_view kSitePageTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var methods = @METHODS@;
  var cap = @CAP@;
  var apply = Reflect.apply, defineProperty = Object.defineProperty, freeze = Object.freeze;
  var Custom = CustomEvent, Promised = Promise, Err = Error, RangeErr = RangeError;
  var toText = String, parseJson = JSON.parse;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var indexOf = String.prototype.indexOf, slice = String.prototype.slice;
  var doc = document;
  var pending = Object.create(null), next = 1;

  // Answers: "<id>:ok:<JSON>" or "<id>:error:<reason>".
  apply(listen, doc, ['@ANSWER@', function (event) {
    var answer = apply(detailOf, event, []);
    if (typeof answer !== 'string') return;
    var first = apply(indexOf, answer, [':']);
    var second = apply(indexOf, answer, [':', first + 1]);
    var id = apply(slice, answer, [0, first]);
    var kind = apply(slice, answer, [first + 1, second]), text = apply(slice, answer, [second + 1]);
    var settle = pending[id];
    if (!settle) return;
    delete pending[id];
    settle(kind, text);
  }]);

  function send(id, name, texts) {
    var detail = [id, name];
    for (var i = 0; i < texts.length; i++) detail[2 + i] = texts[i];
    apply(dispatch, doc, [new Custom('@CALL@', { detail: detail })]);
  }

  function call(name, arity, args) {
    return new Promised(function (resolve, reject) {
      var texts = [], total = 0;
      for (var i = 0; i < arity; i++) {
        texts[i] = args[i] === undefined || args[i] === null ? '' : toText(args[i]);
        total += texts[i].length;
      }
      if (total > cap) {
        reject(new RangeErr(name + ': the arguments exceed ' + cap + ' bytes'));
        return;
      }
      var id = toText(next++);
      pending[id] = function (kind, text) {
        if (kind !== 'ok') {
          reject(new Err(name + ': ' + text));
          return;
        }
        try {
          resolve(parseJson(text));
        } catch (e) {
          reject(new Err(name + ': the host answered no JSON'));
        }
      };
      send(id, name, texts);
      // The host's world answers at once when it refuses, else once the host has.
    });
  }

  var site;  // undefined until asked, then the object or null
  function admitted() {
    var answer;
    pending['0'] = function (kind, text) { answer = kind === 'ok' && text === 'true'; };
    send('0', '', []);
    delete pending['0'];
    return answer === true;
  }
  function theObject() {
    if (site === undefined) {
      site = null;
      if (admitted()) {
        var object = {};
        for (var m = 0; m < methods.length; m++) {
          (function (name, arity) {
            object[name] = function () { return call(name, arity, arguments); };
          })(methods[m][0], methods[m][1]);
        }
        site = freeze(object);
      }
    }
    return site === null ? undefined : site;
  }
  defineProperty(window, 'trelvanSite', { get: theObject, enumerable: false, configurable: false });
})();
)JS";

// The host's world for `window.trelvanSite`, in top-level local documents only; the key stays
// here.
constexpr std::string_view kSiteWorldTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window || location.protocol !== 'file:') return;
  var methods = @METHODS@;
  var cap = @CAP@;
  var caller = ['@KEY@', 'file://', 'top', location.href];
@TRANSPORT@

  function answer(id, kind, text) {
    document.dispatchEvent(new CustomEvent('@ANSWER@', { detail: id + ':' + kind + ':' + text }));
  }

  // Whether the host gives this document the object: its own decision, the one it makes on
  // every call.
  function admitted() {
    var request = new XMLHttpRequest();
    request.open('POST', '@ADMIT@', false);
    try {
      request.send(netstrings(caller, caller.length));
    } catch (e) {
      return false;
    }
    return request.status === 200 && request.responseText === 'true';
  }

  document.addEventListener('@CALL@', function (event) {
    var texts = event.detail;
    if (!Array.isArray(texts) || texts.length < 2 || typeof texts[0] !== 'string') return;
    var id = texts[0], name = texts[1];
    if (name === '') {
      answer(id, 'ok', admitted() ? 'true' : 'false');
      return;
    }
    var arity = methods[name];
    if (typeof name !== 'string' || typeof arity !== 'number') {
      answer(id, 'error', 'no such method');
      return;
    }
    if (texts.length !== 2 + arity) {
      answer(id, 'error', 'wrong number of arguments');
      return;
    }
    var body = caller.slice(), total = 0;
    for (var i = 2; i < texts.length; i++) {
      if (typeof texts[i] !== 'string') {
        answer(id, 'error', 'an argument is no text');
        return;
      }
      total += texts[i].length;
      body.push(texts[i]);
    }
    var encoded = total > cap ? null : netstrings(body, caller.length);
    if (!encoded) {
      answer(id, 'error', 'the arguments exceed ' + cap + ' bytes');
      return;
    }
    var request = new XMLHttpRequest();
    request.open('POST', '@PREFIX@' + name, true);
    request.addEventListener('load', function () {
      answer(id, request.status === 200 ? 'ok' : 'error', request.responseText);
    });
    request.addEventListener('error', function () {
      answer(id, 'error', 'the host did not answer');
    });
    request.send(encoded);
  });
})();
)JS";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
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

// The texts every script of the bridge fills in; `site_prefix` is the call prefix of its object.
std::string Filled(std::string_view script_template, std::string_view methods,
                   std::string_view call_event, std::string_view answer_event,
                   std::string_view prefix) {
  std::string script(script_template);
  ReplaceAll(script, "@TRANSPORT@", kTransport);
  ReplaceAll(script, "@METHODS@", methods);
  ReplaceAll(script, "@CAP@", std::to_string(kMaxCallBytes));
  ReplaceAll(script, "@CALL@", call_event);
  ReplaceAll(script, "@ANSWER@", answer_event);
  ReplaceAll(script, "@PREFIX@", prefix);
  ReplaceAll(script, "@ADMIT@", kSiteAdmissionAddress);
  ReplaceAll(script, "@COMPLETE@", kDocumentCompleteMessage);
  return script;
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
  scripts.page = Filled(kExternalPageTemplate, page_table, kExternalCallEvent,
                        kExternalAnswerEvent, kBridgeCallPrefix);
  scripts.world = Filled(kExternalWorldTemplate, world_table, kExternalCallEvent,
                         kExternalAnswerEvent, kBridgeCallPrefix);
  ReplaceAll(scripts.world, "@ORIGINS@", origins);
  ReplaceAll(scripts.world, "@KEY@", key);  // last: a key is hexadecimal digits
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
      Filled(kSitePageTemplate, page_table, kSiteCallEvent, kSiteAnswerEvent, kSiteCallPrefix);
  scripts.world =
      Filled(kSiteWorldTemplate, world_table, kSiteCallEvent, kSiteAnswerEvent, kSiteCallPrefix);
  ReplaceAll(scripts.world, "@KEY@", key);
  return scripts;
}

}  // namespace vmx::host
