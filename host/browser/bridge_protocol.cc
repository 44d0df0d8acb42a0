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

// The script keeps its own references to everything it calls while a method runs, taken before
// any page script exists, so a page that replaces XMLHttpRequest, TextEncoder or the like does
// not change what a call does. Failures throw in the page: a number returned after a failed
// request would look like a real result.
constexpr std::string_view kScriptTemplate = R"JS((function () {
  'use strict';
  var methods = @METHODS@;
  var callPrefix = '@PREFIX@';
  var allowedOrigins = @ORIGINS@;
  var apply = Reflect.apply, defineProperty = Object.defineProperty, reflectGet = Reflect.get;
@TRANSPORT@
  var codeAt = String.prototype.charCodeAt, fromCode = String.fromCharCode, toText = String;
  var parse = parseInt, TypeErr = TypeError, Err = Error;

  // Who this document is, taken now, before any script of the page runs. The engine names the
  // origin of a local page and that of an opaque (sandboxed or data:) document alike "null"; an
  // opaque one may touch neither cookies nor storage.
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
  var caller = [
    // The key stays only in documents the host answers: anywhere else a page could try to draw
    // it out of this script and use it from a document of its own.
    allowedOrigins.indexOf(documentOrigin) >= 0 ? '@KEY@' : '',
    documentOrigin, window.top === window ? 'top' : 'frame', location.href
  ];

  function argument(value, name) {
    if (value === undefined) return '';
    if (value === null) throw new TypeErr(name + ': an argument is null');
    return toText(value);
  }

  function call(name, arity, args) {
    if (args.length !== arity) throw new TypeErr(name + ' takes ' + arity + ' arguments');
    var texts = [caller[0], caller[1], caller[2], caller[3]];
    for (var i = 0; i < arity; i++) texts[4 + i] = argument(args[i], name);
    var request = new XHR();
    apply(open, request, ['POST', callPrefix + name, false]);
    try {
      apply(send, request, [netstrings(texts)]);
    } catch (e) {
      throw new Err(name + ': the host did not answer');
    }
    var text = apply(textOf, request, []);
    if (apply(statusOf, request, []) !== 200) throw new Err(name + ': ' + text);
    return parse(text, 10);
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

  var handlers = window.webkit && window.webkit.messageHandlers;
  var complete = handlers && handlers['@COMPLETE@'];
  if (complete) {
    var post = complete.postMessage;
    window.addEventListener('load', function () { apply(post, complete, ['']); });
  }
})();
)JS";

// What both scripts send with: the request's methods and the body's encoding, taken before any
// page script exists.
constexpr std::string_view kTransport = R"JS(  var XHR = window.XMLHttpRequest, xhrProto = XHR.prototype;
  var open = xhrProto.open, send = xhrProto.send;
  var statusOf = Object.getOwnPropertyDescriptor(xhrProto, 'status').get;
  var textOf = Object.getOwnPropertyDescriptor(xhrProto, 'responseText').get;
  var encoder = new TextEncoder(), encode = TextEncoder.prototype.encode;
  var Bytes = Uint8Array, setBytes = Uint8Array.prototype.set;
  // The request's body: each text as a netstring of its UTF-8 bytes.
  function netstrings(texts) {
    var parts = [], count = 0, total = 0;
    var comma = apply(encode, encoder, [',']);
    for (var k = 0; k < texts.length; k++) {
      var bytes = apply(encode, encoder, [texts[k]]);
      parts[count++] = apply(encode, encoder, [bytes.length + ':']);
      parts[count++] = bytes;
      parts[count++] = comma;
      total += parts[count - 3].length + bytes.length + 1;
    }
    var body = new Bytes(total), offset = 0;
    for (var j = 0; j < count; j++) {
      apply(setBytes, body, [parts[j], offset]);
      offset += parts[j].length;
    }
    return body;
  })JS";

// The site's object. Its calls do not hold the page: each returns a promise, settled when the
// host answers (a dialog may stay open for long). A document outside the site's folder, or in a
// frame, gets neither the object nor the key, even where the engine ran the script.
constexpr std::string_view kSiteScriptTemplate = R"JS((function () {
  'use strict';
  var apply = Reflect.apply, defineProperty = Object.defineProperty, freeze = Object.freeze;
  if (window.top !== window || location.protocol !== 'file:') return;
  var sitePath = @SITEPATH@;
  var documentPath;
  try {
    documentPath = decodeURIComponent(location.pathname);
  } catch (e) {
    return;
  }
  if (documentPath.length <= sitePath.length ||
      documentPath.slice(0, sitePath.length) !== sitePath) {
    return;
  }
  var methods = @METHODS@;
  var callPrefix = '@PREFIX@';
@TRANSPORT@
  var listen = EventTarget.prototype.addEventListener;
  var parseJson = JSON.parse, Promised = Promise, Err = Error, toText = String;
  var caller = ['@KEY@', 'file://', 'top', location.href];

  function call(name, arity, args) {
    return new Promised(function (resolve, reject) {
      var texts = [caller[0], caller[1], caller[2], caller[3]];
      for (var i = 0; i < arity; i++) {
        texts[4 + i] = args[i] === undefined || args[i] === null ? '' : toText(args[i]);
      }
      var request = new XHR();
      apply(open, request, ['POST', callPrefix + name, true]);
      apply(listen, request, ['load', function () {
        var text = apply(textOf, request, []);
        if (apply(statusOf, request, []) !== 200) {
          reject(new Err(name + ': ' + text));
          return;
        }
        try {
          resolve(parseJson(text));
        } catch (e) {
          reject(new Err(name + ': the host answered no JSON'));
        }
      }]);
      apply(listen, request, ['error', function () {
        reject(new Err(name + ': the host did not answer'));
      }]);
      apply(send, request, [netstrings(texts)]);
    });
  }

  var site = {};
  for (var m = 0; m < methods.length; m++) {
    (function (name, arity) {
      site[name] = function () { return call(name, arity, arguments); };
    })(methods[m][0], methods[m][1]);
  }
  defineProperty(window, 'trelvanSite',
                 { value: freeze(site), writable: false, enumerable: true, configurable: false });
})();
)JS";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// `text` as a JavaScript string literal in single quotes; the texts put in are addresses and
// names, but none may end the literal early.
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
  if (uri.starts_with(kBridgeCallPrefix)) {
    uri.remove_prefix(kBridgeCallPrefix.size());
  } else if (uri.starts_with(kSiteCallPrefix)) {
    object = BridgeObject::kSite;
    uri.remove_prefix(kSiteCallPrefix.size());
  } else {
    return std::nullopt;
  }
  std::string_view method = uri;
  if (!IsAsciiName(method)) return std::nullopt;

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

std::string BridgeScriptSource(std::span<const BridgeMethod> methods, std::string_view key,
                               std::span<const std::string> allowed_origins) {
  std::string table = "{";
  for (const BridgeMethod& m : methods) {
    if (!IsAsciiName(m.name)) continue;  // the names go into the script's text as they are
    if (table.size() > 1) table += ", ";
    table += "'" + AsciiLowered(m.name) + "': ['" + std::string(m.name) + "', " +
             std::to_string(m.arity) + "]";
  }
  table += "}";
  std::string origins = "[";
  for (const std::string& origin : allowed_origins) {
    if (origins.size() > 1) origins += ", ";
    origins += QuotedForScript(origin);
  }
  origins += "]";
  std::string script(kScriptTemplate);
  ReplaceAll(script, "@TRANSPORT@", kTransport);
  ReplaceAll(script, "@METHODS@", table);
  ReplaceAll(script, "@ORIGINS@", origins);
  ReplaceAll(script, "@KEY@", key);
  ReplaceAll(script, "@PREFIX@", kBridgeCallPrefix);
  ReplaceAll(script, "@COMPLETE@", kDocumentCompleteMessage);
  return script;
}

std::string SiteScriptSource(std::span<const BridgeMethod> methods, std::string_view key,
                             std::string_view site_folder) {
  std::string table = "[";
  for (const BridgeMethod& m : methods) {
    if (!IsAsciiName(m.name)) continue;
    if (table.size() > 1) table += ", ";
    table += "['" + std::string(m.name) + "', " + std::to_string(m.arity) + "]";
  }
  table += "]";
  std::string script(kSiteScriptTemplate);
  ReplaceAll(script, "@TRANSPORT@", kTransport);
  ReplaceAll(script, "@METHODS@", table);
  ReplaceAll(script, "@KEY@", key);
  ReplaceAll(script, "@PREFIX@", kSiteCallPrefix);
  // Last: a folder's name is taken as it is, whatever it holds.
  ReplaceAll(script, "@SITEPATH@", QuotedForScript(std::string(site_folder) + "/"));
  return script;
}

}  // namespace vmx::host
