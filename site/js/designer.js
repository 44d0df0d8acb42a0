// The frame designer page: the work area over the photo, the side panels, the definition text and
// the make. It holds one design (model.js) and redraws from it after every change. The host's
// second object, window.trelvanSite, chooses photos, opens and saves files and reports the last
// compile; without it the page still designs, previews a photo and explains what needs the host.
(function (global) {
  'use strict';
  var doc = global.document;
  var Model = global.VmxModel;
  var Forms = global.VmxForms;
  var schema = global.VMX_SCHEMA;
  var site = global.trelvanSite || null;

  var STORE_KEY = 'trelvan.designer';
  // Display names of the fixed header and element values; the catalogue decides which exist.
  var FAMILIES = { tone: '色调与颜色', filter: '滤镜与模糊', stylise: '风格化', drawing: '绘制' };
  var EMPTY_STAGE = { width: 640, height: 480 };
  var HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

  function $(id) { return doc.getElementById(id); }

  function create(tag, className, text) {
    var node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  var state = {
    design: null,
    photo: null,          // { address, path, name, src, width, height }; no address: preview only
    selected: -1,         // element index
    selectedAction: -1,   // action index
    textError: null,      // { line, column, message } of the text as typed
    textDirty: false,     // the text area holds an edit not yet written back in canonical form
    tab: 'header',
    batch: false,
    focusKey: null,       // control to focus once a list has been rebuilt
    photoToken: 0
  };
  var view = { scale: 1, size: EMPTY_STAGE };
  var panels = { header: [], element: [], form: null, formFor: null };

  function design() { return state.design; }
  function selectedElement() {
    var elements = state.design.elements || [];
    return state.selected >= 0 && state.selected < elements.length ? elements[state.selected] : null;
  }
  function selectedAction() {
    var actions = state.design.actions || [];
    return state.selectedAction >= 0 && state.selectedAction < actions.length
        ? actions[state.selectedAction] : null;
  }

  // ---- After every change -----------------------------------------------------------------------

  // `from` names what the user changed when that part must not be redrawn under them: "text" (the
  // definition text as typed stays as it is).
  function changed(from) {
    persist();
    if (from !== 'text') writeText();
    renderStage();
    refreshHeader();
    refreshElementPanel();
    renderActionList();
    refreshActionDetail();
    renderProblems();
  }

  function persist() {
    try {
      var photo = state.photo && state.photo.address
          ? { address: state.photo.address, path: state.photo.path, name: state.photo.name } : null;
      global.localStorage.setItem(STORE_KEY, JSON.stringify({
        text: Model.serialize(state.design, schema), photo: photo, batchName: $('batch-name').value
      }));
    } catch (e) {
      // Storage may be off or full; the design then lasts as long as the page.
    }
  }

  function setOutcome(text, kind) {
    var box = $('outcome');
    box.textContent = text;
    box.className = 'outcome' + (kind ? ' ' + kind : '');
  }

  // ---- The photo --------------------------------------------------------------------------------

  function nameOf(address) {
    var tail = String(address || '').split(/[\\/]/).pop();
    try { return decodeURIComponent(tail); } catch (e) { return tail; }
  }

  function loadImage(src) {
    return new Promise(function (resolve, reject) {
      var probe = new Image();
      probe.onload = function () { resolve({ width: probe.naturalWidth, height: probe.naturalHeight }); };
      probe.onerror = function () { reject(new Error('照片无法载入：' + src)); };
      probe.src = src;
    });
  }

  // Shows a photo; `takeSize` copies its pixel size into the header. Resolves with the size.
  function setPhoto(info, takeSize) {
    var photo = {
      address: info.address || (info.path ? Model.fileAddress(info.path) : ''),
      path: info.path || '',
      name: info.name || nameOf(info.address || info.path),
      src: info.src || info.address || (info.path ? Model.fileAddress(info.path) : '')
    };
    if (info.previewOnly) photo.address = '';
    var token = ++state.photoToken;
    return loadImage(photo.src).then(function (size) {
      if (token !== state.photoToken) return size;
      photo.width = size.width;
      photo.height = size.height;
      state.photo = photo;
      var img = $('photo');
      img.src = photo.src;
      img.hidden = false;
      if (takeSize) sizeFromPhoto(true);
      if (!$('batch-name').value) $('batch-name').value = photo.name.replace(/\.[^.]*$/, '');
      layoutStage();
      changed();
      return size;
    }, function (error) {
      if (token === state.photoToken) setOutcome(error.message, 'error');
      throw error;
    });
  }

  function clearPhoto() {
    ++state.photoToken;
    state.photo = null;
    var img = $('photo');
    img.hidden = true;
    img.removeAttribute('src');
  }

  function sizeFromPhoto(quiet) {
    if (!state.photo) return;
    ensureHeader();
    state.design.header.image_width = String(state.photo.width);
    state.design.header.image_height = String(state.photo.height);
    if (!quiet) changed();
  }

  function choosePhoto() {
    if (site && typeof site.choosePhoto === 'function') {
      return site.choosePhoto().then(function (chosen) {
        return chosen ? setPhoto(chosen, true) : null;
      }, function (error) {
        setOutcome('选择照片失败：' + error.message, 'error');
        return null;
      });
    }
    $('photo-file').click();
    return Promise.resolve(null);
  }

  function renderPhotoInfo() {
    var info = $('photo-info');
    $('size-from-photo').disabled = !state.photo;
    if (!state.photo) {
      info.textContent = '未选择照片';
      info.title = '';
      return;
    }
    info.textContent = state.photo.name + ' · ' + state.photo.width + '×' + state.photo.height + ' 像素' +
        (state.photo.address ? '' : '（仅预览）');
    info.title = state.photo.path || state.photo.address || '';
  }

  // ---- The work area ----------------------------------------------------------------------------

  function stageSize() {
    if (state.photo && state.photo.width > 0 && state.photo.height > 0) {
      return { width: state.photo.width, height: state.photo.height };
    }
    var header = state.design.header || {};
    var w = header.image_width !== undefined ? Model.readInt(header.image_width) : 0;
    var h = header.image_height !== undefined ? Model.readInt(header.image_height) : 0;
    return w > 0 && h > 0 ? { width: w, height: h } : EMPTY_STAGE;
  }

  function layoutStage() {
    var viewport = $('viewport');
    var size = stageSize();
    var pad = 16;
    var scale = Math.min((viewport.clientWidth - 2 * pad) / size.width,
                         (viewport.clientHeight - 2 * pad) / size.height);
    if (!(scale > 0) || !isFinite(scale)) scale = 1;
    view.scale = scale;
    view.size = size;
    var stage = $('stage');
    stage.style.width = size.width * scale + 'px';
    stage.style.height = size.height * scale + 'px';
    stage.style.left = Math.max(0, (viewport.clientWidth - size.width * scale) / 2) + 'px';
    stage.style.top = Math.max(0, (viewport.clientHeight - size.height * scale) / 2) + 'px';
    stage.classList.toggle('empty', !state.photo);
  }

  function rectOf(element) {
    var left = Model.elementNumber(element, schema, 'left');
    var top = Model.elementNumber(element, schema, 'top');
    var width = Model.elementNumber(element, schema, 'width');
    var height = Model.elementNumber(element, schema, 'height');
    return {
      left: width < 0 ? left + width : left, top: height < 0 ? top + height : top,
      width: Math.abs(width), height: Math.abs(height)
    };
  }

  function setRect(index, rect) {
    var attrs = state.design.elements[index].attrs;
    attrs.left = String(rect.left);
    attrs.top = String(rect.top);
    attrs.width = String(rect.width);
    attrs.height = String(rect.height);
  }

  function elementNode() {
    var node = create('div', 'element');
    node.tabIndex = 0;
    node.setAttribute('role', 'button');
    node.setAttribute('aria-describedby', 'stage-hint');
    node.appendChild(create('span', 'badge'));
    HANDLES.forEach(function (name) {
      var handle = create('span', 'handle handle-' + name);
      handle.setAttribute('data-handle', name);
      node.appendChild(handle);
    });
    return node;
  }

  function renderStage() {
    layoutStage();
    renderPhotoInfo();
    var layer = $('layer');
    var elements = state.design.elements || [];
    while (layer.children.length > elements.length) layer.removeChild(layer.lastChild);
    while (layer.children.length < elements.length) layer.appendChild(elementNode());
    elements.forEach(function (element, index) {
      var node = layer.children[index];
      var rect = rectOf(element);
      var s = view.scale;
      node.setAttribute('data-index', String(index));
      node.style.left = rect.left * s + 'px';
      node.style.top = rect.top * s + 'px';
      node.style.width = Math.max(rect.width * s, 2) + 'px';
      node.style.height = Math.max(rect.height * s, 2) + 'px';
      node.classList.toggle('selected', index === state.selected);
      node.classList.toggle('invalid', rect.width === 0 || rect.height === 0);
      node.setAttribute('aria-pressed', index === state.selected ? 'true' : 'false');
      node.setAttribute('aria-label', '元素 ' + (index + 1) + '：左 ' + rect.left + '，上 ' + rect.top +
          '，宽 ' + rect.width + '，高 ' + rect.height + '，' + element.actions.length + ' 个动作');
      node.firstChild.textContent = String(index + 1);
    });
  }

  function toPhoto(event) {
    var box = $('stage').getBoundingClientRect();
    return { x: (event.clientX - box.left) / view.scale, y: (event.clientY - box.top) / view.scale };
  }

  var drag = null;

  function onPointerDown(event) {
    if (event.button !== 0) return;
    var target = event.target;
    var node = target.closest ? target.closest('.element') : null;
    var handle = target.closest ? target.closest('.handle') : null;
    if (node) {
      var index = Number(node.getAttribute('data-index'));
      select(index);
      revealElement();
      node.focus();
      drag = {
        mode: handle ? 'resize' : 'move', edges: handle ? handle.getAttribute('data-handle') : '',
        index: index, x: event.clientX, y: event.clientY,
        rect: rectOf(state.design.elements[index]), moved: false
      };
    } else {
      drag = { mode: 'create', x: event.clientX, y: event.clientY, origin: toPhoto(event), moved: false };
    }
    event.preventDefault();
    global.addEventListener('pointermove', onPointerMove);
    global.addEventListener('pointerup', onPointerUp);
  }

  function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

  function bandRect(origin, event) {
    var p = toPhoto(event);
    var x1 = clamp(Math.round(origin.x), 0, view.size.width);
    var y1 = clamp(Math.round(origin.y), 0, view.size.height);
    var x2 = clamp(Math.round(p.x), 0, view.size.width);
    var y2 = clamp(Math.round(p.y), 0, view.size.height);
    return {
      left: Math.min(x1, x2), top: Math.min(y1, y2),
      width: Math.abs(x2 - x1), height: Math.abs(y2 - y1)
    };
  }

  function onPointerMove(event) {
    if (!drag) return;
    if (Math.abs(event.clientX - drag.x) + Math.abs(event.clientY - drag.y) > 2) drag.moved = true;
    if (!drag.moved) return;
    var dx = Math.round((event.clientX - drag.x) / view.scale);
    var dy = Math.round((event.clientY - drag.y) / view.scale);
    if (drag.mode === 'create') {
      var r = bandRect(drag.origin, event);
      var band = $('band');
      band.hidden = false;
      band.style.left = r.left * view.scale + 'px';
      band.style.top = r.top * view.scale + 'px';
      band.style.width = r.width * view.scale + 'px';
      band.style.height = r.height * view.scale + 'px';
      return;
    }
    var start = drag.rect;
    var rect = { left: start.left, top: start.top, width: start.width, height: start.height };
    if (drag.mode === 'move') {
      rect.left += dx;
      rect.top += dy;
    } else {
      var right = start.left + start.width;
      var bottom = start.top + start.height;
      if (drag.edges.indexOf('e') >= 0) rect.width = Math.max(1, start.width + dx);
      if (drag.edges.indexOf('s') >= 0) rect.height = Math.max(1, start.height + dy);
      if (drag.edges.indexOf('w') >= 0) {
        rect.left = Math.min(start.left + dx, right - 1);
        rect.width = right - rect.left;
      }
      if (drag.edges.indexOf('n') >= 0) {
        rect.top = Math.min(start.top + dy, bottom - 1);
        rect.height = bottom - rect.top;
      }
    }
    setRect(drag.index, rect);
    renderStage();
    refreshElementFields();
  }

  function onPointerUp(event) {
    global.removeEventListener('pointermove', onPointerMove);
    global.removeEventListener('pointerup', onPointerUp);
    var done = drag;
    drag = null;
    if (!done) return;
    $('band').hidden = true;
    if (done.mode === 'create') {
      var rect = bandRect(done.origin, event);
      if (done.moved && rect.width >= 1 && rect.height >= 1) {
        commitElement(rect);
      } else if (!done.moved) {
        select(-1);
      }
    } else if (done.moved) {
      changed();
    }
  }

  // The end of a drag on the photo (and of the page's drawElement).
  function commitElement(rect) {
    var index = Model.addElement(state.design, schema, rect);
    if (index < 0) {
      setOutcome('元素最多 ' + Model.maxElements(schema) + ' 个', 'error');
      return -1;
    }
    state.selected = index;
    buildElementPanel();
    changed();
    revealElement();
    var node = $('layer').children[index];
    if (node) node.focus();
    return index;
  }

  function onStageKey(event) {
    var node = event.target.closest ? event.target.closest('.element') : null;
    if (!node) return;
    var index = Number(node.getAttribute('data-index'));
    var moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    var step = event.shiftKey ? 10 : 1;
    if (moves[event.key]) {
      event.preventDefault();
      var rect = rectOf(state.design.elements[index]);
      var d = moves[event.key];
      if (event.ctrlKey) {
        rect.width = Math.max(1, rect.width + d[0] * step);
        rect.height = Math.max(1, rect.height + d[1] * step);
      } else {
        rect.left += d[0] * step;
        rect.top += d[1] * step;
      }
      setRect(index, rect);
      changed();
    } else if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      removeElement(index);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      showTab('elements');
      var first = $('element-fields').querySelector('input');
      if (first) first.focus();
    } else if (event.key === 'Escape') {
      select(-1);
      node.blur();
    }
  }

  function removeElement(index) {
    state.design.elements.splice(index, 1);
    var count = state.design.elements.length;
    state.selected = count ? Math.min(index, count - 1) : -1;
    buildElementPanel();
    changed();
    var node = $('layer').children[state.selected];
    if (node) node.focus();
  }

  // A picked element shows its numbers, unless the user is at the actions, where the picked
  // element is the one "加入元素" adds to.
  function revealElement() {
    if (state.tab !== 'actions') showTab('elements');
  }

  function select(index) {
    if (index === state.selected) return;
    state.selected = index;
    buildElementPanel();
    renderStage();
    refreshActionDetail();
  }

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
    pick.textContent = '';
    elements.forEach(function (element, index) {
      var option = create('option', null, '元素 ' + (index + 1));
      option.value = String(index);
      pick.appendChild(option);
    });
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

  function button(text, label, key) {
    var b = create('button', null, text);
    b.type = 'button';
    if (label) b.setAttribute('aria-label', label);
    if (key) b.setAttribute('data-focus-key', key);
    return b;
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

  // ---- Actions panel ----------------------------------------------------------------------------

  function renderCatalogue() {
    var box = $('catalogue');
    box.textContent = '';
    var groups = Model.catalogueGroups(schema, $('action-search').value);
    if (!groups.length) box.appendChild(create('p', 'muted', '没有匹配的动作'));
    groups.forEach(function (group) {
      var heading = create('div', 'family', FAMILIES[group.family] || group.family);
      box.appendChild(heading);
      var row = create('div', 'family-actions');
      group.actions.forEach(function (action) {
        var b = button(action.name, '添加动作 ' + action.name);
        b.className = 'catalogue-item';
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
    showTab('actions');
    return action.id;
  }

  function renderActionList() {
    var list = $('action-list');
    var active = doc.activeElement && list.contains(doc.activeElement)
        ? doc.activeElement.getAttribute('data-focus-key') : null;
    list.textContent = '';
    var actions = state.design.actions || [];
    var unused = {};
    Model.unusedActionIds(state.design).forEach(function (id) { unused[id] = true; });
    if (!actions.length) list.appendChild(create('li', 'muted', '还没有动作：从上面的列表添加'));
    actions.forEach(function (action, index) {
      var item = create('li');
      item.classList.toggle('selected', index === state.selectedAction);
      var pick = button('#' + action.id + ' ' + (action.name || '（无名称）'), null, 'pick-' + index);
      pick.className = 'pick';
      pick.setAttribute('data-index', String(index));
      pick.setAttribute('aria-pressed', index === state.selectedAction ? 'true' : 'false');
      item.appendChild(pick);
      if (Model.actionProblems(action, schema).length) {
        item.appendChild(create('span', 'tag error', '无效'));
      }
      if (unused[action.id]) {
        var tag = create('span', 'tag warning', '未使用');
        tag.title = '没有元素使用此动作';
        item.appendChild(tag);
      }
      var remove = button('删除', '删除动作 #' + action.id, 'delete-' + index);
      remove.className = 'delete';
      remove.setAttribute('data-index', String(index));
      item.appendChild(remove);
      list.appendChild(item);
    });
    if (!state.focusKey && active) state.focusKey = active;
    focusPending(list);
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
      Model.removeActionAt(state.design, index);
      var count = state.design.actions.length;
      if (state.selectedAction >= count) state.selectedAction = count - 1;
      state.focusKey = count ? 'delete-' + Math.min(index, count - 1) : null;
      changed();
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
    if (panels.formFor !== action) {
      var box = $('action-form');
      box.textContent = '';
      panels.formFor = action;
      if (known) {
        panels.form = Forms.actionForm(doc, known, action, function () { changed(); }, 'action-' + action.id);
        box.appendChild(panels.form.root);
      } else {
        panels.form = null;
        box.appendChild(create('p', 'muted', '未知的动作，只能在场景定义中修改。'));
      }
    } else if (panels.form) {
      panels.form.refresh();
    }
    var reasons = Model.actionProblems(action, schema);
    var note = $('action-form').querySelector('.action-problems');
    if (!note) {
      note = create('p', 'action-problems');
      $('action-form').insertBefore(note, $('action-form').firstChild);
    }
    note.textContent = reasons.join('；');
    note.hidden = !reasons.length;
  }

  function setParam(id, path, value) {
    var action = Model.findAction(state.design, id);
    if (!action) return false;
    if (value === undefined || value === null || value === '') delete action.params[path];
    else action.params[path] = String(value);
    changed();
    return true;
  }

  // ---- Definition text --------------------------------------------------------------------------

  var textTimer = 0;

  function writeText() {
    var area = $('definition');
    var text = Model.serialize(state.design, schema);
    if (area.value !== text) {
      var top = area.scrollTop;
      area.value = text;
      area.scrollTop = top;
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
      renderProblems();
      return result;
    }
    state.design = result.design;
    state.textError = null;
    var elements = state.design.elements || [];
    var actions = state.design.actions || [];
    if (state.selected >= elements.length) state.selected = elements.length - 1;
    if (state.selectedAction >= actions.length) state.selectedAction = actions.length - 1;
    buildElementPanel();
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
    }
    gutter.scrollTop = area.scrollTop;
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
      textTimer = setTimeout(function () { applyText(area.value); }, 300);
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

  // ---- Problems and the make --------------------------------------------------------------------

  function problems() {
    var list = Model.check(state.design, schema, { photo: state.photo });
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
    $('summary').textContent = errors
        ? '有 ' + errors + ' 处错误，暂不能制作' + (warnings ? '；' + warnings + ' 条提醒' : '')
        : '可以制作' + (warnings ? '；' + warnings + ' 条提醒' : '');
    $('summary').className = 'summary ' + (errors ? 'error' : 'ok');
    var box = $('problems');
    box.textContent = '';
    list.forEach(function (problem, index) {
      var item = create('li', problem.level);
      var b = button((problem.level === 'error' ? '✖ ' : '⚠ ') + problem.message);
      b.setAttribute('data-problem', String(index));
      item.appendChild(b);
      box.appendChild(item);
    });
    box.problems = list;
  }

  function goTo(target) {
    if (!target) return;
    if (target.type === 'header') {
      showTab('header');
      var input = target.field ? $('header-' + target.field) : $('header-add');
      if (input && !input.closest('[hidden]')) input.focus();
    } else if (target.type === 'element') {
      select(target.index);
      showTab('elements');
      var node = $('layer').children[target.index];
      if (node) node.focus();
    } else if (target.type === 'elements') {
      showTab('elements');
      $('element-add').focus();
    } else if (target.type === 'action') {
      selectAction(target.index);
      showTab('actions');
      var first = $('action-form').querySelector('input, select, textarea');
      if (first) first.focus();
    } else if (target.type === 'actions') {
      showTab('actions');
      $('action-search').focus();
    } else if (target.type === 'photo') {
      $('cmd-photo').focus();
    } else if (target.type === 'text' && state.textError) {
      goToLine(state.textError.line);
    }
  }

  function lastOutcome() {
    if (!site || typeof site.lastOutcome !== 'function') return Promise.resolve(null);
    return site.lastOutcome().catch(function () { return null; });
  }

  function showOutcome(outcome, code) {
    if (!outcome) {
      setOutcome(code === 0 ? '已交给 Trelvan 制作' : '制作返回 ' + code, code === 0 ? 'ok' : 'error');
    } else if (outcome.state === 'made') {
      setOutcome('已制作：' + outcome.path, 'ok');
    } else if (outcome.state === 'failed') {
      // The host's numbered message, as its error box shows it, and the compiler's reason.
      var said = outcome.message || (outcome.code ? '错误 ' + outcome.code : '');
      setOutcome('制作失败' + (said ? '：' + said : '') + (outcome.reason ? ' ' + outcome.reason : ''),
                 'error');
    } else if (outcome.state === 'cancelled') {
      setOutcome('已取消制作', null);
    } else {
      setOutcome('没有制作幻格', 'error');
    }
  }

  // Checks the design, hands it to the host and reports what became of it. Resolves with
  // { ok, problems } when the checks stop it, or { ok, code, outcome } after the host's call.
  function makeFrame(batch) {
    var stops = problems().filter(function (p) { return p.level === 'error'; });
    if (stops.length) {
      setOutcome('无法制作：' + stops[0].message + (stops.length > 1 ? '（共 ' + stops.length + ' 处错误，见下方）' : ''),
                 'error');
      return Promise.resolve({ ok: false, problems: stops });
    }
    var host = global.external;
    var method = batch ? 'FinishMakeBat' : 'FinishMake';
    if (!host || typeof host[method] !== 'function') {
      setOutcome('制作需要在 Trelvan 中打开此页面：这里没有宿主程序。', 'error');
      return Promise.resolve({ ok: false, problems: [], reason: 'no host' });
    }
    // The text pane shows exactly what the host receives.
    writeText();
    var text = Model.serialize(state.design, schema);
    var address = Model.makeAddress(state.photo);
    var code;
    setOutcome('正在制作…', null);
    try {
      if (batch) {
        var name = $('batch-name').value.trim() || 'frame01';
        code = host.FinishMakeBat(name, text, address);
      } else {
        code = host.FinishMake(text, address);
      }
    } catch (error) {
      setOutcome('制作失败：' + error.message, 'error');
      return Promise.resolve({ ok: false, problems: [], reason: error.message });
    }
    if (batch && code === -1) {
      setOutcome('Trelvan 不是以批量模式启动的，无法批量制作', 'error');
      return Promise.resolve({ ok: false, code: code, outcome: null });
    }
    return lastOutcome().then(function (outcome) {
      showOutcome(outcome, code);
      return { ok: outcome ? outcome.state === 'made' : code === 0, code: code, outcome: outcome };
    });
  }

  // ---- Files ------------------------------------------------------------------------------------

  function loadOpened(opened) {
    var result = Model.parse(opened.text, schema);
    if (!result.ok) {
      editText(opened.text);
      setOutcome('“' + opened.name + '”不是有效的场景定义，设计未改变', 'error');
      return Promise.resolve(result);
    }
    state.design = result.design;
    state.selected = -1;
    state.selectedAction = -1;
    buildElementPanel();
    panels.formFor = null;
    changed();
    setOutcome('已打开 ' + opened.name, 'ok');
    if (opened.kind === 'vmf' && opened.photoAddress) {
      // The frame's own size stays as the file has it; the photo only comes back with it.
      return setPhoto({ address: opened.photoAddress }, false)
          .then(function () { return result; }, function () { return result; });
    }
    return Promise.resolve(result);
  }

  function openDesign() {
    if (site && typeof site.openDesign === 'function') {
      return site.openDesign().then(function (opened) {
        return opened ? loadOpened(opened) : null;
      }, function (error) {
        setOutcome('打开失败：' + error.message, 'error');
        return null;
      });
    }
    $('open-file').click();
    return Promise.resolve(null);
  }

  function suggestedName() {
    var name = Model.condense((state.design.header || {}).name || '').replace(/[\\/:*?"<>|]/g, '_');
    return (name || 'frame') + '.xml';
  }

  function saveDesign() {
    var text = Model.serialize(state.design, schema);
    if (site && typeof site.saveDesign === 'function') {
      return site.saveDesign(text, suggestedName()).then(function (saved) {
        if (saved) setOutcome('已保存：' + saved.path, 'ok');
        return saved;
      }, function (error) {
        setOutcome('保存失败：' + error.message, 'error');
        return null;
      });
    }
    var link = create('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'application/xml' }));
    link.download = suggestedName();
    doc.body.appendChild(link);
    link.click();
    doc.body.removeChild(link);
    return Promise.resolve(null);
  }

  function newDesign() {
    state.design = Model.newDesign(schema);
    state.selected = -1;
    state.selectedAction = -1;
    clearPhoto();
    $('batch-name').value = '';
    buildElementPanel();
    panels.formFor = null;
    changed();
    setOutcome('已开始新设计', null);
  }

  // ---- Start ------------------------------------------------------------------------------------

  function wire() {
    $('cmd-new').addEventListener('click', function () {
      $('confirm-new').hidden = false;
      $('confirm-new-no').focus();
    });
    $('confirm-new-yes').addEventListener('click', function () {
      $('confirm-new').hidden = true;
      newDesign();
      $('cmd-new').focus();
    });
    $('confirm-new-no').addEventListener('click', function () {
      $('confirm-new').hidden = true;
      $('cmd-new').focus();
    });
    $('confirm-new').addEventListener('keydown', function (event) {
      if (event.key === 'Escape') $('confirm-new-no').click();
    });
    $('cmd-open').addEventListener('click', function () { openDesign(); });
    $('cmd-save').addEventListener('click', function () { saveDesign(); });
    $('cmd-photo').addEventListener('click', function () { choosePhoto(); });
    $('cmd-make').addEventListener('click', function () { makeFrame(false); });
    $('cmd-make-bat').addEventListener('click', function () { makeFrame(true); });
    $('batch-name').addEventListener('input', persist);

    $('photo-file').addEventListener('change', function () {
      var file = this.files && this.files[0];
      if (!file) return;
      setPhoto({ src: URL.createObjectURL(file), name: file.name, previewOnly: true }, true)
          .catch(function () {});
      this.value = '';
    });
    $('open-file').addEventListener('change', function () {
      var file = this.files && this.files[0];
      this.value = '';
      if (!file) return;
      if (/\.vmf$/i.test(file.name)) {
        setOutcome('打开 .vmf 幻格文件需要 Trelvan', 'error');
        return;
      }
      var reader = new FileReader();
      reader.onload = function () { loadOpened({ kind: 'xml', name: file.name, text: reader.result }); };
      reader.readAsText(file, 'utf-8');
    });

    TABS.forEach(function (tab) {
      $('tab-' + tab).addEventListener('click', function () { showTab(tab); });
    });
    doc.querySelector('[role=tablist]').addEventListener('keydown', onTabKey);

    $('header-add').addEventListener('click', function () {
      ensureHeader();
      changed();
      $('header-image_width').focus();
    });
    $('size-from-photo').addEventListener('click', function () { sizeFromPhoto(false); });

    $('viewport').addEventListener('pointerdown', onPointerDown);
    $('layer').addEventListener('keydown', onStageKey);
    $('layer').addEventListener('focusin', function (event) {
      var node = event.target.closest ? event.target.closest('.element') : null;
      if (node) select(Number(node.getAttribute('data-index')));
    });
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(function () { renderStage(); }).observe($('viewport'));
    } else {
      global.addEventListener('resize', renderStage);
    }

    $('element-pick').addEventListener('change', function () { select(Number(this.value)); });
    $('element-add').addEventListener('click', function () {
      var size = stageSize();
      commitElement({ left: Math.round(size.width / 4), top: Math.round(size.height / 4),
                      width: Math.max(1, Math.round(size.width / 2)),
                      height: Math.max(1, Math.round(size.height / 2)) });
    });
    $('element-remove').addEventListener('click', function () {
      if (selectedElement()) removeElement(state.selected);
    });
    $('element-actions').addEventListener('click', onElementActionClick);
    $('element-action-add').addEventListener('click', function () {
      var id = Number($('element-action-pick').value);
      if (id) attach(state.selected, id);
    });
    wireDragList();

    $('action-search').addEventListener('input', renderCatalogue);
    $('action-search').addEventListener('keydown', function (event) {
      var first = $('catalogue').querySelector('.catalogue-item');
      if (event.key === 'Enter' && first) {
        event.preventDefault();
        addAction(first.getAttribute('data-name'));
      } else if (event.key === 'ArrowDown' && first) {
        event.preventDefault();
        first.focus();
      }
    });
    $('catalogue').addEventListener('click', function (event) {
      var b = event.target.closest ? event.target.closest('.catalogue-item') : null;
      if (b) addAction(b.getAttribute('data-name'));
    });
    $('action-list').addEventListener('click', onActionListClick);
    $('action-attach').addEventListener('click', function () {
      var action = selectedAction();
      if (action && selectedElement()) attach(state.selected, action.id);
    });

    $('problems').addEventListener('click', function (event) {
      var b = event.target.closest ? event.target.closest('button[data-problem]') : null;
      if (b) goTo($('problems').problems[Number(b.getAttribute('data-problem'))].target);
    });
    wireText();
  }

  function restore() {
    var saved = null;
    try {
      saved = JSON.parse(global.localStorage.getItem(STORE_KEY) || 'null');
    } catch (e) {
      saved = null;
    }
    var parsed = saved && typeof saved.text === 'string' ? Model.parse(saved.text, schema) : null;
    state.design = parsed && parsed.ok ? parsed.design : Model.newDesign(schema);
    if (saved && saved.batchName) $('batch-name').value = saved.batchName;
    if (saved && saved.photo && saved.photo.address) {
      return setPhoto(saved.photo, false).catch(function () {
        setOutcome('上次的照片无法载入：' + (saved.photo.path || saved.photo.address), 'error');
      });
    }
    return Promise.resolve();
  }

  function start() {
    if (!schema || !Model || !Forms) {
      doc.body.textContent = '';
      var box = create('div', 'fatal');
      box.appendChild(create('h1', null, '设计器无法启动'));
      box.appendChild(create('p', null, '缺少动作目录 js/schema.js（由构建生成）。请重新构建或安装 Trelvan。'));
      doc.body.appendChild(box);
      return Promise.resolve(false);
    }
    var restored = restore();
    wire();
    buildHeader();
    renderCatalogue();
    showTab('header');
    buildElementPanel();
    changed();
    var batch = site && typeof site.batchMode === 'function'
        ? site.batchMode().catch(function () { return false; }) : Promise.resolve(false);
    return Promise.all([restored, batch]).then(function (results) {
      state.batch = !!results[1];
      $('batch-box').hidden = !state.batch;
      return true;
    });
  }

  var ready = start();

  // What a test, or the host, can drive: the same steps the page's controls take.
  global.VmxDesigner = {
    ready: ready,
    design: function () { return Model.clone(state.design); },
    definitionText: function () { return Model.serialize(state.design, schema); },
    shownText: function () { return $('definition').value; },
    problems: function () { return problems(); },
    outcome: function () { return $('outcome').textContent; },
    photo: function () { return state.photo ? JSON.parse(JSON.stringify(state.photo)) : null; },
    setPhoto: function (info) { return setPhoto(info, true); },
    choosePhoto: choosePhoto,
    drawElement: function (left, top, width, height) {
      return commitElement({ left: left, top: top, width: width, height: height });
    },
    selectElement: function (index) { select(index); showTab('elements'); },
    setElementValue: function (index, name, value) {
      var element = (state.design.elements || [])[index];
      if (!element) return false;
      if (value === undefined || value === null || value === '') delete element.attrs[name];
      else element.attrs[name] = String(value);
      changed();
      return true;
    },
    removeElement: function (index) { removeElement(index); },
    addAction: addAction,
    selectAction: function (id) {
      var actions = state.design.actions || [];
      for (var i = 0; i < actions.length; ++i) if (actions[i].id === id) selectAction(i);
      showTab('actions');
    },
    setParam: setParam,
    attachAction: attach,
    moveElementAction: function (index, from, to) {
      select(index);
      return moveElementAction(from, to);
    },
    setHeader: function (child, value) {
      ensureHeader();
      if (value === undefined || value === null || value === '') delete state.design.header[child];
      else state.design.header[child] = String(value);
      changed();
    },
    showTab: showTab,
    editText: editText,
    openDesign: openDesign,
    saveDesign: saveDesign,
    make: function () { return makeFrame(false); },
    makeBat: function (name) {
      if (name !== undefined) $('batch-name').value = name;
      return makeFrame(true);
    },
    newDesign: newDesign
  };
})(window);
