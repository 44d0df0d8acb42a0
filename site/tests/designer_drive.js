// Drives the designer as a user would, through its own controls and its page functions: a photo
// from the (stand-in) host, one element drawn with the mouse and one by the page function, three
// actions of different families with parameters, a reload that must bring the design back, a
// definition edit that must change nothing, and the make. Leaves the page as the screenshot shows it.
// Runs as the body of an async function after each load; the phase survives the reload.
var D = window.VmxDesigner;
function fail(message) {
  document.title = 'FAIL ' + message;
  throw new Error(message);
}
function expect(condition, message) { if (!condition) fail(message); }
function errors() { return D.problems().filter(function (p) { return p.level === 'error'; }); }
if (!D) fail('the designer did not start');
await D.ready;

if (sessionStorage.getItem('phase') !== 'reloaded') {
  D.newDesign();
  await D.choosePhoto();
  var photo = D.photo();
  expect(photo && photo.width === 64 && photo.height === 48, 'photo size: ' + JSON.stringify(photo));
  expect(D.design().header.image_width === '64', 'image width from the photo');

  // The first element: a drag over the work area, in screen pixels.
  var stage = document.getElementById('stage').getBoundingClientRect();
  var scale = stage.width / 64;
  function point(x, y) { return { clientX: stage.left + x * scale, clientY: stage.top + y * scale }; }
  function fire(type, p) {
    var target = document.elementFromPoint(p.clientX, p.clientY);
    target.dispatchEvent(new PointerEvent(type, {
      bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0,
      clientX: p.clientX, clientY: p.clientY
    }));
  }
  fire('pointerdown', point(4, 4));
  fire('pointermove', point(30, 20));
  fire('pointermove', point(60, 44));
  fire('pointerup', point(60, 44));
  var first = D.design().elements;
  expect(first.length === 1, 'drawing with the mouse made ' + first.length + ' elements');
  expect(JSON.stringify(first[0].attrs) === '{"left":"4","top":"4","width":"56","height":"40"}',
         'drawn element: ' + JSON.stringify(first[0].attrs));

  // Arrow keys move the focused element; Ctrl+arrow resizes it.
  var node = document.querySelector('#layer .element');
  node.focus();
  node.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
  node.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
  node.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', ctrlKey: true, bubbles: true }));
  node.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', ctrlKey: true, bubbles: true }));
  expect(JSON.stringify(D.design().elements[0].attrs) === JSON.stringify(first[0].attrs),
         'keys moved the element elsewhere: ' + JSON.stringify(D.design().elements[0].attrs));

  expect(D.drawElement(0, 0, 64, 48) === 1, 'second element');
  D.setElementValue(0, 'photo_index', 0);
  D.setElementValue(1, 'frame_index', 0);

  // The preview: asked for once the changes have paused, with the definition as it now is and the
  // photo's key in the host's cache; shown under the outlines, and not at all under 轮廓.
  var settled = await D.previewSettled();
  var asked = window.testPreviews;
  expect(settled.mode === 'both' && settled.shown && !settled.error, 'preview: ' + JSON.stringify(settled));
  expect(asked.length >= 1 && asked.length <= 2, 'the changes made ' + asked.length + ' previews');
  var last = asked[asked.length - 1];
  expect(last.text === D.definitionText() && last.photo === photo.key && Number(last.fit) >= 16 &&
         last.frame === '0', 'asked: ' + JSON.stringify(last).slice(0, 300));
  var shown = document.getElementById('preview');
  document.getElementById('mode-outline').click();
  expect(D.stageMode() === 'outline' && getComputedStyle(shown).display === 'none',
         'the preview stays under 轮廓');
  document.getElementById('mode-both').click();
  expect(getComputedStyle(shown).display !== 'none' && !shown.hidden, 'the preview is back under 两者');

  var blur = D.addAction('gaussian_blur');
  var tone = D.addAction('rgb');
  var round = D.addAction('round');
  expect(blur === 1 && tone === 2 && round === 3, 'ids ' + [blur, tone, round]);
  D.setParam(blur, 'radius', '2.5');
  D.setParam(tone, 'red', '20');
  D.setParam(tone, 'blue', '-10');
  D.setParam(round, 'radius', '8');
  // The findings are the host checker's, about the text a make would send, in the page's
  // language; the page shows each at its place and leads from it to the part of the design there.
  var lines = D.definitionText().split('\n');
  var roundLine = lines.findIndex(function (l) { return /<action name="round"/.test(l); }) + 1;
  window.testFindings = [
    { rule: 'unused-action', kind: 'unused-action', level: 'warning', code: 0, line: roundLine, column: 5,
      words: '动作未被任何元素使用', note: '', message: 'action 3 (round) is used by no element' },
    { rule: 'kernel-short', kind: 'dropped-action', level: 'error', code: 0, line: roundLine + 1, column: 7,
      words: '卷积核的数不够', note: '', message: 'planted' }
  ];
  D.setParam(round, 'radius', '8');
  var checked = await D.checkSettled();
  expect(window.testChecked.text === D.definitionText() && window.testChecked.language === 'zh',
         'checked: ' + JSON.stringify(window.testChecked).slice(0, 200));
  expect(checked.current && checked.findings.length === 2, 'check state: ' + JSON.stringify(checked));
  var unused = D.problems().filter(function (p) { return p.rule === 'unused-action'; })[0];
  expect(unused && unused.message === '第 ' + roundLine + ' 行第 5 列：动作未被任何元素使用' &&
         unused.target.type === 'action' && unused.target.index === 2,
         'the unused action: ' + JSON.stringify(unused));
  var planted = D.problems()[0];
  expect(planted.rule === 'kernel-short' && planted.target.field === 'radius', 'errors first: ' + JSON.stringify(planted));
  D.selectAction(round);
  var note = document.querySelector('#action-form [data-path="radius"] .note').textContent;
  expect(note === '卷积核的数不够', 'the field shows its finding: ' + note);
  expect(document.querySelector('#action-list li.selected .tag.error'), 'the action is marked invalid');
  var refused = await D.make();
  expect(!refused.ok && window.testMade.length === 0 && /卷积核的数不够/.test(D.outcome()),
         'made despite the checker: ' + D.outcome());
  window.testFindings = [];
  D.attachAction(0, blur);
  D.attachAction(0, tone);
  D.attachAction(1, round);
  // Reordered by dragging the second id onto the first in the element's list.
  D.selectElement(0);
  var items = document.querySelectorAll('#element-actions li[data-pos]');
  var carried = new DataTransfer();
  items[1].dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: carried }));
  items[0].dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: carried }));
  items[0].dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: carried }));
  items[1].dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: carried }));
  expect(D.design().elements[0].actions.join() === '2,1', 'reordered ids: ' + D.design().elements[0].actions);
  document.querySelector('#element-actions button[data-focus-key="down-0"]').click();
  expect(D.design().elements[0].actions.join() === '1,2', 'moved down by its button');
  expect(document.activeElement.getAttribute('data-focus-key') === 'up-1', 'focus follows the moved id');
  D.moveElementAction(0, 1, 0);
  D.setHeader('name', '示例幻格');
  await D.checkSettled();
  expect(errors().length === 0, 'errors: ' + JSON.stringify(errors()));
  expect(D.shownText() === D.definitionText(), 'the text pane shows the definition');

  // The page opens with the design it had.
  sessionStorage.setItem('expected', D.definitionText());
  sessionStorage.setItem('phase', 'reloaded');
  location.reload();
  return 'reloading';
}

expect(D.definitionText() === sessionStorage.getItem('expected'),
       'after a reload: ' + D.definitionText());
expect(D.photo() && D.photo().width === 64, 'the photo after a reload');

var before = D.definitionText();
var bad = D.editText(before.replace('<actions>', '<actions'));
expect(!bad.ok && bad.line > 1, 'a broken edit is reported with its line: ' + JSON.stringify(bad));
expect(D.definitionText() === before, 'a broken edit changed the design');
expect(/第 \d+ 行/.test(document.getElementById('text-error').textContent), 'the line is shown');
var stopped = await D.make();
expect(!stopped.ok && window.testMade.length === 0, 'made with a broken definition text');

// A frame file comes back as the decompiled definition and its extracted photo; the frame's own
// image size stays as the file has it.
var address = 'file://' + window.TEST_PHOTO.split('/').map(encodeURIComponent).join('/');
window.testOpened = {
  kind: 'vmf', name: 'old.vmf', photoAddress: address,
  text: D.definitionText().replace('<image_width>64</image_width>', '<image_width>640</image_width>')
};
D.newDesign();
expect(!D.photo() && D.design().elements.length === 0, 'a new design is empty');
await D.openDesign();
expect(D.definitionText() === window.testOpened.text, 'opened: ' + D.definitionText());
expect(D.photo() && D.photo().address === address && D.photo().name === 'old.jpg',
       'the frame file\'s photo: ' + JSON.stringify(D.photo()));

var good = D.editText(before.replace('<radius>8</radius>', '<radius>12</radius>'));
expect(good.ok && /<radius>12<\/radius>/.test(D.definitionText()), 'a valid edit updates the design');

var made = await D.make();
expect(made.ok && window.testMade.length === 1, 'make: ' + JSON.stringify(made));
expect(window.testMade[0].definition === D.shownText(), 'the host got the shown definition');
expect(window.testMade[0].photoAddress === 'file://' + window.TEST_PHOTO.replace(/%/g, '%25').replace(/\+/g, '%2B'),
       'photo address ' + window.testMade[0].photoAddress);
expect(/已制作/.test(D.outcome()), 'outcome: ' + D.outcome());

sessionStorage.clear();
D.selectElement(0);
document.activeElement.blur();
document.title = 'PASS designer';
