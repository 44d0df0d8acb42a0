(function () {
  'use strict';
  if (window.top !== window || location.protocol !== 'file:') return;
  var methods = $METHODS$;
  var cap = $CAP$;
  var caller = ['$KEY$', 'file://', 'top', location.href];
$TRANSPORT$

  function answer(id, kind, text) {
    document.dispatchEvent(new CustomEvent('$ANSWER_EVENT$', { detail: id + ':' + kind + ':' + text }));
  }

  // Whether the host gives this document the object: its own decision, the one it makes on
  // every call.
  function admitted() {
    var request = new XMLHttpRequest();
    request.open('POST', '$ADMIT$', false);
    try {
      request.send(netstrings(caller, caller.length));
    } catch (e) {
      return false;
    }
    return request.status === 200 && request.responseText === 'true';
  }

  document.addEventListener('$CALL_EVENT$', function (event) {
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
    request.open('POST', '$PREFIX$' + name, true);
    request.addEventListener('load', function () {
      answer(id, request.status === 200 ? 'ok' : 'error', request.responseText);
    });
    request.addEventListener('error', function () {
      answer(id, 'error', 'the host did not answer');
    });
    request.send(encoded);
  });
})();
