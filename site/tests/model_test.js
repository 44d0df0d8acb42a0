// The designer's model and forms in the real web engine: tables of cases, one line per failure,
// and the verdict in the page title for the runner.
(function () {
  'use strict';
  var M = window.VmxModel;
  var F = window.VmxForms;
  var S = window.VMX_SCHEMA;
  var passed = 0;
  var failed = 0;

  function canon(value) {
    if (Array.isArray(value)) return '[' + value.map(canon).join(',') + ']';
    if (value && typeof value === 'object') {
      return '{' + Object.keys(value).sort().map(function (k) {
        return JSON.stringify(k) + ':' + canon(value[k]);
      }).join(',') + '}';
    }
    return JSON.stringify(value);
  }
  function ok(name, condition, detail) {
    if (condition) {
      ++passed;
    } else {
      ++failed;
      console.log('FAIL ' + name + (detail ? ': ' + detail : ''));
    }
  }
  function same(name, actual, expected) {
    ok(name, canon(actual) === canon(expected), 'got ' + canon(actual) + ', expected ' + canon(expected));
  }
  function group(name, body) {
    try {
      body();
    } catch (e) {
      ++failed;
      console.log('FAIL ' + name + ' threw ' + e + '\n' + e.stack);
    }
  }
  function parsed(text) {
    var result = M.parse(text, S);
    if (!result.ok) throw new Error('does not parse: ' + result.message + ' at line ' + result.line);
    return result.design;
  }
  function errorsOf(problems) { return problems.filter(function (p) { return p.level === 'error'; }); }
  function codes(problems) {
    return errorsOf(problems).map(function (p) { return p.code; }).filter(Boolean);
  }

  var SAMPLE = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<!-- A small frame. -->',
    '<frame>',
    '  <header>',
    '    <version>1</version>',
    '    <image_width>64</image_width>',
    '    <image_height>48</image_height>',
    '    <frame_count>1</frame_count>',
    '    <name>Sample frame</name>',
    '    <author>Example Studio</author>',
    '    <email>frames@example.com</email>',
    '  </header>',
    '  <elements>',
    '    <element left="4" top="4" width="56" height="40" photo_index="0" actions="1,2,3"/>',
    '    <element left="0" top="0" width="64" height="48" frame_index="0" actions="4"/>',
    '  </elements>',
    '  <actions>',
    '    <action name="gaussian_blur" id="1"><radius>2.5</radius></action>',
    '    <action name="rgb" id="2"><red>20</red><green>5</green><blue>-10</blue></action>',
    '    <action name="auto_contrast" id="3"/>',
    '    <action name="round" id="4"><radius>8</radius></action>',
    '  </actions>',
    '</frame>'
  ].join('\n');

  // ---- Definition text and design, both ways --------------------------------------------------

  group('round trip', function () {
    var cases = [
      { name: 'sample', text: SAMPLE },
      {
        name: 'brushes, attribute colour, present-but-empty values, escaping',
        text: '<frame><header><version>1</version><name>A &amp; B &lt;中文&gt; "😀"</name></header>' +
          '<elements><element left="-3" width="10" height="5" photo_index="" actions="3, 7"/></elements>' +
          '<actions>' +
          '<action name="text" id="3"><context>Hi\n  there</context><font_name>Sans</font_name>' +
          '<front_brush/><extra>dropped</extra></action>' +
          '<action name="text" id="7"><context>x</context><font_name>y</font_name>' +
          '<front_brush><color1>255,10,20,30</color1></front_brush></action>' +
          '<action name="pcl_blinds" id="8" color="10,20,30,40"><blind_x>300</blind_x></action>' +
          '<action name="ROTATE" id="9"><angle><!-- not text first -->90</angle><flag>  </flag></action>' +
          '</actions></frame>',
        contains: ['<front_brush/>', '<color1>255,10,20,30</color1>', 'color="10,20,30,40"',
                   'photo_index=""', 'actions="3,7"', 'A &amp; B &lt;中文&gt; "😀"', 'name="ROTATE"',
                   '<action name="ROTATE" id="9"/>', '<extra>dropped</extra>']
      },
      {
        name: 'children the catalogue does not name',
        text: '<frame><actions><action name="noise" id="1"><level a="&quot;">3</level></action>' +
          '<action name="rgb" id="2"><red>1</red><red>2</red><hue><x/></hue></action></actions></frame>',
        contains: ['<action name="noise" id="1">\n      <level a="&quot;">3</level>\n    </action>',
                   '<red>1</red>\n      <hue><x/></hue>'],
        absent: ['<red>2</red>']
      },
      {
        name: 'white space written as references',
        text: '<frame><actions><action name="text" id="1">' +
          '<context> a&#10;b  &#x0A;c </context><font_name><![CDATA[x\n y]]></font_name>' +
          '<front_brush><color1>&#32;1,2</color1></front_brush></action></actions>' +
          '<elements><element left="&#10;5" actions="&#x20;1"/></elements></frame>',
        contains: ['<context> a&#10;b  &#10;c </context>', '<font_name>x&#10;&#32;y</font_name>',
                   '<color1>&#32;1,2</color1>', 'left="&#10;5"', 'actions="1"'],
        check: function (design) {
          var params = design.actions[0].params;
          same('compiler text of a condensed text with line ends',
               M.compilerText(params.context), 'a\nb \nc');
          same('compiler text of CDATA', M.compilerText(params.font_name), 'x\n y');
          same('an attribute holds the character itself', design.elements[0].attrs.left, '\n5');
          same('a number after a line end written as a reference', M.readInt('\uE00A7'), 7);
        }
      }
    ];
    cases.forEach(function (c) {
      var first = parsed(c.text);
      var text = M.serialize(first, S);
      var again = parsed(text);
      same(c.name + ': design kept', again, first);
      same(c.name + ': text stable', M.serialize(again, S), text);
      (c.contains || []).forEach(function (part) {
        ok(c.name + ': has ' + part, text.indexOf(part) >= 0, text);
      });
      (c.absent || []).forEach(function (part) {
        ok(c.name + ': lacks ' + part, text.indexOf(part) < 0, text);
      });
      if (c.check) c.check(first);
    });

    var sample = parsed(SAMPLE);
    same('sample elements', sample.elements.map(function (e) { return [e.attrs, e.actions]; }), [
      [{ left: '4', top: '4', width: '56', height: '40', photo_index: '0' }, [1, 2, 3]],
      [{ left: '0', top: '0', width: '64', height: '48', frame_index: '0' }, [4]]
    ]);
    same('sample actions', sample.actions, [
      { name: 'gaussian_blur', id: 1, params: { radius: '2.5' }, groups: {} },
      { name: 'rgb', id: 2, params: { red: '20', green: '5', blue: '-10' }, groups: {} },
      { name: 'auto_contrast', id: 3, params: {}, groups: {} },
      { name: 'round', id: 4, params: { radius: '8' }, groups: {} }
    ]);
    same('missing sections stay missing', parsed('<frame><header><version>1</version></header></frame>'),
         { root: 'frame', header: { version: '1' }, elements: null, actions: null });
  });

  group('design to text', function () {
    var design = M.newDesign(S);
    M.addElement(design, S, { left: 4, top: 4, width: 56, height: 40 });
    var blur = M.addAction(design, S, 'gaussian_blur');
    blur.params.radius = '2.5';
    var text = M.addAction(design, S, 'text');
    text.params.context = '你好';
    text.params['front_brush/color2'] = '1,2,3,4';
    M.attachAction(design, S, 0, blur.id);
    M.attachAction(design, S, 0, text.id);
    same('the written definition', M.serialize(design, S).split('\n'), [
      '<?xml version="1.0" encoding="UTF-8"?>',
      '<frame>',
      '  <header>',
      '    <version>1</version>',
      '    <frame_count>1</frame_count>',
      '  </header>',
      '  <elements>',
      '    <element left="4" top="4" width="56" height="40" actions="1,2"/>',
      '  </elements>',
      '  <actions>',
      '    <action name="gaussian_blur" id="1">',
      '      <radius>2.5</radius>',
      '    </action>',
      '    <action name="text" id="2">',
      '      <front_brush>',
      '        <color2>1,2,3,4</color2>',
      '      </front_brush>',
      '      <context>你好</context>',
      '    </action>',
      '  </actions>',
      '</frame>',
      ''
    ]);
    ok('attribute text escaped', M.serialize({
      root: 'frame', header: null, elements: [{ attrs: { left: 'a"b<c&\n' }, actions: [] }],
      actions: null
    }, S).indexOf('left="a&quot;b&lt;c&amp;&#10;"') >= 0);
  });

  // ---- Ids ------------------------------------------------------------------------------------

  group('ids', function () {
    var design = M.newDesign(S);
    ['rgb', 'gaussian_blur', 'round'].forEach(function (name) { M.addAction(design, S, name); });
    M.addElement(design, S, { left: 0, top: 0, width: 1, height: 1 });
    [1, 2, 3].forEach(function (id) { M.attachAction(design, S, 0, id); });
    M.removeActionAt(design, 1);
    same('removing keeps the other ids', design.actions.map(function (a) { return a.id; }), [1, 3]);
    same('and drops references to it', design.elements[0].actions, [1, 3]);
    same('a new id is above every id in use', M.addAction(design, S, 'ROUND').id, 4);
    same('the catalogue spelling is used', design.actions[2].name, 'round');
    same('unknown action is not added', M.addAction(design, S, 'noise'), null);

    var opened = parsed('<f><actions><action name="rgb" id="9"/><action name="rgb" id="5"/></actions></f>');
    same('after ids from a definition', M.nextActionId(opened), 10);
    var twice = parsed('<f><elements><element width="1" height="1" actions="5"/></elements><actions>' +
                       '<action name="rgb" id="5"/><action name="round" id="5"/></actions></f>');
    M.removeActionAt(twice, 0);
    same('a reference stays while another action has the id', twice.elements[0].actions, [5]);
    var top = parsed('<f><actions><action name="rgb" id="2147483647"/><action name="rgb" id="1"/></actions></f>');
    same('ids wrap to the lowest free one', M.nextActionId(top), 2);
  });

  group('catalogue search', function () {
    function found(query) {
      var names = [];
      M.catalogueGroups(S, query).forEach(function (g) {
        g.actions.forEach(function (a) { names.push(a.name); });
      });
      return names;
    }
    same('everything without a query', found('').length, S.actions.length);
    ok('by name', found('gaussian').indexOf('gaussian_blur') >= 0);
    ok('by the Chinese label', found('高斯').indexOf('gaussian_blur') >= 0, canon(found('高斯')));
    ok('by the English label, any case', found('GAUSSIAN BL').indexOf('gaussian_blur') >= 0);
    same('nothing for a stranger', found('zzz'), []);
  });

  group('broken definitions', function () {
    var cases = [
      { text: '<frame>\n  <header>\n</frame>\n', line: 3 },
      { text: '<frame>\n<elements>\n<element left="1 width="2"/>\n</elements>\n</frame>', line: 3 },
      { text: '<frame>\n\n<name>&nbsp;</name></frame>', line: 3 },
      { text: '   \n', line: 1 },
      { text: '<frame/>\n<frame/>', line: 2 }
    ];
    cases.forEach(function (c) {
      var result = M.parse(c.text, S);
      ok('refused: ' + JSON.stringify(c.text), !result.ok && !result.design);
      same('line of ' + JSON.stringify(c.text), result.line, c.line);
      ok('message of ' + JSON.stringify(c.text), typeof result.message === 'string' && result.message.length > 0);
    });
  });

  // ---- Values read as the compiler reads them -------------------------------------------------

  group('bytes', function () {
    [['abc', 3], ['中文', 6], ['é', 2], ['😀', 4], ['a😀中', 8], ['\uD800', 3]].forEach(function (c) {
      same('utf8Length ' + c[0], M.utf8Length(c[0]), c[1]);
    });
    [['中文字', 7, '中文'], ['中文字', 9, '中文字'], ['a😀', 4, 'a'], ['a😀', 5, 'a😀'], ['', 0, '']]
      .forEach(function (c) { same('cutToBytes ' + c[0] + ' ' + c[1], M.cutToBytes(c[0], c[1]), c[2]); });
  });

  group('numbers and id lists', function () {
    [[' +7 ', 7], ['0x1F', 0], ['010', 10], ['12px', 12], ['1.9', 1], ['4294967297', 1],
     ['-2147483648', -2147483648], ['abc', 0], ['', 0]].forEach(function (c) {
      same('readInt ' + JSON.stringify(c[0]), M.readInt(c[0]), c[1]);
    });
    [['1.5e1', 15], ['1d2', 100], ['.5', 0.5], ['1,5', 1], ['inf', 0]].forEach(function (c) {
      same('readFloat ' + c[0], M.readFloat(c[0]), c[1]);
    });
    var many = [];
    for (var i = 1; i <= 250; ++i) many.push(i);
    [['3,7,12', [3, 7, 12]], ['3,0,5', [3]], ['4,,6', [4]], [',4', []], ['4,6,', [4, 6]],
     ['5, -2', [5, -2]], ['', []], ['abc', []], [Array(49).join('0') + '12,3', [1, 3]],
     [many.join(), many.slice(0, 200)]].forEach(function (c) {
      same('ids of ' + c[0].slice(0, 20), M.parseIdList(c[0], S), c[1]);
    });
  });

  group('photo address', function () {
    [[{ path: '/home/u/a b/c+d%e.jpg' }, 'file:///home/u/a b/c%2Bd%25e.jpg'],
     [{ address: 'file:///home/u/%E4%B8%AD%20x+y.jpg' }, 'file:///home/u/中 x%2By.jpg'],
     [{ address: 'file:///bad%E4.jpg' }, 'file:///bad%E4.jpg']].forEach(function (c) {
      same('makeAddress ' + canon(c[0]), M.makeAddress(c[0]), c[1]);
    });
  });

  // ---- Forms from the catalogue ---------------------------------------------------------------

  group('forms', function () {
    var box = document.getElementById('forms');
    function form(name, action) {
      action = action || { name: name, id: 1, params: {}, groups: {} };
      var known = M.actionSchema(S, name);
      var built = F.actionForm(document, known, action, function () {}, 'f-' + name);
      box.appendChild(built.root);
      return { root: built.root, action: action, known: known };
    }
    function fieldOf(f, path) { return f.root.querySelector('[data-path="' + path + '"]'); }
    function type(input, value) {
      input.value = value;
      input.dispatchEvent(new Event(input.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
    }

    S.actions.forEach(function (action) {
      var f = form(action.name);
      same(action.name + ': one control per parameter',
           f.root.querySelectorAll('.field input:not(.swatch), .field select, .field textarea').length,
           action.params.length);
    });
    ok('a parameterless action says so', /没有参数/.test(form('auto_contrast').root.textContent));

    var cases = [
      { name: 'int', action: 'rgb', path: 'gray', tag: 'INPUT', inputMode: 'numeric', placeholder: '0',
        hint: /整数.*范围 0\.\.255/, typed: '300', note: null },
      { name: 'int, 32 bits', action: 'rgb', path: 'red', tag: 'INPUT', placeholder: '0', hint: /^整数$/,
        typed: '12px', note: null },
      { name: 'float', action: 'gaussian_blur', path: 'radius', tag: 'INPUT', inputMode: 'decimal',
        placeholder: '1', hint: /小数/, typed: '2.5', note: null },
      { name: 'colour', action: 'mix_pixel', path: 'rgb', tag: 'INPUT', placeholder: '255,0,0,0',
        hint: /颜色 b\/a,-,g,r/, typed: '1,2 ,3', note: null },  // as the catalogue places mix_pixel's
      { name: 'colour, presets for the rest', action: 'mix_pixel', path: 'rgb', tag: 'INPUT',
        placeholder: '255,0,0,0', hint: /颜色 b\/a,-,g,r/, typed: '10,20', note: null },
      { name: 'colour attribute', action: 'pcl_blinds', path: 'color', tag: 'INPUT', placeholder: '255,0,0,0',
        hint: /颜色 a,r,g,b · 写作属性/, typed: '10,20,30,40', note: null },
      { name: 'text', action: 'text', path: 'font_name', tag: 'INPUT', hint: /0\/32 字节/, required: true,
        typed: 'Sans', note: null },
      { name: 'kernel', action: 'filter', path: 'kernel', tag: 'TEXTAREA', hint: /需要 0 个数/, required: true,
        typed: '1,2', note: null },
      { name: 'choice', action: 'color_level', path: 'channel', tag: 'SELECT', options: 8, required: true,
        hint: /选项/, typed: 'rgba', note: null }
    ];
    cases.forEach(function (c) {
      var f = form(c.action);
      var field = fieldOf(f, c.path);
      ok(c.name + ': field', !!field);
      if (!field) return;
      var input = field.querySelector('input, select, textarea');
      same(c.name + ': control', input.tagName, c.tag);
      if (c.inputMode) same(c.name + ': input mode', input.inputMode, c.inputMode);
      if (c.placeholder !== undefined) same(c.name + ': default as placeholder', input.placeholder, c.placeholder);
      ok(c.name + ': hint ' + c.hint, c.hint.test(field.querySelector('.hint').textContent),
         field.querySelector('.hint').textContent);
      if (c.options) same(c.name + ': options', input.options.length, c.options);
      same(c.name + ': required', input.getAttribute('aria-required') === 'true', !!c.required);
      type(input, c.typed);
      same(c.name + ': value stored', f.action.params[c.path], c.typed);
      var note = field.querySelector('.note').textContent;
      ok(c.name + ': note', c.note ? c.note.test(note) : note === '', note);
      type(input, '');
      ok(c.name + ': emptied', !(c.path in f.action.params));
    });

    // A value's note is what the host's checker says of it, and nothing of the page's own.
    var rgb = { name: 'rgb', id: 1, params: {}, groups: {} };
    var remarked = F.actionForm(document, M.actionSchema(S, 'rgb'), rgb, function () {}, 'f-remark', null,
                                function (param) { return param.path === 'gray' ? '数字超出范围' : ''; });
    box.appendChild(remarked.root);
    same('the checker\'s note on its value', [fieldOf(remarked, 'gray').querySelector('.note').textContent,
                                                fieldOf(remarked, 'red').querySelector('.note').textContent],
         ['数字超出范围', '']);

    var filter = form('filter');
    type(fieldOf(filter, 'KSize').querySelector('input'), '3');
    ok('kernel size follows KSize', /需要 9 个数，现有 0 个/.test(fieldOf(filter, 'kernel').textContent));
    var choice = form('mix_layer', { name: 'mix_layer', id: 1, params: { method: '40' }, groups: {} });
    same('a number written by hand stays a choice', fieldOf(choice, 'method').querySelector('select').value, '40');

    var text = form('text');
    var font = fieldOf(text, 'font_name').querySelector('input');
    type(font, Array(41).join('字'));
    same('typing stops at the byte limit', text.action.params.font_name, Array(11).join('字'));
    var toggle = text.root.querySelector('fieldset.group input[type=checkbox]');
    ok('a brush is a group with a switch', !!toggle && !toggle.checked);
    toggle.checked = true;
    toggle.dispatchEvent(new Event('change'));
    same('switching it on keeps an empty brush', text.action.groups, { front_brush: true });
    type(fieldOf(text, 'front_brush/color1').querySelector('input'), '1,2,3,4');
    toggle.checked = false;
    toggle.dispatchEvent(new Event('change'));
    same('switching it off drops the brush and its values', [text.action.groups, text.action.params['front_brush/color1']],
         [{}, undefined]);

    var header = F.field(document, M.headerFields(S).filter(function (f) { return f.child === 'email'; })[0], {
      id: 'h-email', get: function () { return undefined; }, set: function () {}
    });
    ok('a header text shows its byte limit', /0\/49 字节/.test(header.root.textContent), header.root.textContent);
  });

  var total = passed + failed;
  console.log(passed + ' of ' + total + ' checks passed');
  document.title = failed ? 'FAIL ' + failed + ' of ' + total + ' checks' : 'PASS ' + total + ' checks';
})();
