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
    photo: null,          // { address, path, name, key, src, width, height }; no address: shown
                          // only; key: the host's cached copy, which previews are drawn from
    selected: -1,         // element index
    selectedAction: -1,   // action index
    textError: null,      // { line, column, message } of the text as typed
    textDirty: false,     // the text area holds an edit not yet written back in canonical form
    tab: 'header',
    batch: false,
    focusKey: null,       // control to focus once a list has been rebuilt
    photoToken: 0,
    also: [],             // further selected elements (Shift+click), besides `selected`
    savedText: null,      // the definition as last opened, saved or started; null: never saved
    history: [],          // undo steps, oldest first: { text, design, selected, key, at }
    future: []            // redo steps, next first
  };
  // `fit`: the photo fills the work area; otherwise `scale` screen pixels per photo pixel with the
  // stage's top left corner at `x`, `y` in the work area.
  var view = { scale: 1, size: EMPTY_STAGE, fit: true, x: 0, y: 0, space: false };
  var HISTORY_LIMIT = 200;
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
    var text = Model.serialize(state.design, schema);
    if (from !== 'history') record(text);
    // A message said about the design before this change may no longer be true.
    setOutcome('', null);
    persist(text);
    if (from !== 'text') writeText(text);
    renderDirty(text);
    preview.text = text;
    renderStage();
    refreshHeader();
    refreshElementPanel();
    renderActionList();
    refreshActionDetail();
    renderProblems();
  }

  function persist(text) {
    try {
      var photo = state.photo && state.photo.address
          ? { address: state.photo.address, path: state.photo.path, name: state.photo.name,
              key: state.photo.key } : null;
      global.localStorage.setItem(STORE_KEY, JSON.stringify({
        text: text === undefined ? Model.serialize(state.design, schema) : text, photo: photo,
        batchName: $('batch-name').value, savedText: state.savedText
      }));
    } catch (e) {
      // Storage may be off or full; the design then lasts as long as the page.
    }
  }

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
    buildElementPanel();
    panels.formFor = null;
    changed('history');
    panels.header.forEach(function (f) { f.refresh(true); });
    var again = focused ? $(focused) : null;
    if (again && doc.activeElement !== again) again.focus();
    renderHistoryButtons();
  }

  function flushText() {
    if (state.textDirty && textTimer) {
      clearTimeout(textTimer);
      textTimer = 0;
      applyText($('definition').value);
    }
  }

  function undo() {
    flushText();
    if (state.history.length < 2) return false;
    state.future.unshift(state.history.pop());
    restoreStep(state.history[state.history.length - 1]);
    return true;
  }

  function redo() {
    flushText();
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

  function loadImage(src, name) {
    return new Promise(function (resolve, reject) {
      var probe = new Image();
      probe.onload = function () { resolve({ width: probe.naturalWidth, height: probe.naturalHeight }); };
      probe.onerror = function () { reject(new Error('照片无法载入：' + name + ' 不是可以显示的图片')); };
      probe.src = src;
    });
  }

  function headerSize() {
    var header = state.design.header || {};
    var w = header.image_width !== undefined ? Model.readInt(header.image_width) : 0;
    var h = header.image_height !== undefined ? Model.readInt(header.image_height) : 0;
    return w > 0 && h > 0 ? { width: w, height: h } : null;
  }

  // A new photo of another size than the design: the header takes the photo's size, and the
  // elements move and grow with it when the user says so.
  function adoptPhotoSize(photo) {
    var before = headerSize();
    var elements = state.design.elements || [];
    if (!before || !elements.length ||
        (before.width === photo.width && before.height === photo.height)) {
      sizeFromPhoto(true);
      changed();
      return Promise.resolve('same');
    }
    return ask('新照片是 ' + photo.width + '×' + photo.height + ' 像素，设计的图像宽高是 ' +
               before.width + '×' + before.height + '。',
               [{ key: 'scale', text: '元素随照片缩放' }, { key: 'keep', text: '元素保持原位' }])
        .then(function (key) {
          if (key === 'scale') {
            var sx = photo.width / before.width, sy = photo.height / before.height;
            elements.forEach(function (element, index) {
              var r = rectOf(element);
              var left = Math.round(r.left * sx), top = Math.round(r.top * sy);
              setRect(index, { left: left, top: top,
                               width: Math.max(1, Math.round((r.left + r.width) * sx) - left),
                               height: Math.max(1, Math.round((r.top + r.height) * sy) - top) });
            });
          }
          sizeFromPhoto(true);
          changed();
          return key || 'keep';
        });
  }

  // Shows a photo; `takeSize` copies its pixel size into the header. Resolves with the size.
  function setPhoto(info, takeSize) {
    var photo = {
      address: info.address || (info.path ? Model.fileAddress(info.path) : ''),
      path: info.path || '',
      name: info.name || nameOf(info.address || info.path),
      src: info.src || info.address || (info.path ? Model.fileAddress(info.path) : ''),
      key: typeof (info.key || info.photo) === 'string' ? info.key || info.photo : ''
    };
    if (info.previewOnly) photo.address = '';
    var token = ++state.photoToken;
    $('photo-loading').hidden = false;
    return loadImage(photo.src, photo.name).then(function (size) {
      if (token !== state.photoToken) return size;
      $('photo-loading').hidden = true;
      photo.width = size.width;
      photo.height = size.height;
      state.photo = photo;
      var img = $('photo');
      img.src = photo.src;
      img.hidden = false;
      if (!$('batch-name').value) $('batch-name').value = photo.name.replace(/\.[^.]*$/, '');
      view.fit = true;
      layoutStage();
      if (takeSize) return adoptPhotoSize(photo).then(function () { return size; });
      changed();
      return size;
    }, function (error) {
      if (token === state.photoToken) {
        $('photo-loading').hidden = true;
        setOutcome(error.message, 'error');
      }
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
        // A file that is no picture has been reported where the outcome shows.
        return chosen ? setPhoto(chosen, true).catch(function () { return null; }) : null;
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

  // Elements are placed in the header's image size, which the photo is stretched to when the two
  // differ (a warning says so); without a usable header size, the photo's own.
  function stageSize() {
    var header = headerSize();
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
    renderPhotoInfo();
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
    schedulePreview(false);
  }

  // ---- The preview ------------------------------------------------------------------------------

  // The frame as vmxmk would make it, drawn by the host from the definition and the photo it keeps
  // in its private cache (the photo's key, never a path). Redrawn a moment after the last change,
  // at the size the work area shows it, the newest request only; the stage shows it under the
  // outlines, alone, or not at all.
  var PREVIEW_TEXTS = {
    zh: {
      modes: { outline: '轮廓', preview: '预览', both: '两者' },
      modeTitles: { outline: '只显示照片和元素轮廓', preview: '只显示制作效果的预览',
                    both: '预览之上显示半透明的元素轮廓' },
      group: '工作区显示', busy: '正在生成预览…', noHost: '预览需要 Trelvan',
      noKey: '这张照片没有可预览的副本（照片不超过 64 MB，且须在 Trelvan 中选择）：请用“选择照片…”重新选择',
      photo: '预览失败：照片已不在缓存中，请重新选择照片',
      compile: '预览失败：定义无法制作（结果码 {code}）', render: '预览失败：{message}',
      failed: '预览失败：{message}', frame: '帧 {n}/{count}', prev: '上一帧', next: '下一帧',
      play: '播放', pause: '暂停'
    },
    en: {
      modes: { outline: 'Outlines', preview: 'Preview', both: 'Both' },
      modeTitles: { outline: 'The photo and the elements\' outlines only',
                    preview: 'The preview of the frame only',
                    both: 'The preview under half-transparent outlines' },
      group: 'Work area shows', busy: 'Rendering the preview…', noHost: 'The preview needs Trelvan',
      noKey: 'This photo has no copy to preview from (photos up to 64 MB, chosen in Trelvan): ' +
             'choose it again with 选择照片…',
      photo: 'No preview: the photo is no longer in the cache; choose it again',
      compile: 'No preview: the definition makes no frame (result code {code})',
      render: 'No preview: {message}', failed: 'No preview: {message}',
      frame: 'Frame {n}/{count}', prev: 'Previous frame', next: 'Next frame',
      play: 'Play', pause: 'Pause'
    }
  };
  // ms after the last change: long enough that typing a number asks once, short enough that the
  // picture follows a change within a fifth of a second (drawing an 800 x 600 photo takes ~50 ms).
  var PREVIEW_DELAY = 60;
  var MODE_KEY = 'trelvan.designer.stage';
  var preview = {
    mode: 'both',
    text: '',        // the definition as last changed
    timer: 0,
    asked: 0,        // the number of the latest request
    busy: false,
    source: null,    // { text, key, fit } the frames below were drawn from
    failed: null,    // { text, key, fit } of the last request that failed
    frames: [],      // by frame number: { image, delay }
    frame: 0,
    count: 1,
    shown: false,    // an image is on the stage
    error: null,
    playing: false,
    playTimer: 0,
    settled: []      // resolvers waiting for the preview to be up to date
  };

  function previewTexts() { return PREVIEW_TEXTS[Forms.language()] || PREVIEW_TEXTS.zh; }

  function fillText(text, args) {
    return text.replace(/\{(\w+)\}/g, function (all, name) {
      return args && args[name] !== undefined ? String(args[name]) : all;
    });
  }

  function previewAvailable() { return !!(site && typeof site.renderPreview === 'function'); }

  // What the preview must be drawn from now; null when there is nothing to draw.
  function previewWanted() {
    if (!state.photo) return null;
    var size = view.size || stageSize();
    var ratio = global.devicePixelRatio || 1;
    var fit = Math.round(Math.max(size.width, size.height) * view.scale * ratio);
    fit = clamp(fit, 16, 4096);
    return { text: preview.text, key: state.photo.key || '', fit: fit };
  }

  function sameSource(a, b) {
    return !!a && !!b && a.text === b.text && a.key === b.key && a.fit === b.fit;
  }

  // A drawing at least as sharp as the work area shows (zooming out keeps the one there).
  function sourceServes(source, wanted) {
    return !!source && !!wanted && source.text === wanted.text && source.key === wanted.key &&
        (source.fit >= wanted.fit || source.fit >= Math.max(stageSize().width, stageSize().height));
  }

  function setPreviewMode(mode) {
    if (!PREVIEW_TEXTS.zh.modes[mode]) return;
    preview.mode = mode;
    try { global.localStorage.setItem(MODE_KEY, mode); } catch (e) { /* only for this page */ }
    renderPreviewChrome();
    schedulePreview(true);
  }

  function renderPreviewChrome() {
    var stage = $('stage');
    ['outline', 'preview', 'both'].forEach(function (mode) {
      stage.classList.toggle('mode-' + mode, preview.mode === mode);
      $('mode-' + mode).setAttribute('aria-checked', preview.mode === mode ? 'true' : 'false');
    });
    stage.classList.toggle('has-preview', preview.shown);
    var img = $('preview');
    img.hidden = !preview.shown;
    var t = previewTexts();
    var status = $('preview-status');
    var message = preview.mode === 'outline' ? '' : preview.error || (preview.busy ? t.busy : '');
    status.textContent = message;
    status.hidden = !message;
    status.classList.toggle('error', !!preview.error && preview.mode !== 'outline');
    var player = $('player');
    player.hidden = preview.mode === 'outline' || preview.count < 2 || !preview.shown;
    $('frame-label').textContent = fillText(t.frame, { n: preview.frame + 1, count: preview.count });
    $('frame-play').textContent = preview.playing ? '❚❚' : '▶';
    $('frame-play').title = preview.playing ? t.pause : t.play;
    $('frame-play').setAttribute('aria-label', $('frame-play').title);
  }

  function previewMessage(answer) {
    var t = previewTexts();
    if (answer.error === 'photo') return t.photo;
    if (answer.error === 'compile') return fillText(t.compile, { code: answer.code });
    return fillText(t.render, { message: answer.message || '' });
  }

  // After a change: redraws once changes have paused. `now`: without waiting (a switch of mode).
  function schedulePreview(now) {
    if (preview.timer) clearTimeout(preview.timer);
    preview.timer = 0;
    if (preview.mode === 'outline') {
      stopPlaying();
      settlePreview();
      return;
    }
    var wanted = previewWanted();
    if (!wanted) {
      preview.shown = false;
      preview.error = null;
      preview.source = null;
      preview.frames = [];
      renderPreviewChrome();
      settlePreview();
      return;
    }
    // Drawn already, or failed already: the same request would fare no better.
    if ((sourceServes(preview.source, wanted) && preview.frames[preview.frame] && !preview.error) ||
        (preview.error && sameSource(preview.failed, wanted))) {
      settlePreview();
      return;
    }
    preview.timer = setTimeout(function () {
      preview.timer = 0;
      requestPreview(preview.frame);
    }, now ? 0 : PREVIEW_DELAY);
  }

  function requestPreview(frame) {
    var wanted = previewWanted();
    var t = previewTexts();
    if (!wanted) return;
    preview.failed = null;
    if (!previewAvailable() || !wanted.key) {
      preview.failed = wanted;
      preview.error = previewAvailable() ? t.noKey : t.noHost;
      preview.busy = false;
      preview.shown = false;
      renderPreviewChrome();
      settlePreview();
      return;
    }
    if (!sameSource(preview.source, wanted)) {
      preview.source = null;
      preview.frames = [];
    }
    var id = ++preview.asked;
    preview.busy = true;
    renderPreviewChrome();
    site.renderPreview(wanted.text, wanted.key, String(wanted.fit), String(frame)).then(function (answer) {
      if (id !== preview.asked) return;  // a newer request is on its way
      preview.busy = false;
      if (!answer || answer.superseded) {
        renderPreviewChrome();
        return;
      }
      if (answer.error) {
        preview.failed = wanted;
        preview.error = previewMessage(answer);
        preview.shown = false;
        stopPlaying();
      } else {
        preview.error = null;
        preview.source = wanted;
        preview.count = Math.max(1, answer.frames | 0);
        preview.frames[answer.frame] = { image: answer.image, delay: answer.delay };
        showFrame(answer.frame);
      }
      renderPreviewChrome();
      settlePreview();
    }, function (error) {
      if (id !== preview.asked) return;
      // Refused on the way (another call still running, a definition past the bridge's cap):
      // the next change or zoom asks again.
      preview.busy = false;
      preview.error = fillText(t.failed, { message: error.message });
      preview.shown = false;
      stopPlaying();
      renderPreviewChrome();
      settlePreview();
    });
  }

  function showFrame(n) {
    var drawn = preview.frames[n];
    preview.frame = n;
    if (!drawn) return false;
    var img = $('preview');
    if (img.getAttribute('src') !== drawn.image) img.src = drawn.image;
    preview.shown = true;
    return true;
  }

  // Steps to frame `n` (wrapping), drawing it when it has not been drawn for this design yet.
  function stepTo(n) {
    if (preview.count < 2) return;
    n = ((n % preview.count) + preview.count) % preview.count;
    if (sourceServes(preview.source, previewWanted()) && showFrame(n)) {
      renderPreviewChrome();
      return;
    }
    preview.frame = n;
    renderPreviewChrome();
    requestPreview(n);
  }

  // Playing shows each frame for its delay, drawing those not drawn yet as it reaches them.
  function playNext() {
    preview.playTimer = 0;
    if (!preview.playing) return;
    var drawn = preview.frames[preview.frame];
    if (!drawn || preview.busy) {
      preview.playTimer = setTimeout(playNext, 30);
      return;
    }
    preview.playTimer = setTimeout(function () {
      preview.playTimer = 0;
      if (!preview.playing) return;
      stepTo(preview.frame + 1);
      playNext();
    }, Math.max(20, drawn.delay || 100));
  }

  function togglePlay() {
    if (preview.playing) {
      stopPlaying();
    } else if (preview.count > 1) {
      preview.playing = true;
      playNext();
    }
    renderPreviewChrome();
  }

  function stopPlaying() {
    preview.playing = false;
    if (preview.playTimer) clearTimeout(preview.playTimer);
    preview.playTimer = 0;
  }

  function previewIdle() {
    return !preview.timer && !preview.busy;
  }

  function settlePreview() {
    if (!previewIdle()) return;
    var waiting = preview.settled;
    preview.settled = [];
    waiting.forEach(function (resolve) { resolve(previewState()); });
  }

  function previewState() {
    return { mode: preview.mode, busy: preview.busy, shown: preview.shown, error: preview.error,
             frame: preview.frame, frames: preview.count, playing: preview.playing,
             fit: preview.source ? preview.source.fit : 0 };
  }

  function wirePreview() {
    var t = previewTexts();
    try {
      var kept = global.localStorage.getItem(MODE_KEY);
      if (t.modes[kept]) preview.mode = kept;
    } catch (e) { /* the default */ }
    $('stage-modes').setAttribute('aria-label', t.group);
    ['outline', 'preview', 'both'].forEach(function (mode) {
      var b = $('mode-' + mode);
      b.textContent = t.modes[mode];
      b.title = t.modeTitles[mode];
      b.addEventListener('click', function () { setPreviewMode(mode); });
    });
    $('frame-prev').title = t.prev;
    $('frame-prev').setAttribute('aria-label', t.prev);
    $('frame-next').title = t.next;
    $('frame-next').setAttribute('aria-label', t.next);
    $('frame-prev').addEventListener('click', function () { stopPlaying(); stepTo(preview.frame - 1); });
    $('frame-next').addEventListener('click', function () { stopPlaying(); stepTo(preview.frame + 1); });
    $('frame-play').addEventListener('click', togglePlay);
    renderPreviewChrome();
  }

  function toPhoto(event) {
    var box = $('stage').getBoundingClientRect();
    return { x: (event.clientX - box.left) / view.scale, y: (event.clientY - box.top) / view.scale };
  }

  var drag = null;
  var SNAP_PIXELS = 8;  // on screen

  function selection() {
    var all = state.selected >= 0 ? [state.selected] : [];
    state.also.forEach(function (i) { if (all.indexOf(i) < 0) all.push(i); });
    return all.sort(function (a, b) { return a - b; });
  }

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
    buildElementPanel();
    renderStage();
    refreshActionDetail();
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
      } else if (selection().indexOf(index) < 0 || handle) {
        select(index);
      } else if (index !== state.selected) {
        // Dragging one of several selected elements moves them all; it becomes the main one.
        state.also = selection().filter(function (i) { return i !== index; });
        state.selected = index;
        buildElementPanel();
        renderStage();
      }
      revealElement();
      if (selection().indexOf(index) < 0) {
        event.preventDefault();
        return;
      }
      node.focus();
      var group = handle ? [index] : selection();
      drag = {
        mode: handle ? 'resize' : 'move', edges: handle ? handle.getAttribute('data-handle') : '',
        index: index, x: event.clientX, y: event.clientY, group: group,
        rects: group.map(function (i) { return rectOf(state.design.elements[i]); }),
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

  // Lines an edge or centre snaps to along one axis: the photo's edges and centre, and the edges
  // and centres of the elements not being moved.
  function snapLines(axis, skip) {
    var size = axis === 'x' ? view.size.width : view.size.height;
    var lines = [0, size / 2, size];
    (state.design.elements || []).forEach(function (element, i) {
      if (skip.indexOf(i) >= 0) return;
      var r = rectOf(element);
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
      renderStage();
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
        setRect(i, { left: start.left + dx, top: start.top + dy, width: start.width, height: start.height });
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
      setRect(drag.index, rect);
    }
    showGuide('x', guideX);
    showGuide('y', guideY);
    renderStage();
    refreshElementFields();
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
    state.also = [];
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
    var count = (state.design.elements || []).length;
    if (moves[event.key] && event.altKey) {
      // Alt+arrows go from element to element: the work area is one Tab stop.
      event.preventDefault();
      var d0 = moves[event.key];
      var next = (index + (d0[0] + d0[1] > 0 ? 1 : count - 1)) % count;
      state.also = [];
      select(next);
      var target = $('layer').children[next];
      if (target) target.focus();
    } else if (moves[event.key]) {
      event.preventDefault();
      var d = moves[event.key];
      var group = selection().indexOf(index) >= 0 ? selection() : [index];
      var W = view.size.width, H = view.size.height;
      group.forEach(function (i) {
        var rect = rectOf(state.design.elements[i]);
        if (event.ctrlKey) {
          rect.width = Math.max(1, rect.width + d[0] * step);
          rect.height = Math.max(1, rect.height + d[1] * step);
        } else {
          // Keys keep an element on the photo as a drag does; one already off it may come back.
          var left = rect.left + d[0] * step, top = rect.top + d[1] * step;
          if (d[0]) rect.left = clamp(left, Math.min(rect.left, 0), Math.max(rect.left, W - rect.width));
          if (d[1]) rect.top = clamp(top, Math.min(rect.top, 0), Math.max(rect.top, H - rect.height));
        }
        setRect(i, rect);
      });
      changed();
    } else if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      removeElements(selection().indexOf(index) >= 0 ? selection() : [index]);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      showTab('elements');
      var first = $('element-fields').querySelector('input');
      if (first) first.focus();
    } else if (event.key === 'Escape') {
      state.also = [];
      select(-1);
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
    buildElementPanel();
    changed();
    var node = $('layer').children[state.selected];
    if (node) node.focus();
  }

  function removeElement(index) { removeElements([index]); }

  // A picked element shows its numbers, unless the user is at the actions, where the picked
  // element is the one "加入元素" adds to.
  function revealElement() {
    if (state.tab !== 'actions') showTab('elements');
  }

  function select(index) {
    if (index === state.selected && !state.also.length) return;
    state.also = [];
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
    showTab('actions');
    return action.id;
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
    var key = JSON.stringify([state.selectedAction, actions.map(function (action) {
      return [action.id, action.name, Model.actionProblems(action, schema).length, usedBy[action.id]];
    })]);
    if (list.getAttribute('data-key') === key && !state.focusKey) return;
    list.setAttribute('data-key', key);
    var active = doc.activeElement && list.contains(doc.activeElement)
        ? doc.activeElement.getAttribute('data-focus-key') : null;
    list.textContent = '';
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
        panels.form = Forms.actionForm(doc, known, action, function () { changed(); }, 'action-' + action.id,
                                       fontListFor);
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

  // ---- Problems and the make --------------------------------------------------------------------

  function problems() {
    var list = Model.check(state.design, schema, { photo: state.photo });
    var more = [];
    var header = headerSize();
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

  // ---- Zoom, pan and the splitters -------------------------------------------------------------

  function onWheel(event) {
    if (!event.ctrlKey) return;
    event.preventDefault();
    var box = $('viewport').getBoundingClientRect();
    zoomTo(view.scale * (event.deltaY < 0 ? 1.25 : 0.8), event.clientX - box.left, event.clientY - box.top);
  }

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
      renderStage();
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
    var chosen = selection();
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
      var r = rectOf(copy);
      setRect(index, { left: clamp(r.left + offset, 0, Math.max(0, size.width - r.width)),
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
    buildElementPanel();
    panels.formFor = null;
    changed();
    if (added.length) {
      var node = $('layer').children[added[0]];
      if (node) node.focus();
    } else if (lastAction >= 0) {
      showTab('actions');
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
    var chosen = selection();
    if (!chosen.length) return false;
    insertClip(elementsClip(chosen), 10);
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

  // ---- Files ------------------------------------------------------------------------------------

  function loadOpened(opened) {
    var result = Model.parse(opened.text, schema);
    if (!result.ok) {
      // The refused file is not shown: the pane keeps the design, which has not changed.
      var why = /^[\s\uFEFF]*</.test(opened.text) ? '第 ' + result.line + ' 行第 ' + result.column +
          ' 列不是有效的 XML' : '它不是 XML 文件';
      setOutcome('无法打开“' + opened.name + '”：' + why + '。设计未改变', 'error');
      return Promise.resolve(result);
    }
    state.design = result.design;
    state.selected = -1;
    state.also = [];
    state.selectedAction = -1;
    buildElementPanel();
    panels.formFor = null;
    resetHistory();
    state.savedText = Model.serialize(state.design, schema);
    changed();
    setOutcome('已打开 ' + opened.name, 'ok');
    if (opened.kind === 'vmf' && opened.photoAddress) {
      // The frame's own size stays as the file has it; the photo only comes back with it, named
      // after the frame it came out of.
      var photoName = opened.name.replace(/\.vmf$/i, '') +
          (/\.[A-Za-z0-9]+$/.exec(nameOf(opened.photoAddress)) || ['.jpg'])[0];
      // The photo's arrival is a change that clears the message: it is said again.
      return setPhoto({ address: opened.photoAddress, name: photoName, key: opened.photo }, false)
          .then(function () {
            setOutcome('已打开 ' + opened.name, 'ok');
            return result;
          }, function () { return result; });
    }
    return Promise.resolve(result);
  }

  // The 打开… button and Ctrl+O: asks first when the design has unsaved changes.
  function openAsked() {
    return mayDiscard('打开其他文件').then(function (go) { return go ? openDesign() : null; });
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

  // The design's name, else the photo's, else "frame"; without an extension.
  function suggestedBase() {
    var name = Model.condense((state.design.header || {}).name || '');
    if (!name && state.photo) name = state.photo.name.replace(/\.[^.]*$/, '');
    return (name || 'frame').replace(/[\\/:*?"<>|]/g, '_');
  }

  function suggestedName() { return suggestedBase() + '.xml'; }

  function saveDesign() {
    var text = Model.serialize(state.design, schema);
    if (site && typeof site.saveDesign === 'function') {
      return site.saveDesign(text, suggestedName()).then(function (saved) {
        if (saved) {
          markSaved(text);
          setOutcome('已保存：' + saved.path, 'ok');
        }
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
    markSaved(text);
    return Promise.resolve(null);
  }

  function newDesign() {
    state.design = Model.newDesign(schema);
    state.savedText = null;
    state.also = [];
    state.selected = -1;
    state.selectedAction = -1;
    clearPhoto();
    $('batch-name').value = '';
    buildElementPanel();
    panels.formFor = null;
    resetHistory();
    changed();
    setOutcome('已开始新设计', null);
  }

  // ---- Start ------------------------------------------------------------------------------------

  function askNew() {
    $('confirm-new-text').textContent = (isDirty() ? '当前设计有未保存的改动。' : '') +
        '开始新设计会清除当前的设计和照片。';
    $('confirm-new').hidden = false;
    $('confirm-new-no').focus();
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
    if (key === 'z' && !event.shiftKey) run = undo;
    else if ((key === 'z' && event.shiftKey) || key === 'y') run = redo;
    else if (key === 's') run = saveDesign;
    else if (key === 'o') run = openAsked;
    else if (key === 'n') run = askNew;
    else if (!isTyping(event.target) && !$('definition').contains(event.target)) {
      if (key === 'c') run = copySelection;
      else if (key === 'v') run = paste;
      else if (key === 'd') run = duplicateSelection;
    }
    if (!run) return;
    event.preventDefault();
    event.stopPropagation();
    run();
  }

  function wire() {
    $('cmd-new').addEventListener('click', askNew);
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
    $('cmd-open').addEventListener('click', function () { openAsked(); });
    $('cmd-undo').addEventListener('click', undo);
    $('cmd-redo').addEventListener('click', redo);
    doc.addEventListener('keydown', onShortcut);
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
      var index = node ? Number(node.getAttribute('data-index')) : -1;
      if (node && selection().indexOf(index) < 0) select(index);
    });
    $('viewport').addEventListener('wheel', onWheel, { passive: false });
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
    $('zoom-fit').addEventListener('click', zoomFit);
    $('zoom-100').addEventListener('click', function () { zoomTo(1); });
    wireSplitter('split-side', '--side-width');
    wireSplitter('split-text', '--text-width');
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(function () {
        view.width = 0;
        renderStage();
      }).observe($('viewport'));
    } else {
      global.addEventListener('resize', function () {
        view.width = 0;
        renderStage();
      });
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
      var best = bestMatch($('action-search').value);
      if (event.key === 'Enter' && best) {
        event.preventDefault();
        addAction(best);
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
    wirePreview();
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
    resetHistory();
    changed();
    var batch = site && typeof site.batchMode === 'function'
        ? site.batchMode().catch(function () { return false; }) : Promise.resolve(false);
    return Promise.all([restored, batch, loadFonts()]).then(function (results) {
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
      return mayDiscard('打开“' + opened.name + '”').then(function (go) {
        return go ? loadOpened(opened) : null;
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
    newDesign: newDesign,
    undo: undo,
    redo: redo,
    isDirty: function () { return isDirty(); },
    view: function () { return { scale: view.scale, fit: view.fit, x: view.x, y: view.y }; },
    selection: selection,
    stageMode: function () { return preview.mode; },
    setStageMode: setPreviewMode,
    // Resolves with the preview's state once no drawing waits or runs.
    previewSettled: function () {
      return new Promise(function (resolve) {
        preview.settled.push(resolve);
        settlePreview();
      });
    },
    previewState: previewState,
    stepFrame: function (by) { stopPlaying(); stepTo(preview.frame + by); },
    togglePlay: togglePlay
  };
})(window);
