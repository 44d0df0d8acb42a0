// Copy, paste and duplicate of elements and actions, kept across designs.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, changed = D.changed, clamp = D.clamp, panels = D.panels,
      schema = D.schema, selectedAction = D.selectedAction, setOutcome = D.setOutcome,
      state = D.state, view = D.view;

  // ---- Copy, paste, duplicate -------------------------------------------------------------------

  // The clipboard is kept with the page's storage, so what is copied in one design can be pasted
  // into the next one opened. Elements carry the actions they use.
  var CLIP_KEY = 'trelvan.designer.clipboard';
  var memoryClip = null;

  function putClip(clip) {
    memoryClip = clip;
    try { global.localStorage.setItem(CLIP_KEY, JSON.stringify(clip)); } catch (e) { /* page only */ }
  }

  function getClip() {
    try {
      var kept = JSON.parse(global.localStorage.getItem(CLIP_KEY) || 'null');
      if (kept) return kept;
    } catch (e) { /* page only */ }
    return memoryClip;
  }

  function elementsClip(indices) {
    var ids = {};
    var elements = indices.map(function (i) {
      var element = Model.clone(state.design.elements[i]);
      element.actions.forEach(function (id) { ids[id] = true; });
      return element;
    });
    var actions = (state.design.actions || []).filter(function (a) { return ids[a.id]; })
        .map(Model.clone);
    return { elements: elements, actions: actions };
  }

  function copySelection() {
    if (state.tab === 'actions' && selectedAction()) {
      putClip({ elements: [], actions: [Model.clone(selectedAction())] });
      setOutcome('已复制动作 #' + selectedAction().id, null);
      return true;
    }
    var chosen = D.selection();
    if (!chosen.length) return false;
    putClip(elementsClip(chosen));
    setOutcome('已复制 ' + chosen.length + ' 个元素', null);
    return true;
  }

  function sameAction(a, b) {
    return a.name === b.name && JSON.stringify(a.params) === JSON.stringify(b.params) &&
        JSON.stringify(a.groups || {}) === JSON.stringify(b.groups || {}) &&
        JSON.stringify(a.extra || []) === JSON.stringify(b.extra || []);
  }

  // Adds the clip's actions (reusing an identical one with the same id) and elements, shifted by
  // `offset` and kept on the photo. Returns the new elements' indices.
  function insertClip(clip, offset) {
    if (!state.design.actions) state.design.actions = [];
    if (!state.design.elements) state.design.elements = [];
    var ids = {};
    var lastAction = -1;
    clip.actions.forEach(function (action) {
      var here = Model.findAction(state.design, action.id);
      if (here && sameAction(here, action) && clip.elements.length) {
        ids[action.id] = action.id;
        return;
      }
      var copy = Model.clone(action);
      copy.id = Model.nextActionId(state.design);
      state.design.actions.push(copy);
      ids[action.id] = copy.id;
      lastAction = state.design.actions.length - 1;
    });
    var added = [];
    var size = view.size;
    clip.elements.forEach(function (element) {
      if (state.design.elements.length >= Model.maxElements(schema)) return;
      var copy = Model.clone(element);
      copy.actions = copy.actions.map(function (id) { return ids[id] || id; });
      state.design.elements.push(copy);
      var index = state.design.elements.length - 1;
      var r = D.rectOf(copy);
      D.setRect(index, { left: clamp(r.left + offset, 0, Math.max(0, size.width - r.width)),
                       top: clamp(r.top + offset, 0, Math.max(0, size.height - r.height)),
                       width: r.width, height: r.height });
      added.push(index);
    });
    if (added.length) {
      state.selected = added[0];
      state.also = added.slice(1);
    } else if (lastAction >= 0) {
      state.selectedAction = lastAction;
    }
    D.buildElementPanel();
    panels.formFor = null;
    changed();
    if (added.length) {
      var node = $('layer').children[added[0]];
      if (node) node.focus();
    } else if (lastAction >= 0) {
      D.showTab('actions');
    }
    return added;
  }

  function paste() {
    var clip = getClip();
    if (!clip || (!clip.elements.length && !clip.actions.length)) return false;
    insertClip(clip, 10);
    return true;
  }

  function duplicateSelection() {
    if (state.tab === 'actions' && selectedAction()) {
      insertClip({ elements: [], actions: [Model.clone(selectedAction())] }, 0);
      return true;
    }
    var chosen = D.selection();
    if (!chosen.length) return false;
    insertClip(elementsClip(chosen), 10);
    return true;
  }

  D.copySelection = copySelection;
  D.duplicateSelection = duplicateSelection;
  D.paste = paste;
})(window, window.VmxDesignerParts);
