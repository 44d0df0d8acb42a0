// The designer's preview in Trelvan, run once the page has loaded (TRELVAN_TEST_SCRIPT): a photo
// chosen through the host's chooser, one element over its middle, the stage switched with the
// mouse (the shell script clicks where CLICK lines say), a gaussian blur added, and the stage as
// the screen shows it after each step (the shell script takes a screenshot where a SHOT line says
// and answers with F9, and compares them). A design of two frames steps through the player.
var D = window.VmxDesigner;
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
function sleep(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
expect(D, 'no designer');
expect(await D.ready, 'the designer did not start');
expect(window.trelvanSite && typeof window.trelvanSite.renderPreview === 'function',
       'the designer has no preview call');
D.newDesign();

// The shell script's answer: F9, pressed through the X server.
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

// A screenshot of the stage's middle, where the element is; resolves once it has been taken.
async function shot(name) {
  var state = await D.previewSettled();
  expect(!state.error, 'the preview failed: ' + state.error);
  // Drawn once; the image may be decoded and painted later, so the shell script takes its
  // screenshot again until it shows what the step must show.
  await new Promise(requestAnimationFrame);
  var r = document.getElementById('stage').getBoundingClientRect();
  var done = shellDone();
  console.log('SHOT ' + name + ' ' + Math.round(r.left + r.width * 0.35) + ' ' +
              Math.round(r.top + r.height * 0.35) + ' ' + Math.round(r.width * 0.3) + ' ' +
              Math.round(r.height * 0.3) + ' ' + window.innerHeight);
  await done;
}

// The switch's button for `mode`, clicked by the shell script; resolves once the page has it.
async function switchTo(mode) {
  var r = document.getElementById('mode-' + mode).getBoundingClientRect();
  console.log('CLICK ' + Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2) +
              ' ' + window.innerHeight);
  for (var i = 0; i < 1200 && D.stageMode() !== mode; i++) await sleep(50);
  expect(D.stageMode() === mode, 'the click did not switch to ' + mode);
}

console.log('STEP choose photo');
await D.choosePhoto();
var photo = D.photo();
expect(photo && photo.width === 800 && photo.height === 600 && /^[0-9a-f]{64}\.jpg$/.test(photo.key),
       'photo: ' + JSON.stringify(photo));
expect(D.stageMode() === 'both', 'the stage does not start with both: ' + D.stageMode());
D.drawElement(200, 150, 400, 300);
D.setHeader('name', '预览示例');
// vmxmk makes no frame without an action, and the preview says so; a warmer tone keeps the squares.
var state = await D.previewSettled();
expect(/16/.test(state.error || ''), 'a design without actions previewed: ' + JSON.stringify(state));
var tone = D.addAction('rgb');
D.setParam(tone, 'red', '40');
D.attachAction(0, tone);

state = await D.previewSettled();
expect(state.shown && !state.error && state.frames === 1, 'no preview: ' + JSON.stringify(state));
await shot('sharp');

await switchTo('preview');
var blur = D.addAction('gaussian_blur');
D.setParam(blur, 'radius', '12');
D.attachAction(0, blur);
await shot('blurred');

await switchTo('outline');
await shot('outline');

await switchTo('both');
D.selectElement(0);
await shot('both');

// Two frames: the player steps between them, each drawn with its delay.
D.setHeader('frame_count', '2');
D.drawElement(0, 0, 800, 600);
D.setElementValue(1, 'frame_index', 1);
D.setElementValue(1, 'frame_delay', 300);
state = await D.previewSettled();
expect(state.frames === 2 && state.frame === 0, 'two frames: ' + JSON.stringify(state));
expect(!document.getElementById('player').hidden, 'no player for two frames');
D.stepFrame(1);
state = await D.previewSettled();
expect(state.frame === 1 && state.shown, 'the second frame: ' + JSON.stringify(state));
// Playing goes round both, each frame shown for its delay.
D.togglePlay();
var seen = {};
for (var i = 0; i < 1200 && !(seen[0] && seen[1] > 1); i++) {
  var now = D.previewState().frame;
  seen[now] = (seen[now] || 0) + 1;
  await sleep(50);
}
D.togglePlay();
expect(seen[0] && seen[1] > 1 && !D.previewState().playing, 'playing: ' + JSON.stringify(seen));
return 'previewed';
