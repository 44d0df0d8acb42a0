// The problems list: the host checker's findings and the page's own words on the photo and the text.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, button = D.button, create = D.create, schema = D.schema,
      state = D.state;

  // The page's own words: what a make needs of the photo, and what the page says when it has no
  // checker to ask. What is wrong with the definition is the host checker's to say.
  var TEXTS = {
    zh: {
      noPhoto: '请先选择照片',
      previewPhoto: '这张照片只能预览：制作需要在 Trelvan 中用“选择照片”选取',
      noChecks: '检查需要 Trelvan：这里没有宿主程序，制作前不会检查设计',
      failed: '检查失败：{message}',
      place: '第 {line} 行第 {column} 列：', code: '（结果码 {code}）',
      errors: '有 {n} 处错误，暂不能制作', ok: '可以制作', warnings: '；{n} 条提醒'
    },
    en: {
      noPhoto: 'choose a photo first',
      previewPhoto: 'this photo is a preview only: choose it with "选择照片" in Trelvan to make the frame',
      noChecks: 'Checks need Trelvan: without the host program the design is not checked before a make',
      failed: 'the check failed: {message}',
      place: 'line {line}, column {column}: ', code: ' (result code {code})',
      errors: '{n} errors: the frame cannot be made yet', ok: 'ready to make', warnings: '; {n} warnings'
    }
  };

  function texts() { return TEXTS[D.Forms.language()] || TEXTS.zh; }

  // A finding of the host's checker as the list shows it: its place, the rule's words and, for a
  // rule that ends a compile, the result code; the checker's own sentence as its tooltip.
  function shown(finding) {
    var t = texts();
    var place = finding.line > 0 ? D.fillText(t.place, finding) : '';
    return {
      level: finding.level === 'error' ? 'error' : 'warning', rule: finding.rule,
      code: finding.code || 0, line: finding.line, column: finding.column,
      message: place + (finding.words || finding.message) +
          (finding.code ? D.fillText(t.code, finding) : ''),
      detail: finding.message, target: finding.target
    };
  }

  // Everything that stands between the design and a frame file, errors first: the text as typed,
  // the checker's findings about the design's text, and the page's words on the photo.
  function problems() {
    var t = texts();
    var list = [];
    var checks = D.checks;
    list = checks.findings.map(shown);
    if (checks.error) list.push({ level: 'error', code: 0, message: D.fillText(t.failed, { message: checks.error }) });
    if (!state.photo) {
      list.push({ level: 'error', rule: 'no-photo', code: 0, message: t.noPhoto, target: { type: 'photo' } });
    } else if (!state.photo.address) {
      list.push({ level: 'error', rule: 'preview-photo', code: 0, message: t.previewPhoto,
                  target: { type: 'photo' } });
    }
    list = list.filter(function (p) { return p.level === 'error'; })
        .concat(list.filter(function (p) { return p.level !== 'error'; }));
    var more = [];
    var header = D.headerSize();
    if (header && state.photo && state.photo.width > 0 &&
        (header.width !== state.photo.width || header.height !== state.photo.height)) {
      more.push({ level: 'warning', code: 0, target: { type: 'header', field: 'image_width' },
                  message: '图像宽高 ' + header.width + '×' + header.height + ' 与照片的 ' +
                      state.photo.width + '×' + state.photo.height + ' 不同：元素按图像宽高放置，照片被拉伸' });
    }
    (state.design.elements || []).forEach(function (element, index) {
      ['width', 'height'].forEach(function (name) {
        var value = Model.elementNumber(element, schema, name);
        if (value < 0) {
          more.push({ level: 'warning', code: 0, target: { type: 'element', index: index },
                      message: '元素 ' + (index + 1) + ' ' + name + ' 为负数（' + value +
                          '）：编译器照原样保存，元素向' + (name === 'width' ? '左' : '上') + '展开' });
        }
      });
    });
    if (more.length) {
      var firstWarning = list.findIndex(function (p) { return p.level !== 'error'; });
      if (firstWarning < 0) firstWarning = list.length;
      list.splice.apply(list, [firstWarning, 0].concat(more));
    }
    if (state.textError) {
      list.unshift({
        level: 'error', code: 0, target: { type: 'text' },
        message: '场景定义第 ' + state.textError.line + ' 行有错误：先修正，或改动设计以恢复文本'
      });
    }
    return list;
  }

  function renderProblems() {
    var list = problems();
    var errors = list.filter(function (p) { return p.level === 'error'; }).length;
    var warnings = list.length - errors;
    var t = texts();
    var said = errors ? D.fillText(t.errors, { n: errors }) : t.ok;
    if (warnings) said += D.fillText(t.warnings, { n: warnings });
    // Without the host, a quiet word that nothing was checked.
    if (!D.checksAvailable()) said = t.noChecks;
    $('summary').textContent = said;
    $('summary').className = 'summary ' + (errors ? 'error' : D.checksAvailable() ? 'ok' : 'muted');
    var box = $('problems');
    box.textContent = '';
    list.forEach(function (problem, index) {
      var item = create('li', problem.level);
      var b = button((problem.level === 'error' ? '✖ ' : '⚠ ') + problem.message);
      b.setAttribute('data-problem', String(index));
      if (problem.detail) b.title = problem.detail;
      if (problem.rule) b.setAttribute('data-rule', problem.rule);
      item.appendChild(b);
      box.appendChild(item);
    });
    box.problems = list;
  }

  function goTo(target) {
    if (!target) return;
    if (target.type === 'header') {
      D.showTab('header');
      var input = target.field ? $('header-' + target.field) : $('header-add');
      if (input && !input.closest('[hidden]')) input.focus();
    } else if (target.type === 'element') {
      D.select(target.index);
      D.showTab('elements');
      var node = (target.field && $('element-' + target.field)) || $('layer').children[target.index];
      if (node) node.focus();
    } else if (target.type === 'elements') {
      D.showTab('elements');
      $('element-add').focus();
    } else if (target.type === 'action') {
      D.selectAction(target.index);
      D.showTab('actions');
      var place = target.field ? $('action-form').querySelector('[data-path="' + target.field + '"]') : null;
      var first = (place || $('action-form')).querySelector('input, select, textarea');
      if (first) first.focus();
    } else if (target.type === 'actions') {
      D.showTab('actions');
      $('action-search').focus();
    } else if (target.type === 'photo') {
      $('cmd-photo').focus();
    } else if (target.type === 'text' && state.textError) {
      D.goToLine(state.textError.line);
    } else if (target.type === 'text' && target.line > 0) {
      D.goToLine(target.line);
    }
  }

  D.goTo = goTo;
  D.problems = problems;
  D.renderProblems = renderProblems;
})(window, window.VmxDesignerParts);
