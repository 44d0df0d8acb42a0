// The photo under the design: choosing it, showing it and taking its size into the header.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, changed = D.changed, setOutcome = D.setOutcome, site = D.site,
      state = D.state, view = D.view;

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
    return D.ask('新照片是 ' + photo.width + '×' + photo.height + ' 像素，设计的图像宽高是 ' +
               before.width + '×' + before.height + '。',
               [{ key: 'scale', text: '元素随照片缩放' }, { key: 'keep', text: '元素保持原位' }])
        .then(function (key) {
          if (key === 'scale') {
            var sx = photo.width / before.width, sy = photo.height / before.height;
            elements.forEach(function (element, index) {
              var r = D.rectOf(element);
              var left = Math.round(r.left * sx), top = Math.round(r.top * sy);
              D.setRect(index, { left: left, top: top,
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
      D.layoutStage();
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
    D.ensureHeader();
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

  D.choosePhoto = choosePhoto;
  D.clearPhoto = clearPhoto;
  D.headerSize = headerSize;
  D.nameOf = nameOf;
  D.renderPhotoInfo = renderPhotoInfo;
  D.setPhoto = setPhoto;
  D.sizeFromPhoto = sizeFromPhoto;
})(window, window.VmxDesignerParts);
