// The words of the catalogue in the designer's forms: every row has a label and a description in
// both languages, and a form shows the label of the page's language, the description as its
// tooltip and the identifier in small type. The runner's --language decides the language, as
// Trelvan's desktop language does; EXPECT_LANGUAGE says which one the page must have taken.
(function () {
  'use strict';
  var M = window.VmxModel;
  var F = window.VmxForms;
  var S = window.VMX_SCHEMA;
  var failed = 0;
  var passed = 0;
  function ok(name, condition, detail) {
    if (condition) {
      ++passed;
    } else {
      ++failed;
      console.log('FAIL ' + name + (detail ? ': ' + detail : ''));
    }
  }

  var lang = window.EXPECT_LANGUAGE;
  ok('the page speaks ' + lang, F.language() === lang, F.language() + ' for ' + navigator.language);

  var rows = [];
  M.headerFields(S).forEach(function (f) { rows.push(['header ' + f.child, f]); });
  S.element.attributes.forEach(function (a) { rows.push(['element ' + a.name, a]); });
  S.actions.forEach(function (a) {
    rows.push(['action ' + a.name, a]);
    a.params.forEach(function (p) { rows.push([a.name + ' ' + p.path, p]); });
  });
  rows.forEach(function (row) {
    var words = row[1].words || {};
    ['zh', 'en'].forEach(function (l) {
      ok(row[0] + ': ' + l + ' words', words[l] && words[l].label && words[l].description,
         JSON.stringify(words[l]));
    });
  });

  function labelOf(field) { return field.querySelector('label'); }
  var header = document.getElementById('header');
  M.headerFields(S).forEach(function (f) {
    var built = F.field(document, f, { id: 'h-' + f.child, get: function () { return undefined; },
                                       set: function () {} });
    header.appendChild(built.root);
  });
  var design = { filter: { name: 'filter', id: 1, params: { KSize: '3', kernel: '0,1,0,1,4,1' }, groups: {} },
                 text: { name: 'text', id: 2, params: { context: 'Hi', postion: '1,2' },
                         groups: { front_brush: true } } };
  ['filter', 'text'].forEach(function (name) {
    var known = M.actionSchema(S, name);
    document.getElementById(name + '-title').textContent = F.label(known) + ' · ' + name;
    document.getElementById(name).appendChild(
        F.actionForm(document, known, design[name], function () {}, 'a-' + name).root);
  });
  document.getElementById('header-title').textContent = lang === 'zh' ? '头部' : 'Header';

  var size = document.querySelector('#filter [data-path="KSize"]');
  var sizeWords = M.actionSchema(S, 'filter').params[0].words[lang];
  ok('the label in words', labelOf(size).firstChild.textContent === sizeWords.label,
     labelOf(size).textContent);
  ok('the description as tooltip', labelOf(size).title === sizeWords.description &&
     size.querySelector('input').title === sizeWords.description);
  ok('the identifier in small type', labelOf(size).querySelector('small.identifier').textContent === 'KSize');
  var version = document.querySelector('#header [data-path="version"]');
  ok('a header field in words', labelOf(version).firstChild.textContent ===
     M.headerFields(S)[0].words[lang].label, labelOf(version).textContent);
  var position = document.querySelector('#text [data-path="postion"] .hint').textContent;
  ok('a number list named in words', lang === 'zh' ? /整数列表/.test(position) : /integer list/.test(position),
     position);
  var kernel = document.querySelector('#filter [data-path="kernel"]').textContent;
  ok('the kernel counter in words', lang === 'zh' ? /需要 9 个数，现有 6 个/.test(kernel)
                                                  : /needs 9 numbers, has 6/.test(kernel), kernel);

  // A value's remark is what the host's checker says of it, shown as it comes.
  var said = lang === 'zh' ? '数字超出范围' : 'A number out of range';
  var gray = F.field(document, M.actionSchema(S, 'rgb').params[3], {
    id: 'gray', get: function () { return '300'; }, set: function () {},
    remark: function () { return said; }
  });
  var remark = gray.root.querySelector('.note').textContent;
  ok('the checker\'s remark', remark === said && gray.input.getAttribute('aria-invalid') === 'true',
     remark);

  console.log(passed + ' of ' + (passed + failed) + ' checks passed');
  document.title = failed ? 'FAIL ' + failed : 'PASS ' + passed + ' checks';
})();
