// The designer as a user drives it, run by Trelvan once the page has loaded (TRELVAN_TEST_SCRIPT):
// the photo through the host's chooser, two elements drawn (one with the mouse), three actions of
// different families with parameters, and the make through FinishMake. The shell script answers
// the dialogs when the STEP lines ask; the definition the page shows goes to standard error, as
// base64, for the reference compile.
var D = window.VmxDesigner;
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
function base64(text) {
  var bytes = new TextEncoder().encode(text), binary = '';
  for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}
expect(D, 'no designer');
expect(await D.ready, 'the designer did not start');
expect(window.trelvanSite, 'the designer has no site object');
D.newDesign();

console.log('STEP choose photo');
await D.choosePhoto();
var photo = D.photo();
expect(photo && photo.name === 'photo.jpg' && photo.width === 64 && photo.height === 48,
       'photo: ' + JSON.stringify(photo));

// The first element dragged over the work area with the mouse, the second added by its numbers.
var stage = document.getElementById('stage').getBoundingClientRect();
var scale = stage.width / 64;
function fire(type, x, y) {
  var clientX = stage.left + x * scale, clientY = stage.top + y * scale;
  document.elementFromPoint(clientX, clientY).dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0,
    clientX: clientX, clientY: clientY
  }));
}
fire('pointerdown', 4, 4);
fire('pointermove', 20, 20);
fire('pointermove', 40, 30);
fire('pointerup', 40, 30);
expect(D.design().elements.length === 1, 'the drag made no element');
expect(D.drawElement(24, 8, 36, 36) === 1, 'second element');
D.setElementValue(1, 'frame_delay', 5);

var blur = D.addAction('gaussian_blur');  // filter
var tone = D.addAction('rgb');            // tone
var blinds = D.addAction('pcl_blinds');   // stylise
D.setParam(blur, 'radius', '2.5');
D.setParam(tone, 'red', '20');
D.setParam(tone, 'blue', '-10');
D.setParam(blinds, 'width', '6');
D.setParam(blinds, 'color', '0,128,255,0');
D.attachAction(0, blur);
D.attachAction(0, tone);
D.attachAction(1, blinds);
D.setHeader('name', '示例幻格');
// The host's checker has answered about the design as it now is, and finds no error.
await D.checkSettled();
var stops = D.problems().filter(function (p) { return p.level === 'error'; });
expect(stops.length === 0, 'problems: ' + JSON.stringify(stops));

console.log('STEP make');
var made = await D.make();
console.log('SHOWN ' + base64(D.shownText()));
expect(made.ok && made.outcome, 'make: ' + JSON.stringify(made));
expect(/已制作/.test(D.outcome()), 'the page shows: ' + D.outcome());
// As the screenshot shows it: the first element picked, its actions listed.
D.selectElement(0);
return made.outcome.state + ' ' + made.outcome.path;
