// Undo and redo, unsaved changes, and the questions asked before losing them.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, button = D.button, changed = D.changed, doc = D.doc,
      panels = D.panels, persist = D.persist, schema = D.schema, state = D.state;

  var HISTORY_LIMIT = 200;

  // ---- Undo and redo ----------------------------------------------------------------------------

  // One step per change; keystrokes in one field follow each other into one step while they come
  // within a second, so undo takes back a word, not a letter.
  function record(text) {
    var top = state.history[state.history.length - 1];
    if (top && top.text === text) return;
    var active = doc.activeElement;
    var key = active && active.id && /^(INPUT|TEXTAREA)$/.test(active.tagName) ? active.id : null;
    var now = Date.now();
    var step = { text: text, design: Model.clone(state.design), selected: state.selected,
                 selectedAction: state.selectedAction, key: key, at: now };
    if (top && key && top.key === key && now - top.at < 1000 && state.history.length > 1) {
      state.history[state.history.length - 1] = step;
    } else {
      state.history.push(step);
      if (state.history.length > HISTORY_LIMIT + 1) state.history.shift();
    }
    state.future = [];
    renderHistoryButtons();
  }

  function resetHistory() {
    state.history = [];
    state.future = [];
    record(Model.serialize(state.design, schema));
  }

  function restoreStep(step) {
    state.design = Model.clone(step.design);
    var elements = state.design.elements || [];
    var actions = state.design.actions || [];
    state.selected = Math.min(step.selected, elements.length - 1);
    state.selectedAction = Math.min(step.selectedAction, actions.length - 1);
    state.also = [];
    state.textError = null;
    var focused = doc.activeElement && doc.activeElement.id;
    D.buildElementPanel();
    panels.formFor = null;
    changed('history');
    panels.header.forEach(function (f) { f.refresh(true); });
    var again = focused ? $(focused) : null;
    if (again && doc.activeElement !== again) again.focus();
    renderHistoryButtons();
  }

  function undo() {
    D.flushText();
    if (state.history.length < 2) return false;
    state.future.unshift(state.history.pop());
    restoreStep(state.history[state.history.length - 1]);
    return true;
  }

  function redo() {
    D.flushText();
    if (!state.future.length) return false;
    var step = state.future.shift();
    state.history.push(step);
    restoreStep(step);
    return true;
  }

  function renderHistoryButtons() {
    var u = $('cmd-undo'), r = $('cmd-redo');
    if (!u || !r) return;
    u.disabled = state.history.length < 2;
    r.disabled = !state.future.length;
  }

  // ---- Unsaved changes ----------------------------------------------------------------------------

  function isDirty(text) {
    if (text === undefined) text = Model.serialize(state.design, schema);
    if (state.savedText === null) return text !== Model.serialize(Model.newDesign(schema), schema);
    return text !== state.savedText;
  }

  function markSaved(text) {
    state.savedText = text === undefined ? Model.serialize(state.design, schema) : text;
    persist();
    renderDirty();
  }

  function renderDirty(text) {
    var dirty = isDirty(text);
    $('dirty-mark').hidden = !dirty;
    var title = doc.title.replace(/^\* /, '');
    doc.title = dirty ? '* ' + title : title;
  }

  // A question in the bar below the toolbar; resolves with the key of the answer, or null.
  function ask(text, answers) {
    var bar = $('question');
    $('question-text').textContent = text;
    var box = $('question-answers');
    box.textContent = '';
    return new Promise(function (resolve) {
      function answer(key) {
        bar.hidden = true;
        bar.onkeydown = null;
        resolve(key);
      }
      answers.forEach(function (a) {
        var b = button(a.text);
        b.id = 'question-' + a.key;
        b.addEventListener('click', function () { answer(a.key); });
        box.appendChild(b);
      });
      bar.onkeydown = function (event) { if (event.key === 'Escape') answer(null); };
      bar.hidden = false;
      box.lastChild.focus();
    });
  }

  // Resolves true when nothing unsaved would be lost, or the user agrees to lose it.
  function mayDiscard(what) {
    if (!isDirty()) return Promise.resolve(true);
    return ask('当前设计有未保存的改动。' + what + '会替换它。',
               [{ key: 'yes', text: '放弃改动' }, { key: 'no', text: '取消' }])
        .then(function (key) { return key === 'yes'; });
  }

  D.ask = ask;
  D.isDirty = isDirty;
  D.markSaved = markSaved;
  D.mayDiscard = mayDiscard;
  D.record = record;
  D.redo = redo;
  D.renderDirty = renderDirty;
  D.resetHistory = resetHistory;
  D.undo = undo;
})(window, window.VmxDesignerParts);
