// The designer in batch mode (TRELVAN_TEST_SCRIPT), through its own buttons: "保存…" saves the
// definition through the host's save dialog, "批量制作" makes the frame beside the photo without a
// dialog, and "打开…" reads the saved definition back after "新建". The shell script answers the
// dialogs when the STEP lines ask.
var D = window.VmxDesigner;
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
function base64(text) {
  var bytes = new TextEncoder().encode(text), binary = '';
  for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}
// Resolves once the outcome line matches `pattern`; rejects after 60 s.
function outcomeMatching(pattern) {
  return new Promise(function (resolve, reject) {
    var tries = 0;
    (function look() {
      if (pattern.test(D.outcome())) return resolve(D.outcome());
      if (++tries > 600) return reject(new Error('the outcome stays ' + D.outcome()));
      setTimeout(look, 100);
    })();
  });
}
expect(D && await D.ready, 'the designer did not start');
expect(!document.getElementById('batch-box').hidden, 'no batch controls in batch mode');
expect(D.photo(), 'no photo after a restart');
console.log('SHOWN ' + base64(D.shownText()));

console.log('STEP save');
document.getElementById('cmd-save').click();
var saved = await outcomeMatching(/^已保存：|保存失败/);

var name = document.getElementById('batch-name');
name.value = 'batch';
name.dispatchEvent(new Event('input', { bubbles: true }));
document.getElementById('cmd-make-bat').click();
var made = await outcomeMatching(/^已制作：|失败|无法/);

// "新建" asks first: No keeps the design, Yes starts a new one.
var shown = D.shownText();
document.getElementById('cmd-new').click();
expect(!document.getElementById('confirm-new').hidden, 'no question before a new design');
document.getElementById('confirm-new-no').click();
expect(document.getElementById('confirm-new').hidden && D.shownText() === shown,
       'answering No changed the design');
document.getElementById('cmd-new').click();
document.getElementById('confirm-new-yes').click();
expect(D.shownText() !== shown, 'answering Yes kept the old design');
console.log('STEP open');
var opened = await D.openDesign();
expect(opened && opened.ok, 'open: ' + JSON.stringify(opened) + ' ' + D.outcome());
expect(D.shownText() === shown, 'the definition read back: ' + D.shownText());
return saved + ' | ' + made;
