// The designer's start: the controls wired to the parts, the restored design, and what tests and the host may drive.
(function (global, D) {
  'use strict';
  var $ = D.$, Forms = D.Forms, Model = D.Model, STORE_KEY = D.STORE_KEY, changed = D.changed,
      clamp = D.clamp, create = D.create, doc = D.doc, persist = D.persist, schema = D.schema,
      selectedAction = D.selectedAction, selectedElement = D.selectedElement,
      setOutcome = D.setOutcome, site = D.site, state = D.state, view = D.view;

  // A pane's width follows the splitter left of it; the work area keeps at least 160 pixels.
  function wireSplitter(id, property) {
    var splitter = $(id);
    var layout = $('layout');
    var pane = splitter.nextElementSibling;
    function setWidth(width) {
      var others = 0;
      Array.prototype.forEach.call(layout.children, function (child) {
        if (child !== pane && child.tagName === 'SECTION' && !child.classList.contains('stage-pane')) {
          others += child.getBoundingClientRect().width;
        }
      });
      var most = layout.clientWidth - others - 160 - 12;
      layout.style.setProperty(property, clamp(Math.round(width), 180, Math.max(180, most)) + 'px');
      D.renderStage();
    }
    splitter.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      var startX = event.clientX;
      var startWidth = pane.getBoundingClientRect().width;
      function move(e) { setWidth(startWidth - (e.clientX - startX)); }
      function up() {
        global.removeEventListener('pointermove', move);
        global.removeEventListener('pointerup', up);
      }
      global.addEventListener('pointermove', move);
      global.addEventListener('pointerup', up);
    });
    splitter.addEventListener('keydown', function (event) {
      var step = event.shiftKey ? 50 : 10;
      if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
      event.preventDefault();
      setWidth(pane.getBoundingClientRect().width + (event.key === 'ArrowLeft' ? step : -step));
    });
  }

  function isTyping(target) {
    return target && (/^(TEXTAREA|SELECT)$/.test(target.tagName) ||
        (target.tagName === 'INPUT' && !/^(checkbox|radio|button)$/.test(target.type)));
  }

  // The editor's keys, wherever the focus is: undo, redo, save, open, new; and, outside text
  // fields, copy, paste and duplicate.
  function onShortcut(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    var key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    var run = null;
    if (key === 'z' && !event.shiftKey) run = D.undo;
    else if ((key === 'z' && event.shiftKey) || key === 'y') run = D.redo;
    else if (key === 's') run = D.saveDesign;
    else if (key === 'o') run = D.openAsked;
    else if (key === 'n') run = D.askNew;
    else if (!isTyping(event.target) && !$('definition').contains(event.target)) {
      if (key === 'c') run = D.copySelection;
      else if (key === 'v') run = D.paste;
      else if (key === 'd') run = D.duplicateSelection;
    }
    if (!run) return;
    event.preventDefault();
    event.stopPropagation();
    run();
  }

  function wire() {
    $('cmd-new').addEventListener('click', D.askNew);
    $('confirm-new-yes').addEventListener('click', function () {
      $('confirm-new').hidden = true;
      D.newDesign();
      $('cmd-new').focus();
    });
    $('confirm-new-no').addEventListener('click', function () {
      $('confirm-new').hidden = true;
      $('cmd-new').focus();
    });
    $('confirm-new').addEventListener('keydown', function (event) {
      if (event.key === 'Escape') $('confirm-new-no').click();
    });
    $('cmd-open').addEventListener('click', function () { D.openAsked(); });
    $('cmd-undo').addEventListener('click', D.undo);
    $('cmd-redo').addEventListener('click', D.redo);
    doc.addEventListener('keydown', onShortcut);
    $('cmd-save').addEventListener('click', function () { D.saveDesign(); });
    $('cmd-photo').addEventListener('click', function () { D.choosePhoto(); });
    $('cmd-make').addEventListener('click', function () { D.makeFrame(false); });
    $('cmd-make-bat').addEventListener('click', function () { D.makeFrame(true); });
    $('batch-name').addEventListener('input', persist);

    $('photo-file').addEventListener('change', function () {
      var file = this.files && this.files[0];
      if (!file) return;
      D.setPhoto({ src: URL.createObjectURL(file), name: file.name, previewOnly: true }, true)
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
      reader.onload = function () { D.loadOpened({ kind: 'xml', name: file.name, text: reader.result }); };
      reader.readAsText(file, 'utf-8');
    });

    D.TABS.forEach(function (tab) {
      $('tab-' + tab).addEventListener('click', function () { D.showTab(tab); });
    });
    doc.querySelector('[role=tablist]').addEventListener('keydown', D.onTabKey);

    $('header-add').addEventListener('click', function () {
      D.ensureHeader();
      changed();
      $('header-image_width').focus();
    });
    $('size-from-photo').addEventListener('click', function () { D.sizeFromPhoto(false); });

    $('viewport').addEventListener('pointerdown', D.onPointerDown);
    $('layer').addEventListener('keydown', D.onStageKey);
    $('layer').addEventListener('focusin', function (event) {
      var node = event.target.closest ? event.target.closest('.element') : null;
      var index = node ? Number(node.getAttribute('data-index')) : -1;
      if (node && D.selection().indexOf(index) < 0) D.select(index);
    });
    $('viewport').addEventListener('wheel', D.onWheel, { passive: false });
    global.addEventListener('keydown', function (event) {
      if (event.key === ' ' && !isTyping(event.target) && !/^(BUTTON|A)$/.test(event.target.tagName) &&
          ($('viewport').matches(':hover') || $('viewport').contains(event.target))) {
        event.preventDefault();
        view.space = true;
        $('viewport').classList.add('panning');
      }
    });
    global.addEventListener('keyup', function (event) {
      if (event.key === ' ') {
        view.space = false;
        $('viewport').classList.remove('panning');
      }
    });
    $('zoom-fit').addEventListener('click', D.zoomFit);
    $('zoom-100').addEventListener('click', function () { D.zoomTo(1); });
    wireSplitter('split-side', '--side-width');
    wireSplitter('split-text', '--text-width');
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(function () {
        view.width = 0;
        D.renderStage();
      }).observe($('viewport'));
    } else {
      global.addEventListener('resize', function () {
        view.width = 0;
        D.renderStage();
      });
    }

    $('element-pick').addEventListener('change', function () { D.select(Number(this.value)); });
    $('element-add').addEventListener('click', function () {
      var size = D.stageSize();
      D.commitElement({ left: Math.round(size.width / 4), top: Math.round(size.height / 4),
                      width: Math.max(1, Math.round(size.width / 2)),
                      height: Math.max(1, Math.round(size.height / 2)) });
    });
    $('element-remove').addEventListener('click', function () {
      if (selectedElement()) D.removeElement(state.selected);
    });
    $('element-actions').addEventListener('click', D.onElementActionClick);
    $('element-action-add').addEventListener('click', function () {
      var id = Number($('element-action-pick').value);
      if (id) D.attach(state.selected, id);
    });
    D.wireDragList();

    $('action-search').addEventListener('input', D.renderCatalogue);
    $('action-search').addEventListener('keydown', function (event) {
      var first = $('catalogue').querySelector('.catalogue-item');
      var best = D.bestMatch($('action-search').value);
      if (event.key === 'Enter' && best) {
        event.preventDefault();
        D.addAction(best);
      } else if (event.key === 'ArrowDown' && first) {
        event.preventDefault();
        first.focus();
      }
    });
    $('catalogue').addEventListener('click', function (event) {
      var b = event.target.closest ? event.target.closest('.catalogue-item') : null;
      if (b) D.addAction(b.getAttribute('data-name'));
    });
    $('action-list').addEventListener('click', D.onActionListClick);
    $('action-attach').addEventListener('click', function () {
      var action = selectedAction();
      if (action && selectedElement()) D.attach(state.selected, action.id);
    });

    $('problems').addEventListener('click', function (event) {
      var b = event.target.closest ? event.target.closest('button[data-problem]') : null;
      if (b) D.goTo($('problems').problems[Number(b.getAttribute('data-problem'))].target);
    });
    D.wireText();
    D.wirePreview();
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
    state.savedText = saved && typeof saved.savedText === 'string' ? saved.savedText : null;
    if (saved && saved.batchName) $('batch-name').value = saved.batchName;
    if (saved && saved.photo && saved.photo.address) {
      return D.setPhoto(saved.photo, false).catch(function () {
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
    D.buildHeader();
    D.renderCatalogue();
    D.showTab('header');
    D.buildElementPanel();
    D.resetHistory();
    changed();
    var batch = site && typeof site.batchMode === 'function'
        ? site.batchMode().catch(function () { return false; }) : Promise.resolve(false);
    return Promise.all([restored, batch, D.loadFonts(), D.loadPreviewLimits()]).then(function (results) {
      D.schedulePreview(true);
      state.batch = !!results[1];
      $('batch-box').hidden = !state.batch;
      return openPending();
    }).then(function () { return true; });
  }

  // The file the host was started with (a file manager's "open with"): taken as the 打开… button
  // takes a chosen file, asking first when the restored design has unsaved changes.
  function openPending() {
    if (!site || typeof site.pendingDesign !== 'function') return Promise.resolve(null);
    return site.pendingDesign().then(function (opened) {
      if (!opened) return null;
      return D.mayDiscard('打开“' + opened.name + '”').then(function (go) {
        return go ? D.loadOpened(opened) : null;
      });
    }, function (error) {
      setOutcome('打开失败：' + error.message, 'error');
      return null;
    });
  }

  var ready = start();

  // What a test, or the host, can drive: the same steps the page's controls take.
  global.VmxDesigner = {
    ready: ready,
    design: function () { return Model.clone(state.design); },
    definitionText: function () { return Model.serialize(state.design, schema); },
    shownText: function () { return $('definition').value; },
    problems: function () { return D.problems(); },
    outcome: function () { return $('outcome').textContent; },
    photo: function () { return state.photo ? JSON.parse(JSON.stringify(state.photo)) : null; },
    setPhoto: function (info) { return D.setPhoto(info, true); },
    choosePhoto: D.choosePhoto,
    drawElement: function (left, top, width, height) {
      return D.commitElement({ left: left, top: top, width: width, height: height });
    },
    selectElement: function (index) { D.select(index); D.showTab('elements'); },
    setElementValue: function (index, name, value) {
      var element = (state.design.elements || [])[index];
      if (!element) return false;
      if (value === undefined || value === null || value === '') delete element.attrs[name];
      else element.attrs[name] = String(value);
      changed();
      return true;
    },
    removeElement: function (index) { D.removeElement(index); },
    addAction: D.addAction,
    selectAction: function (id) {
      var actions = state.design.actions || [];
      for (var i = 0; i < actions.length; ++i) if (actions[i].id === id) D.selectAction(i);
      D.showTab('actions');
    },
    setParam: D.setParam,
    attachAction: D.attach,
    moveElementAction: function (index, from, to) {
      D.select(index);
      return D.moveElementAction(from, to);
    },
    setHeader: function (child, value) {
      D.ensureHeader();
      if (value === undefined || value === null || value === '') delete state.design.header[child];
      else state.design.header[child] = String(value);
      changed();
    },
    showTab: D.showTab,
    editText: D.editText,
    openDesign: D.openDesign,
    saveDesign: D.saveDesign,
    make: function () { return D.makeFrame(false); },
    makeBat: function (name) {
      if (name !== undefined) $('batch-name').value = name;
      return D.makeFrame(true);
    },
    newDesign: D.newDesign,
    undo: D.undo,
    redo: D.redo,
    isDirty: function () { return D.isDirty(); },
    view: function () { return { scale: view.scale, fit: view.fit, x: view.x, y: view.y }; },
    selection: D.selection,
    stageMode: function () { return D.preview.mode; },
    setStageMode: D.setPreviewMode,
    // Resolves with the preview's state once no drawing waits or runs.
    // Resolves with the host checker's findings once they are about the design as it is.
    checkSettled: function () { return D.checkSettled(); },
    previewSettled: function () {
      return new Promise(function (resolve) {
        D.preview.settled.push(resolve);
        D.settlePreview();
      });
    },
    previewState: D.previewState,
    stepFrame: function (by) { D.stopPlaying(); D.stepTo(D.preview.frame + by); },
    togglePlay: D.togglePlay
  };
})(window, window.VmxDesignerParts);
