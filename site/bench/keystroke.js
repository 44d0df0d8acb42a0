// Benchmark page script: the designer holding 100 elements and 200 actions, and the time from a
// real keystroke in a field (xdotool through the X server) to the definition text showing it, at
// the next frame. Prints figures; judges only that the text followed the keys.
var D = window.VmxDesigner;
var $ = function (id) { return document.getElementById(id); };
await D.ready;
var runner = window.webkit.messageHandlers.runnerInput;

D.newDesign();
D.setHeader('image_width', 1000);
D.setHeader('image_height', 800);
var ids = [];
for (var a = 0; a < 200; ++a) ids.push(D.addAction(a % 2 ? 'rgb' : 'gaussian_blur'));
for (var e = 0; e < 100; ++e) {
  D.drawElement((e % 10) * 100, Math.floor(e / 10) * 80, 90, 70);
  D.attachAction(e, ids[(2 * e) % 200]);
  D.attachAction(e, ids[(2 * e + 1) % 200]);
}
D.selectElement(50);
var field = $('element-frame_delay');
var r = field.getBoundingClientRect();
await runner.postMessage(['windowfocus', '--sync', 'WINDOW']);
await runner.postMessage(['mousemove', '--window', 'WINDOW', String(Math.round(r.left + 10)),
                          String(Math.round(r.top + r.height / 2)), 'click', '1']);
await new Promise(function (resolve) { setTimeout(resolve, 300); });

// One key at a time: each is timed from its keydown, as the web process stamped it, to the first
// frame whose definition text holds the field's new value.
var times = [];
var down = 0;
field.addEventListener('keydown', function (event) { if (event.isTrusted) down = event.timeStamp; }, true);
function shows(value) { return $('definition').value.indexOf('frame_delay="' + value + '"') >= 0; }
var KEYS = 30;
for (var k = 0; k < KEYS; ++k) {
  down = 0;
  var digit = String((k + 1) % 10);
  await runner.postMessage(['key', digit]);
  var value = null;
  for (var tries = 0; tries < 600; ++tries) {
    await new Promise(function (resolve) { requestAnimationFrame(function () { resolve(); }); });
    if (down && field.value.slice(-1) === digit && shows(field.value)) { value = field.value; break; }
  }
  if (value === null) break;
  times.push(performance.now() - down);
}
times.sort(function (x, y) { return x - y; });
function at(p) { return times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(1); }
console.log('designer keystroke to definition, 100 elements, 200 actions, ' + times.length + ' keys: ' +
            'median ' + at(0.5) + ' ms, 90th percentile ' + at(0.9) + ' ms, worst ' +
            times[times.length - 1].toFixed(1) + ' ms');
document.title = times.length === KEYS ? 'PASS keystroke benchmark'
                                       : 'FAIL the definition followed ' + times.length + ' of ' + KEYS + ' keys';
