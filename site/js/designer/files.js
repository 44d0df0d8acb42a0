// Files: opening a definition or a frame file, saving the definition, starting a new design.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, changed = D.changed, create = D.create, doc = D.doc,
      panels = D.panels, schema = D.schema, setOutcome = D.setOutcome, site = D.site,
      state = D.state;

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
    D.buildElementPanel();
    panels.formFor = null;
    D.resetHistory();
    state.savedText = Model.serialize(state.design, schema);
    changed();
    setOutcome('已打开 ' + opened.name, 'ok');
    if (opened.kind === 'vmf' && opened.photoAddress) {
      // The frame's own size stays as the file has it; the photo only comes back with it, named
      // after the frame it came out of.
      var photoName = opened.name.replace(/\.vmf$/i, '') +
          (/\.[A-Za-z0-9]+$/.exec(D.nameOf(opened.photoAddress)) || ['.jpg'])[0];
      // The photo's arrival is a change that clears the message: it is said again.
      return D.setPhoto({ address: opened.photoAddress, name: photoName, key: opened.photo }, false)
          .then(function () {
            setOutcome('已打开 ' + opened.name, 'ok');
            return result;
          }, function () { return result; });
    }
    return Promise.resolve(result);
  }

  // The 打开… button and Ctrl+O: asks first when the design has unsaved changes.
  function openAsked() {
    return D.mayDiscard('打开其他文件').then(function (go) { return go ? openDesign() : null; });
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
          D.markSaved(text);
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
    D.markSaved(text);
    return Promise.resolve(null);
  }

  function newDesign() {
    state.design = Model.newDesign(schema);
    state.savedText = null;
    state.also = [];
    state.selected = -1;
    state.selectedAction = -1;
    D.clearPhoto();
    $('batch-name').value = '';
    D.buildElementPanel();
    panels.formFor = null;
    D.resetHistory();
    changed();
    setOutcome('已开始新设计', null);
  }

  // ---- Start ------------------------------------------------------------------------------------

  function askNew() {
    $('confirm-new-text').textContent = (D.isDirty() ? '当前设计有未保存的改动。' : '') +
        '开始新设计会清除当前的设计和照片。';
    $('confirm-new').hidden = false;
    $('confirm-new-no').focus();
  }

  D.askNew = askNew;
  D.loadOpened = loadOpened;
  D.newDesign = newDesign;
  D.openAsked = openAsked;
  D.openDesign = openDesign;
  D.saveDesign = saveDesign;
})(window, window.VmxDesignerParts);
