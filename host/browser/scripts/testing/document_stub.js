// A document for the scripts of the host's world, with no web engine around them, for the tests
// of the scripts alone. `stubPage` (set before this runs) says what a script sees of its document:
// its origin and address, whether it is the top frame, whether it is opaque (no cookies). The
// listeners the script adds are kept in `listeners`; the details of the events it dispatches go
// to `dispatched`, its requests to `requests`, each answered at once with status 200 and
// `stubPage.answer`.
var window = this;
window.top = stubPage.top ? window : {};
window.localStorage = {};
var self = { origin: stubPage.origin };
var location = {
  protocol: stubPage.href.slice(0, stubPage.href.indexOf(':') + 1),
  href: stubPage.href
};
var listeners = Object.create(null), dispatched = [], requests = [];
var document = {
  addEventListener: function (type, listener) { listeners[type] = listener; },
  dispatchEvent: function (event) { dispatched.push(event.detail); return true; }
};
Object.defineProperty(document, 'cookie', {
  get: function () {
    if (stubPage.opaque) throw new Error('SecurityError: an opaque document has no cookies');
    return '';
  }
});

function CustomEvent(type, init) {
  this.type = type;
  this.detail = init.detail;
}

// UTF-8, as the engine's encoder makes it (a lone surrogate becomes U+FFFD).
function TextEncoder() {}
TextEncoder.prototype.encode = function (text) {
  var out = new Uint8Array(text.length * 3), n = 0;
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    if (c >= 0xd800 && c < 0xe000) {
      var low = text.charCodeAt(i + 1);
      if (c < 0xdc00 && low >= 0xdc00 && low < 0xe000) {
        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        i++;
      } else {
        c = 0xfffd;
      }
    }
    if (c < 0x80) {
      out[n++] = c;
    } else if (c < 0x800) {
      out[n++] = 0xc0 | (c >> 6);
    } else if (c < 0x10000) {
      out[n++] = 0xe0 | (c >> 12);
      out[n++] = 0x80 | ((c >> 6) & 63);
    } else {
      out[n++] = 0xf0 | (c >> 18);
      out[n++] = 0x80 | ((c >> 12) & 63);
      out[n++] = 0x80 | ((c >> 6) & 63);
    }
    if (c >= 0x80) out[n++] = 0x80 | (c & 63);
  }
  return out.subarray(0, n);
};

// A request's body as ASCII text, each other byte written "\xNN"; of a long one, its start and
// its length (a failed test should not print megabytes).
function bytesAsText(body) {
  var text = '', shown = Math.min(body.length, 4096);
  for (var i = 0; i < shown; i++) {
    var b = body[i];
    if (b >= 32 && b < 127) text += String.fromCharCode(b);
    else text += '\\x' + (b < 16 ? '0' : '') + b.toString(16);
  }
  return shown < body.length ? text + '... (' + body.length + ' bytes)' : text;
}

function XMLHttpRequest() {
  this.loaded = [];
}
XMLHttpRequest.prototype.open = function (method, url, async) {
  this.request = { method: method, url: url, async: async };
};
XMLHttpRequest.prototype.addEventListener = function (type, listener) {
  if (type === 'load') this.loaded.push(listener);
};
XMLHttpRequest.prototype.send = function (body) {
  this.request.body = bytesAsText(body);
  requests.push(this.request);
  this.status = 200;
  this.responseText = stubPage.answer;
  for (var i = 0; i < this.loaded.length; i++) this.loaded[i]();
};

// Sends `detail` as a page's forwarder would, with the event `type`: what the script answered
// (the detail it dispatched, "(none)" when it did not), then a line for each request it made.
function forge(type, detail) {
  dispatched = [];
  requests = [];
  if (listeners[type]) listeners[type]({ detail: detail });
  var lines = [dispatched.length ? String(dispatched.pop()) : '(none)'];
  for (var i = 0; i < requests.length; i++) {
    var r = requests[i];
    lines.push(r.method + ' ' + r.url + (r.async ? ' async ' : ' sync ') + r.body);
  }
  return lines.join('\n');
}
