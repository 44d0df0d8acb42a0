// Editing on the stage: drawing, moving and resizing elements with the mouse and the keys.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, changed = D.changed, clamp = D.clamp, schema = D.schema,
      setOutcome = D.setOutcome, state = D.state, view = D.view;

  var drag = null;
  var SNAP_PIXELS = 8;

  function toggleAlso(index) {
    if (index === state.selected) {
      var rest = state.also.slice();
      state.selected = rest.length ? rest.shift() : -1;
      state.also = rest;
    } else if (state.also.indexOf(index) >= 0) {
      state.also = state.also.filter(function (i) { return i !== index; });
    } else if (state.selected < 0) {
      state.selected = index;
    } else {
      state.also.push(index);
    }
    D.buildElementPanel();
    D.renderStage();
    D.refreshActionDetail();
  }

  function onPointerDown(event) {
    if (event.button !== 0 && event.button !== 1) return;
    var target = event.target;
    var node = target.closest ? target.closest('.element') : null;
    var handle = target.closest ? target.closest('.handle') : null;
    if (view.space || event.button === 1) {
      drag = { mode: 'pan', x: event.clientX, y: event.clientY, vx: view.x, vy: view.y, moved: false };
    } else if (node) {
      var index = Number(node.getAttribute('data-index'));
      if (event.shiftKey && !handle) {
        toggleAlso(index);
      } else if (D.selection().indexOf(index) < 0 || handle) {
        D.select(index);
      } else if (index !== state.selected) {
        // Dragging one of several selected elements moves them all; it becomes the main one.
        state.also = D.selection().filter(function (i) { return i !== index; });
        state.selected = index;
        D.buildElementPanel();
        D.renderStage();
      }
      D.revealElement();
      if (D.selection().indexOf(index) < 0) {
        event.preventDefault();
        return;
      }
      node.focus();
      var group = handle ? [index] : D.selection();
      drag = {
        mode: handle ? 'resize' : 'move', edges: handle ? handle.getAttribute('data-handle') : '',
        index: index, x: event.clientX, y: event.clientY, group: group,
        rects: group.map(function (i) { return D.rectOf(state.design.elements[i]); }),
        rect: D.rectOf(state.design.elements[index]), moved: false
      };
    } else {
      drag = { mode: 'create', x: event.clientX, y: event.clientY, origin: D.toPhoto(event), moved: false };
    }
    event.preventDefault();
    global.addEventListener('pointermove', onPointerMove);
    global.addEventListener('pointerup', onPointerUp);
  }

  function bandRect(origin, event) {
    var p = D.toPhoto(event);
    var x1 = clamp(Math.round(origin.x), 0, view.size.width);
    var y1 = clamp(Math.round(origin.y), 0, view.size.height);
    var x2 = clamp(Math.round(p.x), 0, view.size.width);
    var y2 = clamp(Math.round(p.y), 0, view.size.height);
    return {
      left: Math.min(x1, x2), top: Math.min(y1, y2),
      width: Math.abs(x2 - x1), height: Math.abs(y2 - y1)
    };
  }

  // Lines an edge or centre snaps to along one axis: the photo's edges and centre, and the edges
  // and centres of the elements not being moved.
  function snapLines(axis, skip) {
    var size = axis === 'x' ? view.size.width : view.size.height;
    var lines = [0, size / 2, size];
    (state.design.elements || []).forEach(function (element, i) {
      if (skip.indexOf(i) >= 0) return;
      var r = D.rectOf(element);
      var a = axis === 'x' ? r.left : r.top, n = axis === 'x' ? r.width : r.height;
      lines.push(a, a + n / 2, a + n);
    });
    return lines;
  }

  // The shift that brings the nearest of `points` onto a line within reach, and that line.
  function snapShift(points, lines) {
    var best = null;
    var reach = SNAP_PIXELS / view.scale;
    points.forEach(function (p) {
      lines.forEach(function (line) {
        var d = line - p;
        if (Math.abs(d) <= reach && (!best || Math.abs(d) < Math.abs(best.shift))) {
          best = { shift: d, line: line };
        }
      });
    });
    return best;
  }

  function showGuide(axis, at) {
    var guide = $('guide-' + axis);
    guide.hidden = at === null;
    if (at !== null) guide.style[axis === 'x' ? 'left' : 'top'] = at * view.scale + 'px';
  }

  function onPointerMove(event) {
    if (!drag) return;
    if (Math.abs(event.clientX - drag.x) + Math.abs(event.clientY - drag.y) > 2) drag.moved = true;
    if (!drag.moved) return;
    if (drag.mode === 'pan') {
      view.fit = false;
      view.x = drag.vx + event.clientX - drag.x;
      view.y = drag.vy + event.clientY - drag.y;
      D.renderStage();
      return;
    }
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
    // Elements stay on the photo unless Ctrl is held; Alt places them without snapping.
    var free = event.ctrlKey, snap = !event.altKey;
    var W = view.size.width, H = view.size.height;
    var guideX = null, guideY = null;
    if (drag.mode === 'move') {
      var box = drag.rects.reduce(function (b, r) {
        return { left: Math.min(b.left, r.left), top: Math.min(b.top, r.top),
                 right: Math.max(b.right, r.left + r.width), bottom: Math.max(b.bottom, r.top + r.height) };
      }, { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity });
      if (snap) {
        var sx = snapShift([box.left + dx, (box.left + box.right) / 2 + dx, box.right + dx],
                           snapLines('x', drag.group));
        var sy = snapShift([box.top + dy, (box.top + box.bottom) / 2 + dy, box.bottom + dy],
                           snapLines('y', drag.group));
        if (sx) { dx = Math.round(dx + sx.shift); guideX = sx.line; }
        if (sy) { dy = Math.round(dy + sy.shift); guideY = sy.line; }
      }
      if (!free) {
        dx = clamp(dx, -box.left, Math.max(-box.left, W - box.right));
        dy = clamp(dy, -box.top, Math.max(-box.top, H - box.bottom));
      }
      drag.group.forEach(function (i, k) {
        var start = drag.rects[k];
        D.setRect(i, { left: start.left + dx, top: start.top + dy, width: start.width, height: start.height });
      });
    } else {
      var start = drag.rect;
      var rect = { left: start.left, top: start.top, width: start.width, height: start.height };
      var right = start.left + start.width;
      var bottom = start.top + start.height;
      var skip = [drag.index];
      function edge(value, axis, low, high) {
        if (snap) {
          var s = snapShift([value], snapLines(axis, skip));
          if (s) {
            value = Math.round(s.line);
            if (axis === 'x') guideX = s.line; else guideY = s.line;
          }
        }
        return free ? value : clamp(value, low, high);
      }
      if (drag.edges.indexOf('e') >= 0) rect.width = Math.max(1, edge(right + dx, 'x', 0, W) - start.left);
      if (drag.edges.indexOf('s') >= 0) rect.height = Math.max(1, edge(bottom + dy, 'y', 0, H) - start.top);
      if (drag.edges.indexOf('w') >= 0) {
        rect.left = Math.min(edge(start.left + dx, 'x', 0, W), right - 1);
        rect.width = right - rect.left;
      }
      if (drag.edges.indexOf('n') >= 0) {
        rect.top = Math.min(edge(start.top + dy, 'y', 0, H), bottom - 1);
        rect.height = bottom - rect.top;
      }
      D.setRect(drag.index, rect);
    }
    showGuide('x', guideX);
    showGuide('y', guideY);
    D.renderStage();
    D.refreshElementFields();
  }

  function onPointerUp(event) {
    // The release point counts: a last move may have been merged into it.
    if (drag && drag.mode !== 'create') onPointerMove(event);
    global.removeEventListener('pointermove', onPointerMove);
    global.removeEventListener('pointerup', onPointerUp);
    var done = drag;
    drag = null;
    if (!done) return;
    $('band').hidden = true;
    showGuide('x', null);
    showGuide('y', null);
    if (done.mode === 'pan') return;
    if (done.mode === 'create') {
      var rect = bandRect(done.origin, event);
      if (done.moved && rect.width >= 1 && rect.height >= 1) {
        commitElement(rect);
      } else if (!done.moved) {
        D.select(-1);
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
    state.also = [];
    D.buildElementPanel();
    changed();
    D.revealElement();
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
    var count = (state.design.elements || []).length;
    if (moves[event.key] && event.altKey) {
      // Alt+arrows go from element to element: the work area is one Tab stop.
      event.preventDefault();
      var d0 = moves[event.key];
      var next = (index + (d0[0] + d0[1] > 0 ? 1 : count - 1)) % count;
      state.also = [];
      D.select(next);
      var target = $('layer').children[next];
      if (target) target.focus();
    } else if (moves[event.key]) {
      event.preventDefault();
      var d = moves[event.key];
      var group = D.selection().indexOf(index) >= 0 ? D.selection() : [index];
      var W = view.size.width, H = view.size.height;
      group.forEach(function (i) {
        var rect = D.rectOf(state.design.elements[i]);
        if (event.ctrlKey) {
          rect.width = Math.max(1, rect.width + d[0] * step);
          rect.height = Math.max(1, rect.height + d[1] * step);
        } else {
          // Keys keep an element on the photo as a drag does; one already off it may come back.
          var left = rect.left + d[0] * step, top = rect.top + d[1] * step;
          if (d[0]) rect.left = clamp(left, Math.min(rect.left, 0), Math.max(rect.left, W - rect.width));
          if (d[1]) rect.top = clamp(top, Math.min(rect.top, 0), Math.max(rect.top, H - rect.height));
        }
        D.setRect(i, rect);
      });
      changed();
    } else if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      removeElements(D.selection().indexOf(index) >= 0 ? D.selection() : [index]);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      D.showTab('elements');
      var first = $('element-fields').querySelector('input');
      if (first) first.focus();
    } else if (event.key === 'Escape') {
      state.also = [];
      D.select(-1);
      node.blur();
    }
  }

  function removeElements(indices) {
    var first = Math.min.apply(null, indices);
    indices.slice().sort(function (a, b) { return b - a; }).forEach(function (i) {
      state.design.elements.splice(i, 1);
    });
    var count = state.design.elements.length;
    state.also = [];
    state.selected = count ? Math.min(first, count - 1) : -1;
    D.buildElementPanel();
    changed();
    var node = $('layer').children[state.selected];
    if (node) node.focus();
  }

  function removeElement(index) { removeElements([index]); }

  D.commitElement = commitElement;
  D.onPointerDown = onPointerDown;
  D.onStageKey = onStageKey;
  D.removeElement = removeElement;
})(window, window.VmxDesignerParts);
