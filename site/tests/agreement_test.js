// The designer's checker against vmftool check, definition by definition: the same result code
// and the same set of rules found as errors. A text the page cannot parse must be one the checker
// finds malformed too (the compiler then compiles only what it read, which the page cannot see).
(function () {
  'use strict';
  var M = window.VmxModel;
  var S = window.VMX_SCHEMA;
  var texts = window.AGREEMENT_TEXTS;
  var files = window.AGREEMENT_CHECK.files;
  var failed = 0;
  var compared = 0;

  files.forEach(function (file) {
    var tool = {};
    file.diagnostics.forEach(function (d) { if (d.severity === 'error') tool[d.rule] = true; });
    var toolErrors = Object.keys(tool).sort();
    var page = M.verdict(texts[file.file], S);
    ++compared;
    var agrees = page.parsed
        ? page.code === file.resultCode && page.errors.join(' ') === toolErrors.join(' ')
        : tool['xml-syntax'] === true;
    if (!agrees) {
      ++failed;
      if (failed <= 20) {
        console.log('FAIL ' + file.file + ': vmftool check ' + file.resultCode + ' [' + toolErrors.join(' ') +
                    '], the page ' + page.code + ' [' + page.errors.join(' ') + ']\n' +
                    texts[file.file].slice(0, 600));
      }
    }
  });
  var total = Object.keys(texts).length;
  if (compared !== total) {
    ++failed;
    console.log('FAIL ' + compared + ' verdicts for ' + total + ' definitions');
  }
  document.title = (failed ? 'FAIL ' + failed + ' of ' : 'PASS ') + compared + ' definitions';
})();
