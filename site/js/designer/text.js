// The definition text pane: the design written out, and typed text applied back to the design.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, button = D.button, changed = D.changed, create = D.create,
      panels = D.panels, schema = D.schema, state = D.state;

  function flushText() {
    if (state.textDirty && textTimer) {
      clearTimeout(textTimer);
      textTimer = 0;
      applyText($('definition').value);
    }
  }

  // ---- Definition text --------------------------------------------------------------------------

  var textTimer = 0;

  function writeText(text) {
    var area = $('definition');
    if (text === undefined) text = Model.serialize(state.design, schema);
    // Only the part that differs is replaced: the caret and the scroll stay, and a long text is
    // not laid out twice for a one-character change.
    var old = area.value;
    if (old !== text) {
      var start = 0;
      var limit = Math.min(old.length, text.length);
      while (start < limit && old.charCodeAt(start) === text.charCodeAt(start)) ++start;
      var end = 0;
      while (end < limit - start &&
             old.charCodeAt(old.length - 1 - end) === text.charCodeAt(text.length - 1 - end)) ++end;
      area.setRangeText(text.slice(start, text.length - end), start, old.length - end, 'preserve');
    }
    state.textDirty = false;
    state.textError = null;
    renderTextState();
  }

  // A text that parses replaces the design; one that does not is flagged and changes nothing.
  function applyText(text) {
    var result = Model.parse(text, schema);
    if (!result.ok) {
      state.textError = result;
      renderTextState();
      D.renderProblems();
      return result;
    }
    state.design = result.design;
    state.textError = null;
    var elements = state.design.elements || [];
    var actions = state.design.actions || [];
    if (state.selected >= elements.length) state.selected = elements.length - 1;
    if (state.selectedAction >= actions.length) state.selectedAction = actions.length - 1;
    D.buildElementPanel();
    panels.formFor = null;
    changed('text');
    renderTextState();
    return result;
  }

  function renderTextState() {
    var area = $('definition');
    var error = state.textError;
    var lines = area.value.split('\n').length;
    var gutter = $('gutter');
    var key = lines + ':' + (error ? error.line : 0);
    if (gutter.getAttribute('data-key') !== key) {
      gutter.setAttribute('data-key', key);
      gutter.textContent = '';
      for (var n = 1; n <= lines; ++n) {
        gutter.appendChild(create('div', error && error.line === n ? 'error-line' : null, String(n)));
      }
      gutter.scrollTop = area.scrollTop;
    }
    var box = $('text-error');
    box.textContent = '';
    if (error) {
      box.appendChild(create('span', null, '第 ' + error.line + ' 行第 ' + error.column + ' 列：' +
          error.message + '。设计保持不变。'));
      var go = button('转到', '转到第 ' + error.line + ' 行');
      go.addEventListener('click', function () { goToLine(error.line); });
      box.appendChild(go);
      area.setAttribute('aria-invalid', 'true');
    } else {
      area.setAttribute('aria-invalid', 'false');
    }
    $('text-state').textContent = error ? '有错误' : state.textDirty ? '已应用到设计' : '与设计一致';
  }

  function goToLine(line) {
    var area = $('definition');
    var lines = area.value.split('\n');
    var start = 0;
    for (var i = 0; i < line - 1 && i < lines.length; ++i) start += lines[i].length + 1;
    var end = start + (lines[line - 1] || '').length;
    area.focus();
    area.setSelectionRange(start, end);
    var lineHeight = parseFloat(global.getComputedStyle(area).lineHeight) || 16;
    area.scrollTop = Math.max(0, (line - 4) * lineHeight);
  }

  function wireText() {
    var area = $('definition');
    area.addEventListener('input', function () {
      state.textDirty = true;
      renderTextState();
      clearTimeout(textTimer);
      textTimer = setTimeout(function () { textTimer = 0; applyText(area.value); }, 300);
    });
    area.addEventListener('blur', function () {
      clearTimeout(textTimer);
      if (!state.textDirty) return;
      applyText(area.value);
      // A valid edit is shown again as the design writes it, which is what a make sends.
      if (!state.textError) writeText();
    });
    area.addEventListener('scroll', function () { $('gutter').scrollTop = area.scrollTop; });
  }

  // The user's text as typed, applied at once: what a pause in typing does.
  function editText(text) {
    $('definition').value = text;
    state.textDirty = true;
    clearTimeout(textTimer);
    return applyText(text);
  }

  D.editText = editText;
  D.flushText = flushText;
  D.goToLine = goToLine;
  D.wireText = wireText;
  D.writeText = writeText;
})(window, window.VmxDesignerParts);
