// The preview: the frame as the host draws it from the definition and the cached photo, and its player.
(function (global, D) {
  'use strict';
  var $ = D.$, Forms = D.Forms, clamp = D.clamp, fillText = D.fillText, site = D.site,
      state = D.state, view = D.view;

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
      noKey: '这张照片没有可预览的副本（照片不超过 {mb} MB，且须在 Trelvan 中选择）：请用“选择照片…”重新选择',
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
      noKey: 'This photo has no copy to preview from (photos up to {mb} MB, chosen in Trelvan): ' +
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
    settled: [],     // resolvers waiting for the preview to be up to date
    // What the host draws: { minFit, maxFit, maxFrame, maxPhotoBytes }, asked once at the start;
    // null without the host.
    limits: null
  };

  function previewTexts() { return PREVIEW_TEXTS[Forms.language()] || PREVIEW_TEXTS.zh; }

  function previewAvailable() {
    return !!(site && typeof site.renderPreview === 'function') && !!preview.limits;
  }

  // Asks the host once what previews it draws; resolves when known (or known to be unknown).
  function loadPreviewLimits() {
    if (!site || typeof site.previewLimits !== 'function') return Promise.resolve(null);
    return site.previewLimits().then(function (limits) {
      preview.limits = limits && limits.maxFit > 0 ? limits : null;
      // A preview asked for before the limits came said it could not be drawn: ask again.
      preview.failed = null;
      preview.error = null;
      return preview.limits;
    }, function () { return null; });
  }

  // What the preview must be drawn from now; null when there is nothing to draw.
  function previewWanted() {
    if (!state.photo) return null;
    var size = view.size || D.stageSize();
    var ratio = global.devicePixelRatio || 1;
    var fit = Math.round(Math.max(size.width, size.height) * view.scale * ratio);
    if (preview.limits) fit = clamp(fit, preview.limits.minFit, preview.limits.maxFit);
    return { text: preview.text, key: state.photo.key || '', fit: fit };
  }

  function sameSource(a, b) {
    return !!a && !!b && a.text === b.text && a.key === b.key && a.fit === b.fit;
  }

  // A drawing at least as sharp as the work area shows (zooming out keeps the one there).
  function sourceServes(source, wanted) {
    return !!source && !!wanted && source.text === wanted.text && source.key === wanted.key &&
        (source.fit >= wanted.fit || source.fit >= Math.max(D.stageSize().width, D.stageSize().height));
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
      preview.error = previewAvailable()
          ? fillText(t.noKey, { mb: Math.floor(preview.limits.maxPhotoBytes / (1 << 20)) }) : t.noHost;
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

  D.loadPreviewLimits = loadPreviewLimits;
  D.preview = preview;
  D.previewState = previewState;
  D.schedulePreview = schedulePreview;
  D.setPreviewMode = setPreviewMode;
  D.settlePreview = settlePreview;
  D.stepTo = stepTo;
  D.stopPlaying = stopPlaying;
  D.togglePlay = togglePlay;
  D.wirePreview = wirePreview;
})(window, window.VmxDesignerParts);
