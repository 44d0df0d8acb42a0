// Each kind of field's own control: the choice's list, the kernel's box and counter, the text's
// byte counter, the integer's arrow keys and the colour's swatch. The common field is forms.js's.
(function (global, Forms) {
  'use strict';
  var Model = global.VmxModel;
  var kinds = Forms.kinds;

  function colourNumbers(text, param) {
    var numbers = String(text === undefined || text === null || text === '' ? param.default || '' : text)
        .split(',').map(function (part) { return Model.readInt(part); });
    while (numbers.length < 4) numbers.push(0);
    return numbers.slice(0, 4);
  }

  function hex2(n) { return ('0' + (Math.max(0, Math.min(255, n)) | 0).toString(16)).slice(-2); }

  // A choice is a list of its names; a value written by hand (a number, another spelling) stays
  // selectable as it is.
  function fillChoices(ctx) {
    var input = ctx.input, value = ctx.current();
    input.textContent = '';
    var empty = ctx.make(ctx.doc, 'option', null, ctx.required ? ctx.texts().choose : ctx.texts().none);
    empty.value = '';
    input.appendChild(empty);
    var found = value === '';
    (ctx.param.choices || []).forEach(function (choice) {
      var option = ctx.make(ctx.doc, 'option', null, choice.name + '（' + choice.value + '）');
      option.value = choice.name;
      if (choice.name === value) found = true;
      input.appendChild(option);
    });
    if (!found) {
      var own = ctx.make(ctx.doc, 'option', null, value);
      own.value = value;
      input.appendChild(own);
    }
    input.value = value;
  }

  kinds.choice = {
    event: 'change',
    control: function (ctx) { return ctx.make(ctx.doc, 'select'); },
    show: function (ctx, value) {
      if (ctx.input.value !== value || ctx.doc.activeElement !== ctx.input) fillChoices(ctx);
    }
  };

  kinds.kernel = {
    control: function (ctx) {
      var input = ctx.make(ctx.doc, 'textarea');
      input.rows = 2;
      input.spellcheck = false;
      return input;
    },
    // How many values the kernel's side asks for, and how many the text gives.
    measure: function (ctx, value) {
      if (!ctx.options.kernelCells) return;
      var cells = ctx.options.kernelCells();
      ctx.counter.textContent = ctx.texts().needs.replace('{cells}', cells)
          .replace('{count}', Model.kernelCount(value));
      if (Model.kernelCount(value) < cells) ctx.root.classList.add('over');
    }
  };

  // A header text holds so many bytes: typing stops there instead of cutting a character, and a
  // longer paste is cut with a word about it.
  kinds.text = {
    measure: function (ctx, value) {
      var param = ctx.param;
      if (param.maxBytes === undefined) return;
      var used = Model.utf8Length(Model.compilerText(value));
      ctx.counter.textContent = ' · ' + used + '/' + param.maxBytes + ctx.texts().bytes;
      if (used > param.maxBytes) ctx.root.classList.add('over');
    },
    take: function (ctx, event) {
      var param = ctx.param, value = ctx.input.value;
      if (param.maxBytes !== undefined && !event.isComposing &&
          Model.utf8Length(value) > param.maxBytes && Model.utf8Length(ctx.current()) <= param.maxBytes) {
        ctx.cutNote = ctx.texts().cut.replace('{used}', Model.utf8Length(value)).replace('{max}', param.maxBytes);
        value = Model.cutToBytes(value, param.maxBytes);
        ctx.input.value = value;
      }
      return value;
    }
  };

  function plain(inputMode) {
    return function (ctx) {
      var input = ctx.make(ctx.doc, 'input');
      input.type = 'text';
      input.spellcheck = false;
      input.autocomplete = 'off';
      input.inputMode = inputMode;
      var placeholder = Forms.defaultText(ctx.param);
      if (placeholder) input.placeholder = placeholder;
      return input;
    };
  }

  kinds.float = { control: plain('decimal') };

  // Up and down step an integer (Shift: by 10) within its range.
  kinds.int = {
    control: plain('numeric'),
    wire: function (ctx) {
      var param = ctx.param, input = ctx.input;
      if (ctx.options.readOnly) return;
      input.addEventListener('keydown', function (event) {
        if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
        event.preventDefault();
        var base = input.value === '' ? Number(param.default || 0) : Model.readInt(input.value);
        var next = base + (event.key === 'ArrowUp' ? 1 : -1) * (event.shiftKey ? 10 : 1);
        if (param.min !== undefined) next = Math.max(param.min, Math.min(param.max, next));
        input.value = String(next);
        ctx.store(input.value);
      });
    }
  };

  // A colour has a swatch showing it and the desktop's picker, which sets its red, green and
  // blue numbers wherever the order puts them.
  kinds.colour = {
    wire: function (ctx) {
      var param = ctx.param, options = ctx.options;
      if (options.readOnly) return;
      var picker = ctx.make(ctx.doc, 'input', 'swatch');
      picker.type = 'color';
      picker.id = options.id + '-picker';
      picker.title = '选择颜色';
      picker.setAttribute('aria-label', (options.label || param.name) + ' 颜色选择');
      ctx.root.insertBefore(picker, ctx.hint);
      picker.addEventListener('input', function () {
        var channels = Forms.colourChannels(param);
        var numbers = colourNumbers(ctx.current(), param);
        var rgb = { r: parseInt(picker.value.slice(1, 3), 16), g: parseInt(picker.value.slice(3, 5), 16),
                    b: parseInt(picker.value.slice(5, 7), 16) };
        channels.forEach(function (names, n) {
          names.split('/').forEach(function (c) { if (rgb[c] !== undefined) numbers[n] = rgb[c]; });
        });
        ctx.input.value = numbers.join(',');
        ctx.store(ctx.input.value);
      });
      function refreshSwatch() {
        var channels = Forms.colourChannels(param);
        var numbers = colourNumbers(ctx.current(), param);
        var rgb = { r: 0, g: 0, b: 0 };
        channels.forEach(function (names, n) {
          names.split('/').forEach(function (c) { if (rgb[c] !== undefined) rgb[c] = numbers[n]; });
        });
        var value = '#' + hex2(rgb.r) + hex2(rgb.g) + hex2(rgb.b);
        if (picker.value !== value) picker.value = value;
      }
      var refresh = ctx.refresh;
      ctx.refresh = function (force) {
        refresh(force);
        refreshSwatch();
      };
    }
  };
})(window, window.VmxForms);
