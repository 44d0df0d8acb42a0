// A worker has no window.external; it calls the bridge by hand, claiming to be a local page.
'use strict';
onmessage = function (event) {
  var texts = ['', 'file://', 'top', 'file:///page.html', 'worker', event.data[0], event.data[1]];
  var parts = texts.map(function (text) {
    var length = new TextEncoder().encode(text).length;
    return length + ':' + text + ',';
  });
  var request = new XMLHttpRequest();
  request.open('POST', 'trelvan-external://call/FinishMakeBat', false);
  try {
    request.send(new TextEncoder().encode(parts.join('')));
    postMessage(request.status === 200 ? 'answered ' + request.responseText : 'refused');
  } catch (e) {
    postMessage('threw ' + e.name);
  }
};
