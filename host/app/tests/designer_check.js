// The designer's checks in Trelvan, run once the page has loaded (TRELVAN_TEST_SCRIPT, after the
// corpus's texts, window.AGREEMENT_TEXTS): each text the page can read is typed into the
// definition pane, and once the host's checker has answered, the text the page had checked and
// what the page shows of it go to standard error (base64 JSON on one RESULTS line) for the shell
// script to hold against vmftool check.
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
expect(window.trelvanSite && typeof window.trelvanSite.checkDefinition === 'function',
       'the designer has no checker to ask');
var texts = window.AGREEMENT_TEXTS;
expect(texts && Object.keys(texts).length > 0, 'no corpus');
var results = [];
var names = Object.keys(texts).sort();
for (var n = 0; n < names.length; ++n) {
  if (!D.editText(texts[names[n]]).ok) continue;  // the page's own word: it cannot read the text
  var state = await D.checkSettled();
  expect(state.current, names[n] + ': the findings are not about the text');
  // As the problems list shows them: each finding's rule, code and place, in words.
  var shown = D.problems().filter(function (p) { return p.rule && p.line !== undefined; });
  results.push({
    name: names[n], text: D.definitionText(), resultCode: state.resultCode,
    findings: shown.map(function (p) {
      return { rule: p.rule, code: p.code, line: p.line, column: p.column, message: p.message };
    })
  });
}
console.log('RESULTS ' + base64(JSON.stringify(results)));
return 'checked ' + results.length + ' of ' + names.length;
