// The designer's preview when its worker dies, run once the page has loaded (TRELVAN_TEST_SCRIPT):
// a light design is drawn, then one of many wide medians, which exceeds the processor time the
// test allows the worker (TRELVAN_PREVIEW_LIMITS) and ends it; the page must say why, and the next
// change must be drawn again. The shell script notes the worker's process while the page waits
// for F9.
var D = window.VmxDesigner;
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
function shellDone() {
  return new Promise(function (resolve) {
    function on(event) {
      if (!event.isTrusted || event.key !== 'F9') return;
      window.removeEventListener('keydown', on, true);
      resolve();
    }
    window.addEventListener('keydown', on, true);
  });
}
expect(D, 'no designer');
expect(await D.ready, 'the designer did not start');
D.newDesign();
console.log('STEP choose photo');
await D.choosePhoto();
D.drawElement(200, 150, 400, 300);
var tone = D.addAction('rgb');
D.setParam(tone, 'red', '40');
D.attachAction(0, tone);
var state = await D.previewSettled();
expect(state.shown && !state.error, 'the light design was not drawn: ' + JSON.stringify(state));
var noted = shellDone();
console.log('STEP drawn');
await noted;

// Sixty medians of the widest window over the whole photo: many seconds of processor time
// (ten take more than the 2 s allowed here).
D.removeElement(0);
D.drawElement(0, 0, 800, 600);
for (var i = 0; i < 60; i++) {
  var median = D.addAction('median');
  D.setParam(median, 'KSize', '31');
  D.attachAction(0, median);
}
state = await D.previewSettled();
expect(/processor time/.test(state.error || '') && !state.shown,
       'the heavy design: ' + JSON.stringify(state));
var shown = document.getElementById('preview-status').textContent;
expect(/processor time/.test(shown), 'the page does not say why: ' + shown);
console.log('STEP failed ' + shown);

D.removeElement(0);
D.drawElement(200, 150, 400, 300);
D.attachAction(0, tone);
state = await D.previewSettled();
expect(state.shown && !state.error, 'no preview after the worker died: ' + JSON.stringify(state));
return 'drawn again';
