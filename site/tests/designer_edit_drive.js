// Drives the designer's editing with real mouse and keyboard input (xdotool through the X server,
// asked of the page runner): undo and redo over mixed steps, the questions before unsaved work is
// replaced, a page that never scrolls, snapping, duplicate and paste, zoom, and the faults people
// met: stale messages, Enter in the action search, a refused file, header and photo sizes, moves
// off the photo, a cut paste. Runs as the body of an async function once the page has loaded.
var D = window.VmxDesigner;
var $ = function (id) { return document.getElementById(id); };
function fail(message) {
  document.title = 'FAIL ' + message;
  throw new Error(message);
}
function expect(condition, message) { if (!condition) fail(message); }
if (!D) fail('the designer did not start');
await D.ready;
var rejections = [];
window.addEventListener('unhandledrejection', function (event) { rejections.push(String(event.reason)); });

// ---- Real input ---------------------------------------------------------------------------------

var runner = window.webkit.messageHandlers.runnerInput;
function sleep(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
function frame() { return new Promise(function (resolve) { requestAnimationFrame(function () { resolve(); }); }); }

// Sends xdotool commands and resolves once `count` trusted events of `type` have reached the page
// and, with `released`, a release of each of those keys too: a step that holds modifier keys is
// over only when the page has seen them let go, or a later step that waits for a key's release
// could take this one's for its own (under load a release may come after the mouse's events, and
// it may also come before them). Shift keys that xdotool presses for a character are not counted.
function send(args, type, count, released) {
  return new Promise(function (resolve, reject) {
    var seen = 0, waiting = (released || []).slice();
    var timer = setTimeout(function () {
      stop();
      reject(new Error('no ' + type + ' after xdotool ' + args.join(' ') + ' (' + seen + '/' + count +
                       (waiting.length ? ', ' + waiting.join(' ') + ' still held' : '') + ')'));
    }, 5000);
    function stop() {
      window.removeEventListener(type, on, true);
      window.removeEventListener('keyup', onRelease, true);
    }
    function check() {
      if (seen < count || waiting.length) return;
      stop();
      clearTimeout(timer);
      setTimeout(resolve, 0);
    }
    function on(event) {
      if (!event.isTrusted || (type === 'keyup' && event.key === 'Shift' && args[0] === 'type')) return;
      ++seen;
      check();
    }
    function onRelease(event) {
      if (!event.isTrusted) return;
      waiting = waiting.filter(function (key) { return key !== event.key; });
      check();
    }
    window.addEventListener(type, on, true);
    if (waiting.length) window.addEventListener('keyup', onRelease, true);
    runner.postMessage(args).catch(function (error) {
      stop();
      clearTimeout(timer);
      reject(error);
    });
  }).then(frame);
}

var MODS = { ctrl: 'ctrl', shift: 'shift', alt: 'alt' };
var MOD_KEYS = { ctrl: 'Control', shift: 'Shift', alt: 'Alt' };
function keysOf(modifiers) { return (modifiers || []).map(function (m) { return MOD_KEYS[m]; }); }
// key('ctrl+shift+z'): the keys pressed together; resolves when each has come back up.
function key(combo, times) {
  times = times || 1;
  var args = ['key', '--delay', '15'];
  for (var i = 0; i < times; ++i) args.push(combo);
  return send(args, 'keyup', combo.split('+').length * times);
}
function type(text) {
  return send(['type', '--delay', '15', text], 'keyup', text.length);
}
function centre(node) {
  var r = node.getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
}
function move(p) {
  return ['mousemove', '--window', 'WINDOW', String(Math.max(0, Math.round(p[0]))),
          String(Math.max(0, Math.round(p[1])))];
}
function click(target, modifiers) {
  var p = Array.isArray(target) ? target : centre(target);
  var args = move(p);
  (modifiers || []).forEach(function (m) { args.push('keydown', MODS[m]); });
  args.push('click', '1');
  (modifiers || []).forEach(function (m) { args.push('keyup', MODS[m]); });
  return send(args, 'click', 1, keysOf(modifiers));
}
// A drag from one window point to another in a few steps, with modifier keys held throughout.
function drag(from, to, modifiers) {
  var args = move(from);
  (modifiers || []).forEach(function (m) { args.push('keydown', MODS[m]); });
  args.push('mousedown', '1');
  for (var i = 1; i <= 4; ++i) {
    args = args.concat(move([from[0] + (to[0] - from[0]) * i / 4, from[1] + (to[1] - from[1]) * i / 4]));
    args.push('sleep', '0.03');
  }
  args.push('mouseup', '1');
  (modifiers || []).forEach(function (m) { args.push('keyup', MODS[m]); });
  return send(args, 'pointerup', 1, keysOf(modifiers));
}
function wheel(target, down, times, modifiers) {
  var args = move(Array.isArray(target) ? target : centre(target));
  (modifiers || []).forEach(function (m) { args.push('keydown', MODS[m]); });
  args.push('click', '--repeat', String(times), '--delay', '10', down ? '5' : '4');
  (modifiers || []).forEach(function (m) { args.push('keyup', MODS[m]); });
  return send(args, 'wheel', times, keysOf(modifiers)).then(function () { return sleep(100); }).then(frame);
}
function resize(width, height) {
  if (innerWidth === width && innerHeight === height) return Promise.resolve();
  return send(['windowsize', 'WINDOW', String(width), String(height)], 'resize', 1)
      .then(function () { return sleep(200); }).then(frame);
}
// What a page function changed is laid out by the next frames, as a user would see it.
function settle() { return frame().then(frame); }
function shot(name) { return runner.postMessage(['screenshot', name]); }

// A point of the photo, in window pixels.
function photoPoint(x, y) {
  var stage = $('stage').getBoundingClientRect();
  var scale = D.view().scale;
  return [stage.left + x * scale, stage.top + y * scale];
}
function attrs(index) { return JSON.stringify(D.design().elements[index].attrs); }
function rectAt(index) {
  var a = D.design().elements[index].attrs;
  return [Number(a.left), Number(a.top), Number(a.width), Number(a.height)].join(',');
}

// The first events after the window appears may go nowhere: click until one arrives.
await runner.postMessage(['windowfocus', '--sync', 'WINDOW']);
for (var tries = 0; ; ++tries) {
  try {
    await click($('stage-title'));
    break;
  } catch (error) {
    if (tries === 5) throw error;
  }
}

// ---- A new design with a photo and two elements, drawn ------------------------------------------

D.newDesign();
await D.choosePhoto();
await settle();
expect(D.photo() && D.photo().width === 64, 'photo: ' + JSON.stringify(D.photo()));
await drag(photoPoint(4, 4), photoPoint(30, 20));
await drag(photoPoint(40, 24), photoPoint(60, 44));
expect(D.design().elements.length === 2, 'drawn: ' + D.definitionText());
expect(rectAt(0) === '4,4,26,16' && rectAt(1) === '40,24,20,20', 'drawn: ' + attrs(0) + ' ' + attrs(1));

// ---- 7: a move stays on the photo unless Ctrl is held; negative sizes are flagged ---------------

await drag(centre($('layer').children[0]), [centre($('layer').children[0])[0] - 400, centre($('layer').children[0])[1]]);
expect(rectAt(0) === '0,4,26,16', 'a move past the left edge: ' + attrs(0));
await drag(centre($('layer').children[0]), [centre($('layer').children[0])[0] - 40, centre($('layer').children[0])[1]], ['ctrl']);
expect(Number(D.design().elements[0].attrs.left) < 0, 'Ctrl lets a move go past the edge: ' + attrs(0));
// The keys bring it back, never further off.
$('layer').children[0].focus();
await key('shift+Right', 20);
expect(Number(D.design().elements[0].attrs.left) >= 0 && rectAt(0).split(',')[0] <= 38,
       'keys kept it on the photo: ' + attrs(0));
D.setElementValue(0, 'width', -50);
expect(D.problems().some(function (p) { return /元素 1 width 为负数（-50）/.test(p.message); }),
       'a negative width is not flagged: ' + JSON.stringify(D.problems()));
D.setElementValue(0, 'width', 26);
D.setElementValue(0, 'left', 0);

// ---- Snapping: an edge near another element's edge lands on it; Alt places it freely ------------

// Element 2 at 40,24 20x20; element 1 at 0,4 26x16. Dragging element 1 right by 13 photo pixels
// brings its right edge (26 -> 39) within reach (8 screen pixels) of element 2's left edge (40).
var scale = D.view().scale;
expect(scale > 5, 'the photo is shown at ' + scale);
var from = centre($('layer').children[0]);
await drag(from, [from[0] + 13 * scale, from[1]]);
expect(rectAt(0) === '14,4,26,16', 'snapped to the other element: ' + attrs(0) + ' at ' + scale + ' from ' + from);
expect($('guide-x').hidden, 'the guide stayed after the drag');
// One pixel back would snap again; with Alt it stays where it is put.
from = centre($('layer').children[0]);
await drag(from, [from[0] - scale, from[1]], ['alt']);
expect(rectAt(0) === '13,4,26,16', 'Alt did not stop the snap: ' + attrs(0));

// ---- Multi-select with Shift, duplicate, copy and paste -------------------------------------------

await click($('layer').children[0]);
await click($('layer').children[1], ['shift']);
expect(D.selection().join() === '0,1', 'shift-click selection: ' + D.selection());
await key('ctrl+d');
expect(D.design().elements.length === 4 && rectAt(2) === '23,14,26,16' && D.selection().join() === '2,3',
       'duplicated: ' + D.definitionText());
await key('Delete');
expect(D.design().elements.length === 2, 'Delete removes every selected element: ' + D.definitionText());

// ---- 4: Enter in the action search adds the exact name first --------------------------------------

D.showTab('actions');
await click($('action-search'));
await type('text');
await key('Return');
var actions = D.design().actions;
expect(actions.length === 1 && actions[0].name === 'text', 'Enter added ' + JSON.stringify(actions));
D.attachAction(1, actions[0].id);
// Its font is offered from the host's fonts, any name still typed.
var fontField = document.querySelector('#action-form input[list="font-list"]');
expect(fontField && Array.prototype.map.call($('font-list').options, function (o) { return o.value; }).join() ===
       'DejaVu Sans,文泉驿微米黑', 'the font list: ' + (fontField && $('font-list').innerHTML));

// The action list says which elements use an action; deleting it says which lose it (and undo
// brings it back).
var usedTag = document.querySelector('#action-list .tag.users');
expect(usedTag && usedTag.textContent === '元素 2', 'users of the action: ' + (usedTag && usedTag.textContent));
await click(document.querySelector('#action-list .delete'));
expect(/元素 2 不再使用它/.test(D.outcome()) && D.design().actions.length === 0, 'deleted: ' + D.outcome());
await key('ctrl+z');
expect(D.design().actions.length === 1 && D.design().elements[1].actions.length === 1, 'the delete undone');

// The work area is one Tab stop; Alt+arrows go from element to element.
expect(document.querySelectorAll('#layer .element[tabindex="0"]').length === 1, 'one Tab stop for the elements');
$('layer').children[0].focus();
await key('alt+Right');
expect(document.activeElement === $('layer').children[1] && D.selection().join() === '1' &&
       $('layer').children[1].tabIndex === 0 && $('layer').children[0].tabIndex === -1,
       'Alt+Right went to ' + D.selection());

// The splitter before the definition widens it.
var paneBefore = $('definition').getBoundingClientRect().width;
await drag(centre($('split-text')), [centre($('split-text'))[0] - 100, centre($('split-text'))[1]]);
await settle();
expect(Math.abs($('definition').getBoundingClientRect().width - paneBefore - 100) < 2,
       'the splitter: ' + paneBefore + ' -> ' + $('definition').getBoundingClientRect().width);

// A colour says which number is which channel, as the catalogue stores them, and its picker sets
// red, green and blue where they go ("color" of pcl_blinds is written alpha first).
var blindsId = D.addAction('pcl_blinds');
var colourField = document.querySelector('#action-form .field-colour');
expect(colourField && /颜色 a,r,g,b/.test(colourField.querySelector('.hint').textContent),
       'the colour label: ' + (colourField && colourField.querySelector('.hint').textContent));
var swatch = colourField.querySelector('input[type=color]');
D.setParam(blindsId, 'color', '128,1,2,3');
expect(swatch.value === '#010203', 'the swatch: ' + swatch.value);
swatch.value = '#102030';
swatch.dispatchEvent(new Event('input', { bubbles: true }));
expect(D.design().actions[1].params.color === '128,16,32,48', 'the picked colour: ' + D.design().actions[1].params.color);
await key('ctrl+z');
await key('ctrl+z');
await key('ctrl+z');
expect(D.design().actions.length === 1, 'the blinds undone: ' + D.definitionText());

// Copy element 2 with its action, paste it into a new design opened after it.
D.showTab('elements');
await click($('layer').children[1]);
await key('ctrl+c');
D.newDesign();
await D.choosePhoto();
await settle();
await key('ctrl+v');
expect(D.design().elements.length === 1 && D.design().actions.length === 1 &&
       D.design().elements[0].actions.join() === String(D.design().actions[0].id) &&
       D.design().actions[0].name === 'text', 'pasted into another design: ' + D.definitionText());

console.log('undo and redo');
// ---- Undo and redo across 20 mixed steps ----------------------------------------------------------

var start = D.definitionText();
var texts = [start];
async function step(what, run) {
  console.log('step ' + (texts.length) + ': ' + what);
  await run();
  var now = D.definitionText();
  expect(now !== texts[texts.length - 1], 'step "' + what + '" changed nothing');
  texts.push(now);
}
var area = $('definition');
for (var round = 0; round < 2; ++round) {
  await step('draw', function () { return drag(photoPoint(2, 30), photoPoint(12 + round, 40)); });
  await step('nudge', function () { return key('Right'); });
  await step('resize by keys', function () { return key('ctrl+Down'); });
  await step('duplicate', function () { return key('ctrl+d'); });
  await step('move', function () {
    var p = centre($('layer').children[D.design().elements.length - 1]);
    return drag(p, [p[0] + 3 * D.view().scale, p[1] + 2 * D.view().scale]);
  });
  await step('typed in a field', async function () {
    D.showTab('elements');
    await click($('element-frame_delay'));
    await type(String(5 + round));
    await sleep(1100);  // typing apart from the next step
  });
  await step('add action', async function () {
    D.showTab('actions');
    await click($('action-search'));
    await key('ctrl+a');
    await type(round ? 'rgb' : 'gamma');
    await key('Return');
  });
  await step('delete element', async function () {
    await click($('layer').children[0]);
    await key('Delete');
  });
  await step('definition pane', async function () {
    await click(area);
    var at = area.value.indexOf('</actions>');
    area.setSelectionRange(at, at);
    await type(round ? '<action name="hue" id="40"/>' : '<action name="hsv" id="30"/>');
    await sleep(450);  // the pane applies a pause in typing
    area.blur();
  });
  await step('paste', async function () {
    await click($('layer').children[0]);
    await key('ctrl+v');
  });
}
expect(texts.length === 21, 'steps: ' + texts.length);
for (var back = 19; back >= 0; --back) {
  await key(back % 2 ? 'ctrl+z' : 'ctrl+z');
  expect(D.definitionText() === texts[back], 'undo to step ' + back + ': ' + D.definitionText());
}
expect(D.shownText() === start, 'the pane after 20 undos');
await key('ctrl+shift+z', 10);
await key('ctrl+y', 10);
expect(D.definitionText() === texts[20], 'redone: ' + D.definitionText());
await click($('cmd-undo'));
expect(D.definitionText() === texts[19], 'the undo button');
await click($('cmd-redo'));
expect(D.definitionText() === texts[20] && $('cmd-redo').disabled, 'the redo button');

// ---- 2: unsaved changes asked about on 新建 and 打开…, both answers -------------------------------

expect(D.isDirty() && !$('dirty-mark').hidden && /^\* /.test(document.title), 'the unsaved marker');
window.testOpened = { kind: 'xml', name: 'kept.xml', text: start };
var dirtyText = D.definitionText();
await click($('cmd-open'));
expect(!$('question').hidden && /未保存/.test($('question-text').textContent), 'no question before 打开');
await click($('question-no'));
expect($('question').hidden && D.definitionText() === dirtyText, 'answering 取消 to 打开 changed the design');
await key('ctrl+o');
await click($('question-yes'));
await sleep(50);
expect(D.definitionText() === start && !D.isDirty() && $('dirty-mark').hidden, 'opened after 放弃改动: ' + D.outcome());
await drag(photoPoint(30, 2), photoPoint(40, 12));
await click($('cmd-new'));
expect(/未保存/.test($('confirm-new-text').textContent), '新建 does not say the work is unsaved');
await click($('confirm-new-no'));
expect(D.design().elements.length === 2, 'answering 取消 to 新建 lost the design');
await key('ctrl+s');
expect(!D.isDirty(), 'Ctrl+S left the design unsaved');

// ---- 5: a refused file leaves the definition pane and says why in Chinese -------------------------

var shown = D.shownText();
window.testOpened = { kind: 'xml', name: 'photo.jpg', text: '\u00ff\u00d8\u00ff\u00e0 JFIF' };
await click($('cmd-open'));
await sleep(50);
expect(D.shownText() === shown && !$('definition').getAttribute('aria-invalid').match(/true/),
       'the refused file replaced the pane: ' + D.shownText());
expect(/^无法打开“photo\.jpg”：它不是 XML 文件/.test(D.outcome()) && !/Document/.test(D.outcome()),
       'refusal: ' + D.outcome());

// ---- 3: messages reflect the current state --------------------------------------------------------

// What the host's checker would say of two elements of width 0 (its own test holds the words).
window.testFindings = [{ rule: 'element-count', kind: 'element-count', level: 'error', code: 15, line: 0,
                         column: 0, words: '可用元素的个数不对', note: '', message: 'no usable element' }];
D.setElementValue(0, 'width', 0);
D.setElementValue(1, 'width', 0);
await click($('cmd-make'));
await D.checkSettled();
await settle();
expect(/^无法制作：可用元素的个数不对（结果码 15）/.test(D.outcome()), 'the refused make: ' + D.outcome());
window.testFindings = [];
D.setElementValue(0, 'width', 10);
D.setElementValue(1, 'width', 10);
await D.checkSettled();
expect(D.outcome() === '' && !D.problems().some(function (p) { return p.rule === 'element-count'; }),
       'a stale make message: ' + D.outcome());
var goodPhoto = window.TEST_PHOTO;
window.TEST_PHOTO = location.pathname;  // this page: no picture
await click($('cmd-photo'));
await sleep(300);
expect(/^照片无法载入/.test(D.outcome()), 'a page as photo: ' + D.outcome());
window.TEST_PHOTO = goodPhoto;
await click($('cmd-photo'));
await sleep(300);
expect(D.outcome() === '', 'the photo message stayed after a good photo: ' + D.outcome());
expect(rejections.length === 0, 'unhandled rejections: ' + rejections.join(' | '));

// ---- 6: header size against photo size; a photo of another size offers to scale ------------------

D.showTab('header');
await click($('header-image_width'));
await key('ctrl+a');
await type('400');
expect(D.problems().some(function (p) { return /图像宽高 400×48 与照片的 64×48 不同/.test(p.message); }),
       'no word on the sizes: ' + JSON.stringify(D.problems()));
await key('ctrl+z');
expect(D.design().header.image_width === '64', 'the typed width undone in one step: ' + D.design().header.image_width);
function picture(width, height) {
  var canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  var g = canvas.getContext('2d');
  g.fillStyle = '#4a8';
  g.fillRect(0, 0, width, height);
  g.fillStyle = '#fff';
  for (var x = 0; x < width; x += 100) g.fillRect(x, 0, 1, height);
  return new Promise(function (resolve) { canvas.toBlob(resolve, 'image/png'); })
      .then(function (blob) { return URL.createObjectURL(blob); });
}
var before = D.design().elements.map(function (e, i) { return rectAt(i); });
var loading = D.setPhoto({ src: await picture(128, 96), name: 'double.png', previewOnly: true });
await sleep(300);
expect(!$('question').hidden && /128×96/.test($('question-text').textContent), 'no offer to scale');
await click($('question-scale'));
await loading;
expect(D.design().header.image_width === '128' && rectAt(0) === before[0].split(',').map(function (n) {
  return Number(n) * 2;
}).join(','), 'scaled with the photo: ' + attrs(0) + ' from ' + before[0]);

// ---- Zoom: 100 % on a large photo, Ctrl+wheel, space-drag ----------------------------------------

D.newDesign();
var large = D.setPhoto({ src: await picture(4000, 3000), name: 'large.png', previewOnly: true });
expect(!$('photo-loading').hidden, 'no word while the photo loads');
await large;
await settle();
expect($('photo-loading').hidden, 'the loading word stayed');
// With no element picked, 加入元素 is disabled and says why.
D.selectAction(D.addAction('rgb'));
expect($('action-attach').disabled && /先在工作区/.test($('action-attach-hint').textContent) &&
       !$('action-attach-hint').hidden, 'no hint by the disabled 加入元素');
expect(D.view().fit && D.view().scale < 0.2, 'a large photo fits: ' + JSON.stringify(D.view()));
await click($('zoom-100'));
expect(D.view().scale === 1, '100 %: ' + JSON.stringify(D.view()));
var viewport = $('viewport').getBoundingClientRect();
var corner = [viewport.left + 40, viewport.top + 40];
var photoAt = [corner[0] - $('stage').getBoundingClientRect().left, corner[1] - $('stage').getBoundingClientRect().top];
await drag(corner, [corner[0] + 37, corner[1] + 23]);
expect(rectAt(0) === [Math.round(photoAt[0]), Math.round(photoAt[1]), 37, 23].join(','),
       'drawn to the pixel at 100 %: ' + attrs(0) + ' at ' + photoAt);
await wheel(corner, false, 2, ['ctrl']);
expect(Math.abs(D.view().scale - 1.5625) < 1e-9, 'Ctrl+wheel: ' + JSON.stringify(D.view()));
var x0 = D.view().x;
await runner.postMessage(move([viewport.left + 150, viewport.top + 150]));
await runner.postMessage(['keydown', 'space']);
await sleep(100);
await drag([viewport.left + 150, viewport.top + 150], [viewport.left + 210, viewport.top + 150]);
await runner.postMessage(['keyup', 'space']);
await sleep(100);
expect(Math.abs(D.view().x - x0 - 60) < 2 && D.design().elements.length === 1,
       'space-drag pans: ' + JSON.stringify(D.view()) + ' from ' + x0);
await click($('zoom-fit'));
expect(D.view().fit, 'fit again');

// ---- 8: a paste into 名称 longer than it holds is cut, and says so --------------------------------

var long = document.createElement('textarea');
document.body.appendChild(long);
long.value = '这是一个很长的名字'.repeat(6) + 'abcdefgh';  // 162 + 8 = 170... in bytes
long.value += 'ijklmnopqr';                           // 180 bytes
long.focus();
long.select();
await key('ctrl+c');
long.remove();
D.showTab('header');
await click($('header-name'));
await key('ctrl+a');
await key('ctrl+v');
expect(/粘贴的 180 字节只保留了前 99 字节/.test($('header-name-note').textContent),
       'the cut paste: ' + $('header-name-note').textContent);

// ---- 1: the page never scrolls, 200 actions on one element, at 1000x650 and 800x500 --------------

D.newDesign();
await D.choosePhoto();
await settle();
D.drawElement(4, 4, 40, 30);
var one = D.addAction('rgb');
D.attachAction(0, one);
var text = D.definitionText();
var block = /\n    <action [^]*?(?:\/>|<\/action>)/.exec(text)[0];
var many = '';
for (var id = 1; id <= 200; ++id) many += block.replace(/id="1"/, 'id="' + id + '"');
var ids = [];
for (id = 1; id <= 200; ++id) ids.push(id);
var big = text.replace(block, many).replace(/actions="1"/, 'actions="' + ids.join(',') + '"');
expect(D.editText(big).ok && D.design().actions.length === 200, 'the 200 actions');
D.selectElement(0);
for (var size of [[1000, 650], [800, 500]]) {
  await resize(size[0], size[1]);
  await wheel($('panel-elements'), true, 80);
  D.showTab('actions');
  await wheel($('panel-actions'), true, 80);
  await wheel($('definition'), true, 80);
  D.showTab('elements');
  var scroller = document.scrollingElement;
  expect(scroller.scrollTop === 0 && scroller.scrollHeight <= innerHeight && window.scrollY === 0 &&
         $('cmd-make').getBoundingClientRect().bottom <= innerHeight &&
         $('cmd-make').getBoundingClientRect().right <= innerWidth,
         'the page scrolled at ' + size + ': ' + scroller.scrollTop + ', height ' + scroller.scrollHeight);
  expect($('panel-elements').scrollTop > 0, 'the element panel did not scroll inside itself');
  await shot('designer-200-actions-' + size[0] + 'x' + size[1] + '.png');
}

// ---- The finished designer for the README, at 1280x800 and 800x500 -------------------------------

D.newDesign();
$('layout').style.removeProperty('--text-width');  // as the splitter found it
await D.choosePhoto();
await settle();
D.drawElement(4, 4, 26, 20);
D.drawElement(34, 22, 26, 22);
var blur = D.addAction('gaussian_blur'), tone = D.addAction('rgb'), blinds = D.addAction('pcl_blinds');
D.setParam(blur, 'radius', '2.5');
D.setParam(tone, 'red', '20');
D.setParam(tone, 'blue', '-10');
D.setParam(blinds, 'width', '6');
D.attachAction(0, blur);
D.attachAction(0, tone);
D.attachAction(1, blinds);
D.setHeader('name', '示例幻格');
D.selectElement(1);
for (var shown of [[1280, 800], [800, 500]]) {
  await resize(shown[0], shown[1]);
  await settle();
  await shot('designer-' + shown[0] + 'x' + shown[1] + '.png');
}
await resize(1000, 650);
document.title = 'PASS designer editing';
