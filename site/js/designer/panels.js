// The side panels' tabs, the header's fields and the selected element's fields and list of actions.
(function (global, D) {
  'use strict';
  var $ = D.$, Forms = D.Forms, Model = D.Model, button = D.button, changed = D.changed,
      create = D.create, doc = D.doc, panels = D.panels, schema = D.schema,
      selectedElement = D.selectedElement, state = D.state;

  // ---- Tabs -------------------------------------------------------------------------------------

  var TABS = ['header', 'elements', 'actions'];

  function showTab(name) {
    state.tab = name;
    TABS.forEach(function (tab) {
      var button = $('tab-' + tab);
      var on = tab === name;
      button.setAttribute('aria-selected', on ? 'true' : 'false');
      button.tabIndex = on ? 0 : -1;
      $('panel-' + tab).hidden = !on;
    });
  }

  function onTabKey(event) {
    var at = TABS.indexOf(state.tab);
    var next = null;
    if (event.key === 'ArrowRight') next = TABS[(at + 1) % TABS.length];
    if (event.key === 'ArrowLeft') next = TABS[(at + TABS.length - 1) % TABS.length];
    if (event.key === 'Home') next = TABS[0];
    if (event.key === 'End') next = TABS[TABS.length - 1];
    if (!next) return;
    event.preventDefault();
    showTab(next);
    $('tab-' + next).focus();
  }

  // ---- Header -----------------------------------------------------------------------------------

  function ensureHeader() {
    if (!state.design.header) state.design.header = Model.newDesign(schema).header;
  }

  function buildHeader() {
    var box = $('header-fields');
    box.textContent = '';
    panels.header = Model.headerFields(schema).map(function (field) {
      var fixed = field.required !== undefined;
      var f = Forms.field(doc, field, {
        id: 'header-' + field.child,
        label: Forms.label(field) + (fixed ? '（固定）' : ''),
        readOnly: fixed,
        get: function () { return state.design.header ? state.design.header[field.child] : undefined; },
        remark: function () { return D.remarkFor('header', undefined, field.child); },
        set: function (value) {
          ensureHeader();
          if (value === undefined) delete state.design.header[field.child];
          else state.design.header[field.child] = value;
        },
        onChange: function () { changed(); }
      });
      box.appendChild(f.root);
      return f;
    });
  }

  function refreshHeader() {
    $('header-missing').hidden = !!state.design.header;
    $('header-fields').hidden = !state.design.header;
    panels.header.forEach(function (f) { f.refresh(); });
  }

  // ---- Element panel ----------------------------------------------------------------------------

  function buildElementPanel() {
    var box = $('element-fields');
    box.textContent = '';
    panels.element = [];
    if (selectedElement()) {
      panels.element = Model.elementAttributes(schema).map(function (attr) {
        var f = Forms.field(doc, attr, {
          id: 'element-' + attr.name,
          label: Forms.label(attr),
          get: function () {
            var element = selectedElement();
            return element ? element.attrs[attr.name] : undefined;
          },
          remark: function () { return D.remarkFor('element', state.selected, attr.name); },
          set: function (value) {
            var element = selectedElement();
            if (!element) return;
            if (value === undefined) delete element.attrs[attr.name];
            else element.attrs[attr.name] = value;
          },
          onChange: function () { changed(); }
        });
        box.appendChild(f.root);
        return f;
      });
    }
    refreshElementPanel();
  }

  function refreshElementFields() {
    panels.element.forEach(function (f) { f.refresh(); });
  }

  function actionName(id) {
    var action = Model.findAction(state.design, id);
    return action ? action.name : null;
  }

  function refreshElementPanel() {
    var elements = state.design.elements || [];
    var pick = $('element-pick');
    if (pick.options.length !== elements.length) {
      pick.textContent = '';
      elements.forEach(function (element, index) {
        var option = create('option', null, '元素 ' + (index + 1));
        option.value = String(index);
        pick.appendChild(option);
      });
    }
    pick.value = String(state.selected);
    pick.disabled = !elements.length;
    $('element-remove').disabled = !selectedElement();
    $('element-add').disabled = elements.length >= Model.maxElements(schema);
    $('element-none').hidden = !!selectedElement();
    $('element-detail').hidden = !selectedElement();
    refreshElementFields();
    renderElementActions();
  }

  function focusPending(container) {
    if (!state.focusKey) return;
    var target = container.querySelector('[data-focus-key="' + state.focusKey + '"]');
    if (target) {
      target.focus();
      state.focusKey = null;
    }
  }

  function renderElementActions() {
    var element = selectedElement();
    var list = $('element-actions');
    list.textContent = '';
    if (!element) return;
    var limit = Model.maxIds(schema);
    $('element-actions-title').textContent = '动作（' + element.actions.length + '/' + limit + '，按顺序执行）';
    element.actions.forEach(function (id, pos) {
      var item = create('li');
      item.draggable = true;
      item.setAttribute('data-pos', String(pos));
      var name = actionName(id);
      var text = create('span', 'item-text' + (name ? '' : ' missing'), '#' + id + ' ' + (name || '（未定义）'));
      item.appendChild(text);
      var label = '#' + id + ' ' + (name || '');
      var up = button('↑', '上移 ' + label, 'up-' + pos);
      up.setAttribute('data-act', 'up');
      up.disabled = pos === 0;
      var down = button('↓', '下移 ' + label, 'down-' + pos);
      down.setAttribute('data-act', 'down');
      down.disabled = pos === element.actions.length - 1;
      var remove = button('✕', '移除 ' + label, 'remove-' + pos);
      remove.setAttribute('data-act', 'remove');
      item.appendChild(up);
      item.appendChild(down);
      item.appendChild(remove);
      list.appendChild(item);
    });
    if (!element.actions.length) list.appendChild(create('li', 'muted', '还没有动作'));
    var pick = $('element-action-pick');
    var keep = pick.value;
    pick.textContent = '';
    (state.design.actions || []).forEach(function (action) {
      var option = create('option', null, '#' + action.id + ' ' + action.name);
      option.value = String(action.id);
      pick.appendChild(option);
    });
    if (keep) pick.value = keep;
    $('element-action-add').disabled = !pick.options.length || element.actions.length >= limit;
    focusPending(list);
  }

  function moveElementAction(from, to) {
    var element = selectedElement();
    if (!element || !Model.moveItem(element.actions, from, to)) return false;
    changed();
    return true;
  }

  function onElementActionClick(event) {
    var b = event.target.closest ? event.target.closest('button[data-act]') : null;
    var element = selectedElement();
    if (!b || !element) return;
    var pos = Number(b.parentNode.getAttribute('data-pos'));
    var act = b.getAttribute('data-act');
    if (act === 'up') {
      state.focusKey = pos - 1 === 0 ? 'down-0' : 'up-' + (pos - 1);
      moveElementAction(pos, pos - 1);
    } else if (act === 'down') {
      state.focusKey = pos + 1 === element.actions.length - 1 ? 'up-' + (pos + 1) : 'down-' + (pos + 1);
      moveElementAction(pos, pos + 1);
    } else {
      element.actions.splice(pos, 1);
      state.focusKey = element.actions.length ? 'remove-' + Math.min(pos, element.actions.length - 1) : null;
      changed();
      if (!element.actions.length) $('element-action-pick').focus();
    }
  }

  function wireDragList() {
    var list = $('element-actions');
    var from = -1;
    list.addEventListener('dragstart', function (event) {
      var item = event.target.closest ? event.target.closest('li[data-pos]') : null;
      if (!item) return;
      from = Number(item.getAttribute('data-pos'));
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', String(from));
      item.classList.add('dragging');
    });
    list.addEventListener('dragover', function (event) {
      if (from >= 0) event.preventDefault();
    });
    list.addEventListener('drop', function (event) {
      var item = event.target.closest ? event.target.closest('li[data-pos]') : null;
      event.preventDefault();
      if (item && from >= 0) moveElementAction(from, Number(item.getAttribute('data-pos')));
      from = -1;
    });
    list.addEventListener('dragend', function () {
      from = -1;
      renderElementActions();
    });
  }

  function attach(elementIndex, id) {
    if (!Model.attachAction(state.design, schema, elementIndex, id)) return false;
    changed();
    return true;
  }

  D.TABS = TABS;
  D.attach = attach;
  D.buildElementPanel = buildElementPanel;
  D.buildHeader = buildHeader;
  D.ensureHeader = ensureHeader;
  D.focusPending = focusPending;
  D.moveElementAction = moveElementAction;
  D.onElementActionClick = onElementActionClick;
  D.onTabKey = onTabKey;
  D.refreshElementFields = refreshElementFields;
  D.refreshElementPanel = refreshElementPanel;
  D.refreshHeader = refreshHeader;
  D.showTab = showTab;
  D.wireDragList = wireDragList;
})(window, window.VmxDesignerParts);
