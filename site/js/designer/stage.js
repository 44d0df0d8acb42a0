// The work area: the stage's size, zoom and pan, and the elements' outlines drawn over the photo.
(function (global, D) {
  'use strict';
  var $ = D.$, EMPTY_STAGE = D.EMPTY_STAGE, Model = D.Model, clamp = D.clamp, create = D.create,
      schema = D.schema, state = D.state, view = D.view;

  var HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

  // ---- The work area ----------------------------------------------------------------------------

  // Elements are placed in the header's image size, which the photo is stretched to when the two
  // differ (a warning says so); without a usable header size, the photo's own.
  function stageSize() {
    var header = D.headerSize();
    if (header) return header;
    if (state.photo && state.photo.width > 0 && state.photo.height > 0) {
      return { width: state.photo.width, height: state.photo.height };
    }
    return EMPTY_STAGE;
  }

  // The work area's size as last observed: reading it on every change would lay the page out
  // in the middle of each keystroke.
  function viewportSize() {
    if (!view.width) {
      view.width = $('viewport').clientWidth;
      view.height = $('viewport').clientHeight;
    }
    return { width: view.width, height: view.height };
  }

  function layoutStage() {
    var viewport = viewportSize();
    var size = stageSize();
    var pad = 16;
    if (view.fit) {
      var scale = Math.min((viewport.width - 2 * pad) / size.width,
                           (viewport.height - 2 * pad) / size.height);
      if (!(scale > 0) || !isFinite(scale)) scale = 1;
      view.scale = scale;
      view.x = Math.max(0, (viewport.width - size.width * scale) / 2);
      view.y = Math.max(0, (viewport.height - size.height * scale) / 2);
    }
    view.size = size;
    var stage = $('stage');
    stage.style.width = size.width * view.scale + 'px';
    stage.style.height = size.height * view.scale + 'px';
    stage.style.left = view.x + 'px';
    stage.style.top = view.y + 'px';
    stage.classList.toggle('empty', !state.photo);
    $('zoom-level').textContent = Math.round(view.scale * 1000) / 10 + '%';
  }

  // Zooms to `scale`, keeping the photo point under (cx, cy) of the work area where it is.
  function zoomTo(scale, cx, cy) {
    var viewport = viewportSize();
    if (cx === undefined) { cx = viewport.width / 2; cy = viewport.height / 2; }
    scale = clamp(scale, 0.01, 32);
    var px = (cx - view.x) / view.scale, py = (cy - view.y) / view.scale;
    view.fit = false;
    view.scale = scale;
    view.x = cx - px * scale;
    view.y = cy - py * scale;
    renderStage();
  }

  function zoomFit() {
    view.fit = true;
    renderStage();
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
    D.renderPhotoInfo();
    var layer = $('layer');
    var elements = state.design.elements || [];
    var chosen = selection();
    var stop = state.selected >= 0 && state.selected < elements.length ? state.selected : 0;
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
      node.classList.toggle('selected', chosen.indexOf(index) >= 0);
      node.tabIndex = index === stop ? 0 : -1;
      node.classList.toggle('invalid', rect.width === 0 || rect.height === 0);
      node.setAttribute('aria-pressed', index === state.selected ? 'true' : 'false');
      node.setAttribute('aria-label', '元素 ' + (index + 1) + '：左 ' + rect.left + '，上 ' + rect.top +
          '，宽 ' + rect.width + '，高 ' + rect.height + '，' + element.actions.length + ' 个动作');
      node.firstChild.textContent = String(index + 1);
    });
    D.schedulePreview(false);
  }

  function toPhoto(event) {
    var box = $('stage').getBoundingClientRect();
    return { x: (event.clientX - box.left) / view.scale, y: (event.clientY - box.top) / view.scale };
  }  // on screen

  function selection() {
    var all = state.selected >= 0 ? [state.selected] : [];
    state.also.forEach(function (i) { if (all.indexOf(i) < 0) all.push(i); });
    return all.sort(function (a, b) { return a - b; });
  }

  // A picked element shows its numbers, unless the user is at the actions, where the picked
  // element is the one "加入元素" adds to.
  function revealElement() {
    if (state.tab !== 'actions') D.showTab('elements');
  }

  function select(index) {
    if (index === state.selected && !state.also.length) return;
    state.also = [];
    state.selected = index;
    D.buildElementPanel();
    renderStage();
    D.refreshActionDetail();
  }

  // ---- Zoom, pan and the splitters -------------------------------------------------------------

  function onWheel(event) {
    if (!event.ctrlKey) return;
    event.preventDefault();
    var box = $('viewport').getBoundingClientRect();
    zoomTo(view.scale * (event.deltaY < 0 ? 1.25 : 0.8), event.clientX - box.left, event.clientY - box.top);
  }

  D.layoutStage = layoutStage;
  D.onWheel = onWheel;
  D.rectOf = rectOf;
  D.renderStage = renderStage;
  D.revealElement = revealElement;
  D.select = select;
  D.selection = selection;
  D.setRect = setRect;
  D.stageSize = stageSize;
  D.toPhoto = toPhoto;
  D.zoomFit = zoomFit;
  D.zoomTo = zoomTo;
})(window, window.VmxDesignerParts);
