// Input fields built from rows of the format's catalogue: one control per parameter kind, the
// default as placeholder, the range and the byte limit beside it, and what the host's checker says
// of the value. Each kind's own control is in form_fields.js. Nothing here knows an action by name.
(function (global) {
  'use strict';
  var Model = global.VmxModel;

  // The forms speak the desktop's language: English when the host says it is not Chinese, Chinese
  // otherwise and by default. The host hands the language to the web engine, which gives it to
  // the page as navigator.language.
  function language() {
    var tag = String((global.navigator && global.navigator.language) || '');
    return tag && !/^zh\b/i.test(tag) ? 'en' : 'zh';
  }

  var TEXTS = {
    zh: {
      kinds: { int: '整数', float: '小数', colour: '颜色', text: '文字', kernel: '卷积核',
               choice: '选项', intlist: '整数列表' },
      range: '范围 ', dflt: '默认 ', attribute: '写作属性', required: '必填', choose: '（请选择）',
      none: '（默认）', bytes: ' 字节', needs: ' · 需要 {cells} 个数，现有 {count} 个',
      invalid: '无效的值', noParams: '此动作没有参数。', writeGroup: '写入 ',
      cut: '粘贴的 {used} 字节只保留了前 {max} 字节'
    },
    en: {
      kinds: { int: 'integer', float: 'number', colour: 'colour', text: 'text',
               kernel: 'kernel', choice: 'choice', intlist: 'integer list' },
      range: 'range ', dflt: 'default ', attribute: 'written as an attribute', required: 'required',
      choose: '(choose)', none: '(default)', bytes: ' bytes',
      needs: ' · needs {cells} numbers, has {count}', invalid: 'not a valid value',
      noParams: 'This action has no parameters.', writeGroup: 'Write ',
      cut: 'the {used} bytes pasted were cut to the first {max}'
    }
  };

  function texts() { return TEXTS[language()]; }

  // A catalogue row's words in the page's language: { label, description }.
  function words(row) {
    var all = row && row.words;
    if (!all) return { label: row ? row.name || row.child || '' : '', description: '' };
    return all[language()] || all.zh;
  }
  function label(row) { return words(row).label; }

  // The stored bytes of a colour, read little-endian, are 0xAARRGGBB: byte i is channel
  // BYTE_CHANNELS[i], and takes the text's number colourOrder[i]. Each number's channel(s), in
  // the text's order; "-" for a number that is not stored. Without an order, r,g,b,a.
  var BYTE_CHANNELS = ['b', 'g', 'r', 'a'];
  function colourChannels(param) {
    var order = param.colourOrder;
    if (!order || order.length !== 4) return ['r', 'g', 'b', 'a'];
    return [0, 1, 2, 3].map(function (n) {
      var names = [];
      order.forEach(function (number, byte) { if (number === n) names.push(BYTE_CHANNELS[byte]); });
      return names.length ? names.join('/') : '-';
    });
  }

  function make(doc, tag, className, text) {
    var node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function defaultText(param) {
    if (param.default === undefined || param.default === null) return '';
    if (param.kind === 'choice') {
      var choices = param.choices || [];
      for (var i = 0; i < choices.length; ++i) {
        if (choices[i].value === param.default) return choices[i].name;
      }
      return '';
    }
    return String(param.default);
  }

  function hintText(param) {
    var t = texts();
    var parts = [(t.kinds[param.kind] || param.kind) +
        (param.kind === 'colour' ? ' ' + colourChannels(param).join(',') : '')];
    // A full 32-bit range says nothing the kind does not; narrower ones are worth knowing.
    var range = Model.rangeText(param);
    if (range && param.kind === 'int' && param.storage !== 'i32') {
      parts.push(t.range + range);
    }
    var dflt = defaultText(param);
    if (param.kind === 'choice' && dflt) parts.push(t.dflt + dflt);
    if (param.where === 'attribute') parts.push(t.attribute);
    return parts.join(' · ');
  }

  // What each kind of field adds to the common one (form_fields.js fills it in): `control(ctx)`
  // makes the input, `show(ctx, value, force)` puts the value into it, `measure(ctx, value)` fills
  // the counter beside the hint, `take(ctx, event)` reads what was typed, `wire(ctx)` adds its own
  // controls and keys, `event` names the input's event ("input" unless given).
  var kinds = {};

  function plainInput(ctx) {
    var input = make(ctx.doc, 'input');
    input.type = 'text';
    input.spellcheck = false;
    input.autocomplete = 'off';
    var placeholder = defaultText(ctx.param);
    if (placeholder) input.placeholder = placeholder;
    return input;
  }

  // One field. `options`: id, label, title, get() (the text or undefined), set(text or undefined),
  // onChange(), kernelCells() for a kernel, readOnly, list (the id of a <datalist> of suggestions;
  // any other text may still be typed), remark() (what the host's checker says of the value, or
  // nothing).
  function field(doc, param, options) {
    var kind = kinds[param.kind] || {};
    // A header row's "required" is the one value accepted, not a demand to fill the field in.
    var required = param.required === true;
    var root = make(doc, 'div', 'field field-' + param.kind);
    root.setAttribute('data-path', param.path || param.child || param.name);
    // The label in words, the description as its tooltip, the identifier the definition uses in
    // small type beside it.
    var said = words(param);
    var identifier = param.path || param.child || param.name;
    var label = make(doc, 'label', null, options.label || said.label || identifier);
    label.htmlFor = options.id;
    label.title = said.description || options.title || '';
    label.appendChild(doc.createTextNode(' '));
    label.appendChild(make(doc, 'small', 'identifier', identifier));
    if (required) {
      var star = make(doc, 'span', 'required', ' *');
      star.title = texts().required;
      label.appendChild(star);
    }
    root.appendChild(label);

    var ctx = { doc: doc, param: param, options: options, required: required, root: root,
                make: make, texts: texts, current: current, store: store, cutNote: '' };
    var input = ctx.input = kind.control ? kind.control(ctx) : plainInput(ctx);
    input.id = options.id;
    if (options.list) input.setAttribute('list', options.list);
    if (said.description) input.title = said.description;
    if (required) input.setAttribute('aria-required', 'true');
    if (options.readOnly) input.readOnly = true;
    root.appendChild(input);

    var hint = ctx.hint = make(doc, 'span', 'hint', hintText(param));
    hint.id = options.id + '-hint';
    var counter = ctx.counter = make(doc, 'span', 'counter');
    var note = make(doc, 'span', 'note');
    note.id = options.id + '-note';
    hint.appendChild(counter);
    root.appendChild(hint);
    root.appendChild(note);
    input.setAttribute('aria-describedby', hint.id + ' ' + note.id);

    function current() {
      var value = options.get();
      return value === undefined || value === null ? '' : String(value);
    }

    // `force`: also the field being typed in, when the value changed under it (an undo).
    function refresh(force) {
      var value = current();
      if (kind.show) {
        kind.show(ctx, value, force);
      } else if ((force === true || doc.activeElement !== input) && input.value !== value) {
        input.value = value;
      }
      counter.textContent = '';
      root.classList.remove('over');
      if (kind.measure) kind.measure(ctx, value);
      var remark = (options.remark && options.remark()) || ctx.cutNote;
      note.textContent = remark || '';
      input.setAttribute('aria-invalid', remark ? 'true' : 'false');
    }
    ctx.refresh = refresh;

    function store(value) {
      options.set(value === '' ? undefined : value);
      ctx.refresh();
      if (options.onChange) options.onChange();
    }

    input.addEventListener(kind.event || 'input', function (event) {
      ctx.cutNote = '';
      store(kind.take ? kind.take(ctx, event) : input.value);
    });
    if (kind.wire) kind.wire(ctx);
    ctx.refresh();
    return { root: root, input: input, refresh: function (force) { ctx.refresh(force); } };
  }

  // The form of one action: its parameters in catalogue order, those below a child element (a
  // brush) in a group that is written only when it holds a value or is switched on.
  // `listFor(param)`, when given, names a <datalist> of suggestions for a parameter, or null;
  // `remarkFor(param)`, when given, says what the host's checker finds in its value.
  function actionForm(doc, schemaAction, action, onChange, idPrefix, listFor, remarkFor) {
    var root = make(doc, 'div', 'action-form');
    var fields = [];
    var groups = {};
    if (!schemaAction.params.length) {
      root.appendChild(make(doc, 'p', 'muted', texts().noParams));
      return { root: root, refresh: function () {} };
    }

    function refreshAll() {
      fields.forEach(function (f) { f.refresh(); });
      Object.keys(groups).forEach(function (name) { groups[name].refresh(); });
    }
    function changed() {
      refreshAll();
      onChange();
    }

    function groupBox(name) {
      if (groups[name]) return groups[name].body;
      var box = make(doc, 'fieldset', 'group');
      var legend = make(doc, 'legend');
      var toggle = make(doc, 'input');
      toggle.type = 'checkbox';
      toggle.id = idPrefix + '-group-' + name.replace(/\W/g, '_');
      var label = make(doc, 'label', null, texts().writeGroup + name);
      label.htmlFor = toggle.id;
      legend.appendChild(toggle);
      legend.appendChild(label);
      box.appendChild(legend);
      var members = schemaAction.params.filter(function (p) {
        return p.path.indexOf(name + '/') === 0;
      });
      function present() {
        return !!action.groups[name] || members.some(function (p) {
          return Object.prototype.hasOwnProperty.call(action.params, p.path);
        });
      }
      toggle.addEventListener('change', function () {
        if (toggle.checked) {
          action.groups[name] = true;
        } else {
          delete action.groups[name];
          members.forEach(function (p) { delete action.params[p.path]; });
        }
        changed();
      });
      groups[name] = {
        body: box,
        refresh: function () {
          toggle.checked = present();
          box.classList.toggle('absent', !toggle.checked);
        }
      };
      root.appendChild(box);
      return box;
    }

    schemaAction.params.forEach(function (param) {
      var slash = param.path.lastIndexOf('/');
      var parent = slash < 0 ? root : groupBox(param.path.slice(0, slash));
      var f = field(doc, param, {
        id: idPrefix + '-' + param.path.replace(/\W/g, '_'),

        get: function () { return action.params[param.path]; },
        set: function (value) {
          if (value === undefined) delete action.params[param.path];
          else action.params[param.path] = value;
        },
        onChange: changed,
        list: listFor ? listFor(param) : null,
        remark: remarkFor ? function () { return remarkFor(param); } : null,
        kernelCells: param.kind === 'kernel' ? function () {
          var size = Model.kernelSizeParam(schemaAction, param);
          if (!size) return 0;
          var text = action.params[size.path];
          var k = text === undefined ? Number(size.default || 0) : Model.readInt(text);
          return k * k;
        } : null
      });
      fields.push(f);
      parent.appendChild(f.root);
    });
    refreshAll();
    return { root: root, refresh: refreshAll };
  }

  global.VmxForms = {
    field: field, actionForm: actionForm, hintText: hintText, language: language, words: words,
    label: label, colourChannels: colourChannels, defaultText: defaultText, kinds: kinds
  };
})(window);
