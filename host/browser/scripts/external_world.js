(function () {
  'use strict';
  var methods = $METHODS$;
  var cap = $CAP$;
  var allowedOrigins = $ORIGINS$;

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
    allowedOrigins.indexOf(documentOrigin) >= 0 ? '$KEY$' : '',
    documentOrigin, window.top === window ? 'top' : 'frame', location.href
  ];
$TRANSPORT$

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
    request.open('POST', '$PREFIX$' + name, false);
    try {
      request.send(encoded);
    } catch (e) {
      return 'Error:' + name + ': the host did not answer';
    }
    if (request.status !== 200) return 'Error:' + name + ': ' + request.responseText;
    return 'ok:' + request.responseText;
  }

  document.addEventListener('$CALL_EVENT$', function (event) {
    var answer = answerOf(event.detail);
    document.dispatchEvent(new CustomEvent('$ANSWER_EVENT$', { detail: answer }));
  });

  var complete = window.webkit && window.webkit.messageHandlers &&
                 window.webkit.messageHandlers['$COMPLETE$'];
  if (complete) window.addEventListener('load', function () { complete.postMessage(''); });
})();
