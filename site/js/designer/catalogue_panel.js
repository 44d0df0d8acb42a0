// The actions panel: the catalogue to add from, the design's actions and the selected action's form.
(function (global, D) {
  'use strict';
  var $ = D.$, FAMILIES = D.FAMILIES, Forms = D.Forms, Model = D.Model, button = D.button,
      changed = D.changed, create = D.create, doc = D.doc, panels = D.panels, schema = D.schema,
      selectedAction = D.selectedAction, selectedElement = D.selectedElement,
      setOutcome = D.setOutcome, site = D.site, state = D.state;

  // ---- Actions panel ----------------------------------------------------------------------------

  // What Enter adds: the action of exactly that name, else the first whose name starts with the
  // query, else the first that contains it, each in catalogue order.
  function bestMatch(query) {
    var needle = String(query || '').trim().toLowerCase();
    var names = [];
    Model.catalogueGroups(schema, needle).forEach(function (group) {
      group.actions.forEach(function (action) { names.push(action.name); });
    });
    if (!needle) return names[0] || null;
    var lower = names.map(function (name) { return name.toLowerCase(); });
    var at = lower.indexOf(needle);
    if (at < 0) at = lower.findIndex(function (name) { return name.indexOf(needle) === 0; });
    if (at < 0) at = 0;
    return names[at] || null;
  }

  function renderCatalogue() {
    var box = $('catalogue');
    box.textContent = '';
    var best = bestMatch($('action-search').value);
    var groups = Model.catalogueGroups(schema, $('action-search').value);
    if (!groups.length) box.appendChild(create('p', 'muted', '没有匹配的动作'));
    groups.forEach(function (group) {
      var heading = create('div', 'family', FAMILIES[group.family] || group.family);
      box.appendChild(heading);
      var row = create('div', 'family-actions');
      group.actions.forEach(function (action) {
        var b = button(action.name, '添加动作 ' + action.name);
        b.className = 'catalogue-item' + (action.name === best ? ' best' : '');
        b.setAttribute('data-name', action.name);
        row.appendChild(b);
      });
      box.appendChild(row);
    });
  }

  function addAction(name) {
    var action = Model.addAction(state.design, schema, name);
    if (!action) return null;
    state.selectedAction = state.design.actions.length - 1;
    changed();
    D.showTab('actions');
    return action.id;
  }

  // Whether the host's checker finds an error in the action at `index` (vmxmk writes no record).
  function invalid(index) {
    return D.findingsFor('action', index).some(function (f) { return f.level === 'error'; });
  }

  function renderActionList() {
    var list = $('action-list');
    var actions = state.design.actions || [];
    // Rebuilt only when what it shows has changed: with hundreds of actions, a keystroke in a
    // field must not rebuild them all.
    var usedBy = {};
    (state.design.elements || []).forEach(function (element, index) {
      element.actions.forEach(function (id) {
        if (!usedBy[id]) usedBy[id] = [];
        if (usedBy[id][usedBy[id].length - 1] !== index + 1) usedBy[id].push(index + 1);
      });
    });
    var key = JSON.stringify([state.selectedAction, actions.map(function (action, index) {
      return [action.id, action.name, invalid(index), usedBy[action.id]];
    })]);
    if (list.getAttribute('data-key') === key && !state.focusKey) return;
    list.setAttribute('data-key', key);
    var active = doc.activeElement && list.contains(doc.activeElement)
        ? doc.activeElement.getAttribute('data-focus-key') : null;
    list.textContent = '';
    if (!actions.length) list.appendChild(create('li', 'muted', '还没有动作：从上面的列表添加'));
    actions.forEach(function (action, index) {
      var item = create('li');
      item.classList.toggle('selected', index === state.selectedAction);
      var pick = button('#' + action.id + ' ' + (action.name || '（无名称）'), null, 'pick-' + index);
      pick.className = 'pick';
      pick.setAttribute('data-index', String(index));
      pick.setAttribute('aria-pressed', index === state.selectedAction ? 'true' : 'false');
      item.appendChild(pick);
      if (invalid(index)) {
        item.appendChild(create('span', 'tag error', '无效'));
      }
      if (!usedBy[action.id]) {
        var tag = create('span', 'tag warning', '未使用');
        tag.title = '没有元素使用此动作';
        item.appendChild(tag);
      } else {
        var users = usedBy[action.id] || [];
        var used = create('span', 'tag users', '元素 ' + users.join(','));
        used.title = '使用此动作的元素：' + users.join('、');
        item.appendChild(used);
      }
      var remove = button('删除', '删除动作 #' + action.id, 'delete-' + index);
      remove.className = 'delete';
      remove.setAttribute('data-index', String(index));
      item.appendChild(remove);
      list.appendChild(item);
    });
    if (!state.focusKey && active) state.focusKey = active;
    D.focusPending(list);
  }

  function selectAction(index) {
    state.selectedAction = index;
    renderActionList();
    refreshActionDetail();
  }

  function onActionListClick(event) {
    var b = event.target.closest ? event.target.closest('button[data-index]') : null;
    if (!b) return;
    var index = Number(b.getAttribute('data-index'));
    if (b.classList.contains('delete')) {
      var gone = state.design.actions[index];
      var losers = usersOf(gone.id);
      Model.removeActionAt(state.design, index);
      var count = state.design.actions.length;
      if (state.selectedAction >= count) state.selectedAction = count - 1;
      state.focusKey = count ? 'delete-' + Math.min(index, count - 1) : null;
      changed();
      setOutcome('已删除动作 #' + gone.id + (losers.length ? '，元素 ' + losers.join('、') + ' 不再使用它' : '') +
                 '（Ctrl+Z 撤销）', null);
      if (!count) $('action-search').focus();
    } else {
      selectAction(index);
    }
  }

  function refreshActionDetail() {
    var action = selectedAction();
    $('action-detail').hidden = !action;
    if (!action) {
      panels.form = null;
      panels.formFor = null;
      $('action-form').textContent = '';
      return;
    }
    var known = Model.actionSchema(schema, action.name);
    $('action-title').textContent = '#' + action.id + ' ' + action.name +
        (known ? ' · ' + (FAMILIES[known.family] || known.family) : '');
    var attachButton = $('action-attach');
    var element = selectedElement();
    attachButton.textContent = element ? '加入元素 ' + (state.selected + 1) : '加入元素';
    attachButton.disabled = !element || element.actions.length >= Model.maxIds(schema);
    var hint = !element ? '先在工作区或“元素”页选一个元素，才能把动作加入元素' :
        element.actions.length >= Model.maxIds(schema) ? '元素 ' + (state.selected + 1) + ' 的动作已满 ' +
        Model.maxIds(schema) + ' 个' : '';
    attachButton.title = hint;
    $('action-attach-hint').textContent = hint;
    $('action-attach-hint').hidden = !hint;
    if (panels.formFor !== action) {
      var box = $('action-form');
      box.textContent = '';
      panels.formFor = action;
      if (known) {
        var index = state.selectedAction;
        panels.form = Forms.actionForm(doc, known, action, function () { changed(); }, 'action-' + action.id,
                                       fontListFor, function (param) {
                                         return D.remarkFor('action', index, param.path);
                                       });
        box.appendChild(panels.form.root);
      } else {
        panels.form = null;
        box.appendChild(create('p', 'muted', '未知的动作，只能在场景定义中修改。'));
      }
    } else if (panels.form) {
      panels.form.refresh();
    }
    var reasons = D.findingsFor('action', state.selectedAction).filter(function (f) {
      return f.level === 'error';
    }).map(function (f) { return f.words; });
    var note = $('action-form').querySelector('.action-problems');
    if (!note) {
      note = create('p', 'action-problems');
      $('action-form').insertBefore(note, $('action-form').firstChild);
    }
    note.textContent = reasons.join('；');
    note.hidden = !reasons.length;
  }

  // A text parameter naming a font is offered the fonts the host has installed.
  function fontListFor(param) {
    return param.kind === 'text' && /font/i.test(param.path) ? 'font-list' : null;
  }

  function loadFonts() {
    if (!site || typeof site.listFonts !== 'function') return Promise.resolve([]);
    return site.listFonts().then(function (fonts) {
      var list = $('font-list');
      list.textContent = '';
      (Array.isArray(fonts) ? fonts : []).forEach(function (name) {
        var option = create('option');
        option.value = String(name);
        list.appendChild(option);
      });
      return fonts;
    }, function () { return []; });
  }

  function setParam(id, path, value) {
    var action = Model.findAction(state.design, id);
    if (!action) return false;
    if (value === undefined || value === null || value === '') delete action.params[path];
    else action.params[path] = String(value);
    changed();
    return true;
  }

  // The elements (1-based numbers) whose lists hold the action id.
  function usersOf(id) {
    var users = [];
    (state.design.elements || []).forEach(function (element, index) {
      if (element.actions.indexOf(id) >= 0) users.push(index + 1);
    });
    return users;
  }

  D.addAction = addAction;
  D.bestMatch = bestMatch;
  D.loadFonts = loadFonts;
  D.onActionListClick = onActionListClick;
  D.refreshActionDetail = refreshActionDetail;
  D.renderActionList = renderActionList;
  D.renderCatalogue = renderCatalogue;
  D.selectAction = selectAction;
  D.setParam = setParam;
})(window, window.VmxDesignerParts);
