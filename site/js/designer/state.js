// The designer's shared state (the design, the selection, the view) and what follows every change.
//
// The frame designer page: the work area over the photo, the side panels, the definition text and
// the make. It holds one design (model.js) and redraws from it after every change. The host's
// second object, window.trelvanSite, chooses photos, opens and saves files, checks and previews
// the design and reports the last compile; without it the page still designs, shows a photo and
// says what needs the host. Each part is one file of js/designer/, loaded by the page in order,
// this one first and start.js last; the parts reach each other only through one object,
// window.VmxDesignerParts (D in each file): this file makes it, every file adds what the others
// use, and each names at its top what it takes from here.
(function (global, D) {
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
    if (from !== 'history') D.record(text);
    // A message said about the design before this change may no longer be true.
    setOutcome('', null);
    persist(text);
    if (from !== 'text') D.writeText(text);
    D.renderDirty(text);
    D.preview.text = text;
    D.renderStage();
    D.refreshHeader();
    D.refreshElementPanel();
    D.renderActionList();
    D.refreshActionDetail();
    D.scheduleCheck(text);
    D.renderProblems();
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

  function setOutcome(text, kind) {
    var box = $('outcome');
    box.textContent = text;
    box.className = 'outcome' + (kind ? ' ' + kind : '');
  }

  function fillText(text, args) {
    return text.replace(/\{(\w+)\}/g, function (all, name) {
      return args && args[name] !== undefined ? String(args[name]) : all;
    });
  }

  function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }

  function button(text, label, key) {
    var b = create('button', null, text);
    b.type = 'button';
    if (label) b.setAttribute('aria-label', label);
    if (key) b.setAttribute('data-focus-key', key);
    return b;
  }

  D.$ = $;
  D.EMPTY_STAGE = EMPTY_STAGE;
  D.FAMILIES = FAMILIES;
  D.Forms = Forms;
  D.Model = Model;
  D.STORE_KEY = STORE_KEY;
  D.button = button;
  D.changed = changed;
  D.clamp = clamp;
  D.create = create;
  D.doc = doc;
  D.fillText = fillText;
  D.panels = panels;
  D.persist = persist;
  D.schema = schema;
  D.selectedAction = selectedAction;
  D.selectedElement = selectedElement;
  D.setOutcome = setOutcome;
  D.site = site;
  D.state = state;
  D.view = view;
})(window, window.VmxDesignerParts = {});
