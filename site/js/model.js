// The designer's model: a frame design, its definition text in both directions, action ids, and
// the checks made before a design goes to the compiler. No page, no storage: the catalogue of the
// format (window.VMX_SCHEMA, generated from the compiler's own tables) is passed in, and every
// value is read the way the compiler reads it, so what the page shows is what the frame gets.
//
// A design mirrors a definition document:
//   { root: "frame",
//     header:   null | { <child name>: text, ... }            (only the children present)
//     elements: null | [ { attrs: { left: "4", ... }, actions: [ids], listNote } ]
//     actions:  null | [ { name, id, params: { <path>: text }, groups: { <path>: true },
//                          extra: [ children the catalogue does not name, as written ] } ] }
// null stands for a section the document lacks. Values stay texts as written ("" is an attribute
// that is present but empty), so a design written back gives the compiler the same input.
(function (global) {
  'use strict';

  var XHTML = 'http://www.w3.org/1999/xhtml';
  // The compiler's integers are 32-bit two's complement, as JavaScript's bit operators are.
  var INT32_MAX = ~0 >>> 1;

  // ---- How the compiler reads texts ------------------------------------------------------------

  // The compiler's XML reader condenses the white space written in an element's text, but keeps
  // the blanks, tabs and line ends written as character references ("&#10;", as the decompiler
  // writes a line end). The browser's parser cannot tell the two apart, so before parsing each
  // such reference becomes a private-use stand-in, U+E000 plus its code, which is written back
  // as the reference.
  var HARD = /[\uE009\uE00A\uE00D\uE020]/g;

  function hardChar(c) { return String.fromCharCode(0xE000 + c.charCodeAt(0)); }
  function softChar(c) { return String.fromCharCode(c.charCodeAt(0) - 0xE000); }

  function hardenReferences(text) {
    return text.replace(/<!\[CDATA\[[\s\S]*?\]\]>|<!--[\s\S]*?-->|&#(?:[xX]([0-9a-fA-F]+)|([0-9]+));/g,
      function (match, hex, dec) {
        if (hex === undefined && dec === undefined) return match;
        var code = hex !== undefined ? parseInt(hex, 16) : parseInt(dec, 10);
        return code === 9 || code === 10 || code === 13 || code === 32
            ? String.fromCharCode(0xE000 + code) : match;
      });
  }

  function hardReferences(text) {
    return text.replace(HARD, function (c) { return '&#' + softChar(c).charCodeAt(0) + ';'; });
  }

  // The XML reader condenses white space: a text is trimmed and each inner run becomes one blank.
  function condense(text) {
    return String(text).replace(/[ \t\n\v\f\r]+/g, ' ').replace(/^ | $/g, '');
  }

  // An element's text as the compiler receives it.
  function compilerText(text) { return condense(text).replace(HARD, softChar); }

  // Leading white space, one sign, decimal digits to the first other character, in 32-bit
  // arithmetic that wraps; no digits is 0 ("12px" is 12, "0x1F" is 0, "4294967297" is 1).
  function readInt(text) {
    var match = /^[ \t\n\v\f\r]*([+-]?)([0-9]*)/.exec(String(text).replace(HARD, softChar));
    var value = 0;
    for (var i = 0; i < match[2].length; ++i) {
      value = (value * 10 + (match[2].charCodeAt(i) - 48)) | 0;
    }
    return match[1] === '-' ? (-value) | 0 : value;
  }

  // The longest decimal prefix, exponent letters e, E, d, D; nothing numeric is 0.
  function readFloat(text) {
    var match = /^[ \t\n\v\f\r]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eEdD][+-]?[0-9]+)?)/
        .exec(String(text).replace(HARD, softChar));
    return match ? Number(match[1].replace(/[dD]/, 'e')) : 0;
  }

  function isIntegerText(text) { return /^[ \t\n\v\f\r]*[+-]?[0-9]+[ \t\n\v\f\r]*$/.test(text); }

  function isFloatText(text) {
    return /^[ \t\n\v\f\r]*[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eEdD][+-]?[0-9]+)?[ \t\n\v\f\r]*$/
        .test(text);
  }

  // ---- UTF-8 byte counts: header texts are cut by bytes -----------------------------------------

  function charBytes(text, i) {
    var c = text.charCodeAt(i);
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length) {
      var next = text.charCodeAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) return 4;
    }
    return 3;  // a lone surrogate travels as U+FFFD
  }

  function utf8Length(text) {
    text = String(text);
    var total = 0;
    for (var i = 0; i < text.length; ++i) {
      var n = charBytes(text, i);
      total += n;
      if (n === 4) ++i;
    }
    return total;
  }

  // The longest start of the text that fits in maxBytes without cutting a character in two.
  function cutToBytes(text, maxBytes) {
    text = String(text);
    var total = 0;
    for (var i = 0; i < text.length; ++i) {
      var n = charBytes(text, i);
      if (total + n > maxBytes) return text.slice(0, i);
      total += n;
      if (n === 4) ++i;
    }
    return text;
  }

  // ---- The catalogue ------------------------------------------------------------------------------

  var catalogues = typeof WeakMap === 'function' ? new WeakMap() : null;

  function catalogue(schema) {
    var cached = catalogues && catalogues.get(schema);
    if (cached) return cached;
    var byName = {};
    schema.actions.forEach(function (action) { byName[action.name.toLowerCase()] = action; });
    cached = {
      byName: byName,
      header: schema.header.fields.filter(function (f) { return f.child; }),
      attributes: schema.element.attributes.filter(function (a) { return a.kind !== 'idlist'; }),
      idList: schema.element.attributes.filter(function (a) { return a.kind === 'idlist'; })[0],
      rules: {}
    };
    (schema.rules || []).forEach(function (r) { cached.rules[r.id] = r; });
    if (catalogues) catalogues.set(schema, cached);
    return cached;
  }

  // Action names are compared without regard to the case of ASCII letters, as the dispatcher does.
  function actionSchema(schema, name) {
    var key = String(name || '').replace(/[A-Z]/g, function (c) { return c.toLowerCase(); });
    return Object.prototype.hasOwnProperty.call(catalogue(schema).byName, key)
        ? catalogue(schema).byName[key] : null;
  }

  function headerFields(schema) { return catalogue(schema).header; }
  function elementAttributes(schema) { return catalogue(schema).attributes; }
  function maxElements(schema) { return catalogue(schema).rules['element-count'].limits.max; }
  function maxIds(schema) { return catalogue(schema).rules['too-many-ids'].limits.max; }

  // The actions whose name or label (in either language) contains the query, grouped by family
  // in catalogue order.
  function catalogueGroups(schema, query) {
    var needle = String(query || '').trim().toLowerCase();
    var groups = [];
    var byFamily = {};
    schema.actions.forEach(function (action) {
      var words = action.words || {};
      var names = [action.name, words.zh && words.zh.label, words.en && words.en.label];
      if (needle && !names.some(function (n) { return n && n.toLowerCase().indexOf(needle) >= 0; })) return;
      if (!byFamily[action.family]) {
        byFamily[action.family] = { family: action.family, actions: [] };
        groups.push(byFamily[action.family]);
      }
      byFamily[action.family].actions.push(action);
    });
    return groups;
  }

  // Values a kernel text gives, counted as the compiler counts them: one per comma-separated
  // token, an empty token included, a comma at the very end adding none.
  function kernelCount(text) {
    text = compilerText(text);
    var count = 0;
    var pos = 0;
    while (pos < text.length) {
      ++count;
      var comma = text.indexOf(',', pos);
      if (comma < 0) break;
      pos = comma + 1;
    }
    return count;
  }

  function lowBits(value, storage) {
    if (storage === 'u8') return value & 0xFF;
    if (storage === 'u16') return value & 0xFFFF;
    return value;
  }

  // The number a choice text stands for; 0 when the compiler would find none.
  function choiceValue(param, text) {
    text = compilerText(text);
    if (/^[0-9]/.test(text)) return param.numbersAllowed ? lowBits(readInt(text), param.storage) : 0;
    var lower = text.replace(/[A-Z]/g, function (c) { return c.toLowerCase(); });
    var choices = param.choices || [];
    for (var i = 0; i < choices.length; ++i) {
      if (choices[i].name.toLowerCase() === lower) return choices[i].value;
    }
    return 0;
  }

  // ---- The element's list of action ids ---------------------------------------------------------

  // Ids as the compiler takes them: comma-separated tokens, the list ending at the first token
  // that reads as 0 and after the maximum count. `note` ({ rule, args }) says when ids were left
  // out.
  function parseIdList(text, schema) {
    var limit = maxIds(schema);
    var tokenChars = catalogue(schema).rules['long-id-token'].limits.chars;
    var ids = [];
    var note = null;
    var pos = 0;
    text = String(text || '');
    while (pos < text.length) {
      if (ids.length === limit) {
        note = { rule: 'too-many-ids', args: { max: limit } };
        break;
      }
      var comma = text.indexOf(',', pos);
      var end = comma < 0 ? text.length : comma;
      var id = readInt(text.slice(pos, end).slice(0, tokenChars));
      if (id === 0) {
        if (pos < text.length) note = { rule: 'invalid-id', args: { token: text.slice(pos, end) } };
        break;
      }
      ids.push(id);
      if (comma < 0) break;
      pos = comma + 1;
    }
    return { ids: ids, note: note };
  }

  // ---- Definition text to design ----------------------------------------------------------------

  function childElement(parent, name) {
    for (var node = parent.firstElementChild; node; node = node.nextElementSibling) {
      if (node.nodeName === name) return node;
    }
    return null;
  }

  function childElements(parent, name) {
    var found = [];
    for (var node = parent.firstElementChild; node; node = node.nextElementSibling) {
      if (node.nodeName === name) found.push(node);
    }
    return found;
  }

  // The text the compiler's readers see in an element: its first node that the XML reader keeps
  // (text that is only white space is dropped) when that is text; otherwise none, and the
  // reader's default applies.
  function elementText(element) {
    for (var node = element.firstChild; node; node = node.nextSibling) {
      if (node.nodeType === 3 && /^[ \t\n\r]*$/.test(node.data)) continue;
      if (node.nodeType === 3) return node.data;
      // CDATA is not condensed: all its white space is kept as written.
      if (node.nodeType === 4) return node.data.replace(/[\t\n\r ]/g, hardChar);
      return null;
    }
    return null;
  }

  // Attribute values are not condensed, so their references need no stand-ins.
  function attribute(node, name) { return node.getAttribute(name).replace(HARD, softChar); }

  function elementAt(parent, path) {
    var parts = path.split('/');
    var node = parent;
    for (var i = 0; node && i < parts.length; ++i) node = childElement(node, parts[i]);
    return node;
  }

  function groupOf(path) {
    var slash = path.lastIndexOf('/');
    return slash < 0 ? null : path.slice(0, slash);
  }

  function parseError(doc) {
    var errors = doc.getElementsByTagNameNS(XHTML, 'parsererror');
    if (!errors.length) return null;
    var text = errors[0].textContent;
    var line = /line (\d+)/.exec(text);
    var column = /column (\d+)/.exec(text);
    var detail = /column \d+: ([^\n]*)/.exec(text) || /errors?:\s*([^\n]*)/.exec(text);
    return {
      ok: false,
      line: line ? Number(line[1]) : 1,
      column: column ? Number(column[1]) : 1,
      message: detail ? detail[1].trim() : text.trim()
    };
  }

  // How deep the elements nest (the root counting 1) and how many attributes the fullest one
  // carries: what the compiler measures before it parses.
  function shapeOf(root) {
    var shape = { nesting: 0, attributes: 0 };
    var stack = [[root, 1]];
    while (stack.length) {
      var top = stack.pop();
      shape.nesting = Math.max(shape.nesting, top[1]);
      shape.attributes = Math.max(shape.attributes, top[0].attributes.length);
      for (var child = top[0].firstElementChild; child; child = child.nextElementSibling) {
        stack.push([child, top[1] + 1]);
      }
    }
    return shape;
  }

  // The finding of the rule the compiler refuses a definition by, unparsed, when it is larger,
  // nests deeper or carries more attributes on one element than the rule's limits; else null.
  function boundsFinding(text, root, schema) {
    var limits = rule(schema, 'too-large').limits;
    var shape = shapeOf(root);
    if (utf8Length(text) > limits.maxBytes || shape.nesting > limits.maxNesting ||
        shape.attributes > limits.maxAttributes) {
      return { rule: 'too-large', args: { nesting: shape.nesting, attributes: shape.attributes } };
    }
    return null;
  }

  // { ok: true, design, bounds } for a well-formed definition (`bounds`, when not null, the
  // finding that the compiler would refuse it unparsed), or { ok: false, line, column, message }.
  function parse(text, schema) {
    if (!/\S/.test(text)) return { ok: false, line: 1, column: 1, message: '定义为空' };
    var doc = new DOMParser().parseFromString(hardenReferences(text), 'application/xml');
    var error = parseError(doc);
    if (error) return error;
    var root = doc.documentElement;
    var design = { root: root.nodeName, header: null, elements: null, actions: null };
    var bounds = boundsFinding(text, root, schema);

    var header = childElement(root, 'header');
    if (header) {
      design.header = {};
      headerFields(schema).forEach(function (field) {
        var child = childElement(header, field.child);
        var value = child && elementText(child);
        if (value !== null && value !== undefined) design.header[field.child] = value;
      });
    }

    var elements = childElement(root, 'elements');
    if (elements) {
      var listName = catalogue(schema).idList.name;
      design.elements = childElements(elements, 'element').map(function (node) {
        var element = { attrs: {}, actions: [], listNote: null };
        elementAttributes(schema).forEach(function (attr) {
          if (node.hasAttribute(attr.name)) element.attrs[attr.name] = attribute(node, attr.name);
        });
        var list = parseIdList(node.hasAttribute(listName) ? attribute(node, listName) : '', schema);
        element.actions = list.ids;
        element.listNote = list.note;
        return element;
      });
    }

    var actions = childElement(root, 'actions');
    if (actions) {
      design.actions = childElements(actions, 'action').map(function (node) {
        var action = {
          name: node.hasAttribute('name') ? attribute(node, 'name') : '',
          id: node.hasAttribute('id') ? readInt(attribute(node, 'id')) : 0,
          params: {},
          groups: {}
        };
        var known = actionSchema(schema, action.name);
        var heads = {};
        (known ? known.params : []).forEach(function (param) {
          if (param.where === 'attribute') {
            if (node.hasAttribute(param.path)) action.params[param.path] = attribute(node, param.path);
            return;
          }
          heads[param.path.split('/')[0]] = true;
          var child = elementAt(node, param.path);
          var value = child && elementText(child);
          if (value !== null && value !== undefined) action.params[param.path] = value;
          var group = groupOf(param.path);
          if (group && elementAt(node, group)) action.groups[group] = true;
        });
        // Children the catalogue does not name are kept as written, so an edit of the text
        // never loses them.
        var extra = [];
        for (var child = node.firstElementChild; child; child = child.nextElementSibling) {
          if (!heads[child.nodeName]) extra.push(new XMLSerializer().serializeToString(child));
        }
        if (extra.length) action.extra = extra;
        return action;
      });
    }
    return { ok: true, design: design, bounds: bounds };
  }

  // ---- Design to definition text ----------------------------------------------------------------

  // Characters XML 1.0 cannot carry at all are dropped rather than written into a broken file.
  function xmlChars(text) {
    return String(text).replace(/[\x00-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/g, '');
  }

  function escapeText(text) {
    return hardReferences(xmlChars(text).replace(/&/g, '&amp;').replace(/</g, '&lt;')
        .replace(/>/g, '&gt;'));
  }

  function escapeAttr(text) {
    return escapeText(text).replace(/"/g, '&quot;').replace(/\t/g, '&#9;')
        .replace(/\n/g, '&#10;').replace(/\r/g, '&#13;');
  }

  function attrText(pairs) {
    return pairs.map(function (pair) { return ' ' + pair[0] + '="' + escapeAttr(pair[1]) + '"'; })
        .join('');
  }

  // An action's children as a tree in catalogue order: a present value, or a brush group that the
  // definition holds even with nothing inside (an empty brush still differs from none).
  function actionTree(action, known) {
    var root = { order: [], nodes: {} };
    function node(path) {
      var at = root;
      path.split('/').forEach(function (part) {
        if (!at.nodes[part]) {
          at.nodes[part] = { order: [], nodes: {}, value: null };
          at.order.push(part);
        }
        at = at.nodes[part];
      });
      return at;
    }
    known.params.forEach(function (param) {
      if (param.where === 'attribute') return;
      var group = groupOf(param.path);
      var has = Object.prototype.hasOwnProperty.call(action.params, param.path);
      if (group && (has || (action.groups && action.groups[group]))) node(group);
      if (has) node(param.path).value = action.params[param.path];
    });
    return root;
  }

  function writeTree(tree, indent, lines) {
    tree.order.forEach(function (name) {
      var node = tree.nodes[name];
      if (node.value !== null) {
        lines.push(indent + '<' + name + '>' + escapeText(node.value) + '</' + name + '>');
      } else if (node.order.length) {
        lines.push(indent + '<' + name + '>');
        writeTree(node, indent + '  ', lines);
        lines.push(indent + '</' + name + '>');
      } else {
        lines.push(indent + '<' + name + '/>');
      }
    });
  }

  function serialize(design, schema) {
    var root = /^[A-Za-z_][\w.-]*$/.test(design.root || '') ? design.root : 'frame';
    var lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<' + root + '>'];
    if (design.header) {
      lines.push('  <header>');
      headerFields(schema).forEach(function (field) {
        var value = design.header[field.child];
        if (value !== undefined && value !== null) {
          lines.push('    <' + field.child + '>' + escapeText(value) + '</' + field.child + '>');
        }
      });
      lines.push('  </header>');
    }
    if (design.elements) {
      if (!design.elements.length) {
        lines.push('  <elements/>');
      } else {
        lines.push('  <elements>');
        var listName = catalogue(schema).idList.name;
        design.elements.forEach(function (element) {
          var pairs = [];
          elementAttributes(schema).forEach(function (attr) {
            var value = element.attrs[attr.name];
            if (value !== undefined && value !== null) pairs.push([attr.name, value]);
          });
          if (element.actions.length) pairs.push([listName, element.actions.join(',')]);
          lines.push('    <element' + attrText(pairs) + '/>');
        });
        lines.push('  </elements>');
      }
    }
    if (design.actions) {
      if (!design.actions.length) {
        lines.push('  <actions/>');
      } else {
        lines.push('  <actions>');
        design.actions.forEach(function (action) {
          var known = actionSchema(schema, action.name);
          var pairs = [['name', action.name], ['id', String(action.id)]];
          var children = [];
          if (known) {
            known.params.forEach(function (param) {
              if (param.where === 'attribute' &&
                  Object.prototype.hasOwnProperty.call(action.params, param.path)) {
                pairs.push([param.path, action.params[param.path]]);
              }
            });
            writeTree(actionTree(action, known), '      ', children);
          }
          (action.extra || []).forEach(function (raw) { children.push('      ' + hardReferences(raw)); });
          var open = '    <action' + attrText(pairs);
          if (!children.length) {
            lines.push(open + '/>');
          } else {
            lines.push(open + '>');
            Array.prototype.push.apply(lines, children);
            lines.push('    </action>');
          }
        });
        lines.push('  </actions>');
      }
    }
    lines.push('</' + root + '>');
    return lines.join('\n') + '\n';
  }

  // ---- Building a design ------------------------------------------------------------------------

  function newDesign(schema) {
    var header = {};
    headerFields(schema).forEach(function (field) {
      if (field.required !== undefined) header[field.child] = String(field.required);
      else if (field.kind === 'int' && field.default) header[field.child] = String(field.default);
    });
    return { root: 'frame', header: header, elements: [], actions: [] };
  }

  function clone(design) { return JSON.parse(JSON.stringify(design)); }

  // A new id is one above the highest in use, so ids of existing actions never move; the lowest
  // free positive id is taken only when the highest is at the end of the range.
  function nextActionId(design) {
    var used = {};
    var highest = 0;
    (design.actions || []).forEach(function (action) {
      used[action.id] = true;
      if (action.id > highest) highest = action.id;
    });
    if (highest < INT32_MAX) return highest + 1;
    for (var id = 1; ; ++id) if (!used[id]) return id;
  }

  function addAction(design, schema, name) {
    var known = actionSchema(schema, name);
    if (!known) return null;
    if (!design.actions) design.actions = [];
    var action = { name: known.name, id: nextActionId(design), params: {}, groups: {} };
    design.actions.push(action);
    return action;
  }

  function findAction(design, id) {
    var actions = design.actions || [];
    for (var i = 0; i < actions.length; ++i) if (actions[i].id === id) return actions[i];
    return null;
  }

  // Removes the action at `index`; elements lose their references to its id unless another action
  // still carries it.
  function removeActionAt(design, index) {
    var removed = design.actions.splice(index, 1)[0];
    if (!removed || findAction(design, removed.id)) return removed;
    (design.elements || []).forEach(function (element) {
      element.actions = element.actions.filter(function (id) { return id !== removed.id; });
    });
    return removed;
  }

  // Appends an element with the given rectangle; -1 when the design already has the most elements
  // a frame can hold.
  function addElement(design, schema, rect) {
    if (!design.elements) design.elements = [];
    if (design.elements.length >= maxElements(schema)) return -1;
    design.elements.push({
      attrs: {
        left: String(Math.round(rect.left)), top: String(Math.round(rect.top)),
        width: String(Math.round(rect.width)), height: String(Math.round(rect.height))
      },
      actions: [],
      listNote: null
    });
    return design.elements.length - 1;
  }

  function attachAction(design, schema, elementIndex, id) {
    var element = design.elements && design.elements[elementIndex];
    if (!element || element.actions.length >= maxIds(schema) || id === 0) return false;
    element.actions.push(id);
    element.listNote = null;
    return true;
  }

  function moveItem(list, from, to) {
    if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return false;
    list.splice(to, 0, list.splice(from, 1)[0]);
    return true;
  }

  function attrDefault(schema, name) {
    var attrs = elementAttributes(schema);
    for (var i = 0; i < attrs.length; ++i) if (attrs[i].name === name) return attrs[i].default;
    return 0;
  }

  // An element attribute as the compiler reads it (present but empty reads as 0).
  function elementNumber(element, schema, name) {
    var value = element.attrs[name];
    return value === undefined || value === null ? attrDefault(schema, name) : readInt(value);
  }

  function usedIds(design) {
    var used = {};
    (design.elements || []).forEach(function (element) {
      element.actions.forEach(function (id) { used[id] = true; });
    });
    return used;
  }

  // ---- The rule book -----------------------------------------------------------------------------

  // What the page says of each rule of the compiler's rule book (schema.rules), keyed by its id,
  // and of the page's own checks (the photo). "{name}" stands for a value of the finding; a text
  // that begins with a blank follows the thing it is about directly, the others after "：". The
  // rule's level, the result code it ends a compile with and its limits come from the schema.
  var MESSAGES = {
    'unreadable': '无法读取定义',
    'too-large': '定义超出编译器读取的上限',
    'xml-syntax': '不是格式正确的 XML：{detail}',
    'no-root': '定义没有根元素',
    'second-root': '根元素之后还有元素，编译器只读第一个',
    'no-header': '缺少 header 节点',
    'bad-version': '版本必须为 {required}（现为 {value}）',
    'no-elements': '缺少 elements 节点',
    'no-actions': '缺少 actions 节点',
    'element-count': '宽和高都不为 0 的元素须有 {min} 到 {max} 个（现有 {count} 个）',
    'no-usable-action': '至少需要 {min} 个可用的动作',
    'unknown-child': '编译器不读取 {name}，将忽略',
    'unknown-attribute': '编译器不读取属性 {name}，将忽略',
    'duplicate-child': '{name} 重复，编译器只读第一个',
    'number-misread': '“{text}”不是{what}，将按 {read} 读取',
    'number-overflow': '超出范围 {range}，只保存低位',
    'text-cut': '超过 {max} 字节，将被截断',
    'ignored-value': '{name} 不会被读取',
    'unstored-value': '第 {index} 个数不会被保存',
    'zero-size': '{names} 都不能为 0（现为 {values}）',
    'too-many-ids': '只取前 {max} 个动作编号',
    'long-id-token': '动作编号超过 {chars} 个字符，只读前 {chars} 个',
    'invalid-id': '动作列表在无效编号“{token}”处结束',
    'unknown-action-id': ' 引用了未定义的动作 #{id}',
    'missing-name': '缺少动作名称',
    'bad-action-id': '编号必须是非 0 的整数',
    'unknown-action': '没有名为“{name}”的动作',
    'duplicate-action-id': '编号重复',
    'unused-action': ' 未被任何元素使用',
    'kernel-no-size': '{param} 不能为 0',
    'kernel-too-large': '{param} 过大：须小于 {side}（现为 {value}）',
    'kernel-short': '{param} 需要 {cells} 个数，现有 {count} 个',
    'missing-value': '必须设置 {param}',
    'bad-choice': '{param} 的值“{value}”无效',
    'dropped-action': '编译器会丢弃这个动作',
    // The page's own: a make needs a photo the host can hand to the compiler.
    'no-photo': '请先选择照片',
    'preview-photo': '这张照片只能预览：制作需要在 Trelvan 中用“选择照片”选取'
  };

  // The same in English, for pages shown under an English desktop.
  var MESSAGES_EN = {
    'unreadable': 'the definition cannot be read',
    'too-large': 'the definition is beyond what the compiler reads',
    'xml-syntax': 'not well-formed XML: {detail}',
    'no-root': 'the definition has no root element',
    'second-root': 'an element follows the root; the compiler reads only the first',
    'no-header': 'the header is missing',
    'bad-version': 'the version must be {required} (it is {value})',
    'no-elements': 'the elements are missing',
    'no-actions': 'the actions are missing',
    'element-count': '{min} to {max} elements with a width and height other than 0 are needed ({count} now)',
    'no-usable-action': 'at least {min} usable action is needed',
    'unknown-child': 'the compiler does not read {name}; it is ignored',
    'unknown-attribute': 'the compiler does not read the attribute {name}; it is ignored',
    'duplicate-child': '{name} appears twice; the compiler reads the first',
    'number-misread': '"{text}" is not a valid {what}; it reads as {read}',
    'number-overflow': 'outside {range}; only the low bits are stored',
    'text-cut': 'longer than {max} bytes; it will be cut',
    'ignored-value': '{name} is not read',
    'unstored-value': 'number {index} is not stored',
    'zero-size': '{names} must not be 0 (now {values})',
    'too-many-ids': 'only the first {max} action ids count',
    'long-id-token': 'an action id longer than {chars} characters is read from its first {chars}',
    'invalid-id': 'the action list ends at the invalid id "{token}"',
    'unknown-action-id': ' uses the undefined action #{id}',
    'missing-name': 'the action has no name',
    'bad-action-id': 'the id must be an integer other than 0',
    'unknown-action': 'there is no action named "{name}"',
    'duplicate-action-id': 'the id is used twice',
    'unused-action': ' is used by no element',
    'kernel-no-size': '{param} must not be 0',
    'kernel-too-large': '{param} is too large: it must be below {side} (now {value})',
    'kernel-short': '{param} needs {cells} numbers, has {count}',
    'missing-value': '{param} must be set',
    'bad-choice': '"{value}" is not a valid {param}',
    'dropped-action': 'the compiler drops this action',
    'no-photo': 'choose a photo first',
    'preview-photo': 'this photo is a preview only: choose it with "选择照片" in Trelvan to make the frame'
  };

  // What a value should have been, for "number-misread".
  var KIND_WORDS = {
    zh: { int: '整数', float: '数', colour: '颜色 r,g,b,a' },
    en: { int: 'integer', float: 'number', colour: 'colour r,g,b,a' }
  };

  // A finding's text; `language` "en" for English, Chinese otherwise.
  function message(ruleId, args, language) {
    var table = language === 'en' ? MESSAGES_EN : MESSAGES;
    if (args && args.kind) args.what = KIND_WORDS[language === 'en' ? 'en' : 'zh'][args.kind];
    var template = Object.prototype.hasOwnProperty.call(table, ruleId) ? table[ruleId] : ruleId;
    return template.replace(/\{(\w+)\}/g, function (match, name) {
      return args && args[name] !== undefined ? String(args[name]) : match;
    });
  }

  // The rule of that id in the schema; a page rule (level error, no result code) for the page's
  // own ids.
  function rule(schema, id) {
    var rules = catalogue(schema).rules;
    if (Object.prototype.hasOwnProperty.call(rules, id)) return rules[id];
    return { id: id, level: 'error', result: 0, limits: {} };
  }

  function limit(schema, id, name) { return rule(schema, id).limits[name]; }

  // The parameter that gives a kernel's side: the one its row names (the schema takes it from the
  // rule book).
  function kernelSizeParam(schemaAction, kernelParam) {
    var params = schemaAction.params;
    for (var i = 0; i < params.length; ++i) if (params[i].path === kernelParam.sizeParam) return params[i];
    return null;
  }

  // ---- Checks -----------------------------------------------------------------------------------

  function rangeText(param) {
    if (param.min === undefined || param.max === undefined) return '';
    if (param.storage === 'i32') return '32 位整数';
    return param.min + '..' + param.max;
  }

  // Integers read as "%d,%d,..." reads them: blanks before each number, a comma directly after
  // each but the last; `used` is how much of the text that took.
  function scanInts(text, max) {
    var numbers = [];
    var pos = 0;
    var re = /^[ \t\n\v\f\r]*[+-]?[0-9]+/;
    while (numbers.length < max) {
      var match = re.exec(text.slice(pos));
      if (!match) break;
      numbers.push(readInt(match[0]));
      pos += match[0].length;
      if (numbers.length === max || text.charAt(pos) !== ',') break;
      ++pos;
    }
    return { numbers: numbers, used: pos };
  }

  // A finding on one value that the compiler accepts but would store otherwise than it reads:
  // { rule, args } or null.
  function valueFinding(param, value) {
    if (value === undefined || value === null) return null;
    var text = compilerText(value);
    switch (param.kind) {
      case 'int':
        if (!isIntegerText(text)) {
          return { rule: 'number-misread', args: { text: text, kind: 'int', read: readInt(text) } };
        }
        if (param.min !== undefined && param.max !== undefined &&
            (Number(text) < param.min || Number(text) > param.max)) {
          return { rule: 'number-overflow', args: { range: rangeText(param) } };
        }
        return null;
      case 'float':
        return isFloatText(text) ? null
            : { rule: 'number-misread', args: { text: text, kind: 'float', read: readFloat(text) } };
      case 'colour': {
        var scan = scanInts(text, 4);
        var rest = text.slice(scan.used).replace(/^[ \t\n\v\f\r]+/, '');
        if (scan.numbers.length < 4 && rest) {
          return { rule: 'number-misread',
                   args: { text: text, kind: 'colour', read: scan.numbers.join(',') } };
        }
        for (var i = 0; i < scan.numbers.length; ++i) {
          if (scan.numbers[i] < param.min || scan.numbers[i] > param.max) {
            return { rule: 'number-overflow', args: { range: rangeText(param) } };
          }
        }
        return null;
      }
      case 'text':
        if (param.maxBytes !== undefined && utf8Length(text) > param.maxBytes) {
          return { rule: 'text-cut', args: { max: param.maxBytes } };
        }
        return null;
      default:
        return null;
    }
  }

  function valueNote(param, value, language) {
    var finding = valueFinding(param, value);
    return finding ? message(finding.rule, finding.args, language) : null;
  }

  function has(object, key) { return Object.prototype.hasOwnProperty.call(object, key); }

  // Why the compiler would write no record for this action, as the rule book's findings
  // ({ rule, args }, in the order the checker finds them); empty when it would write one.
  function actionFindings(action, schema) {
    var findings = [];
    function found(id, args) { findings.push({ rule: id, args: args || {} }); }
    if (!action.name) {
      found('missing-name');
      return findings;
    }
    if (action.id === 0) found('bad-action-id');
    var known = actionSchema(schema, action.name);
    if (!known) {
      found('unknown-action', { name: action.name });
      return findings;
    }
    if (action.id === 0) return findings;
    var sideLimit = limit(schema, 'kernel-too-large', 'side');
    known.params.forEach(function (param) {
      var value = has(action.params, param.path) ? action.params[param.path] : undefined;
      if (param.kind === 'kernel') {
        var sizeParam = kernelSizeParam(known, param);
        if (!sizeParam) return;
        var sizeText = action.params[sizeParam.path];
        var side = Math.abs(sizeText === undefined ? sizeParam.default : readInt(sizeText));
        if (side === 0) {
          found('kernel-no-size', { param: sizeParam.name });
        } else if (side >= sideLimit) {
          found('kernel-too-large', { param: sizeParam.name, side: sideLimit, value: side });
        } else if (kernelCount(value === undefined ? '' : value) < side * side) {
          found('kernel-short', { param: param.name, cells: side * side,
                                  count: kernelCount(value === undefined ? '' : value) });
        }
        return;
      }
      if (!param.required) return;
      var text = compilerText(value === undefined ? '' : value);
      if (param.kind === 'text') {
        if (text === '') found('missing-value', { param: param.name });
      } else if (param.kind === 'choice') {
        if (text === '') found('missing-value', { param: param.name });
        else if (choiceValue(param, text) === 0) found('bad-choice', { param: param.name, value: text });
      }
    });
    return findings;
  }

  function actionProblems(action, schema) {
    return actionFindings(action, schema).map(function (f) { return message(f.rule, f.args); });
  }

  function actionLabel(action) { return '动作 #' + action.id + ' ' + (action.name || '（无名称）'); }

  // Everything that stands between the design and a frame file, errors first, each a finding of
  // a rule: { level, rule, message, target, code }, where the level and the result code (`code`,
  // 0 when the compile goes on) are the rule's. With `options.photo` given (null when none is
  // chosen), the photo the make needs is checked too.
  function check(design, schema, options) {
    var errors = [];
    var warnings = [];
    function report(id, subject, args, target) {
      var r = rule(schema, id);
      var text = message(id, args);
      var said = !subject ? text.replace(/^ /, '') : text.charAt(0) === ' ' ? subject + text
                                                                            : subject + '：' + text;
      var item = { level: r.level, rule: id, message: said,
                   target: target || null, code: r.result || 0 };
      (r.level === 'error' ? errors : warnings).push(item);
    }
    function valueCheck(param, value, subject, target) {
      var finding = valueFinding(param, value);
      if (finding) report(finding.rule, subject, finding.args, target);
    }

    if (!design.header) {
      report('no-header', '', {}, { type: 'header' });
    } else {
      headerFields(schema).forEach(function (field) {
        var value = design.header[field.child];
        var target = { type: 'header', field: field.child };
        if (field.required !== undefined) {
          var read = value === undefined ? field.default : readInt(value);
          if (read !== field.required) {
            report('bad-version', '', { required: field.required, value: read }, target);
          }
          return;
        }
        valueCheck(field, value, field.child, target);
      });
    }

    var actions = design.actions || [];
    var ids = {};
    actions.forEach(function (action) { ids[action.id] = (ids[action.id] || 0) + 1; });

    if (!design.elements) {
      report('no-elements', '', {}, { type: 'elements' });
    } else {
      var valid = 0;
      // The compiler leaves out an element whose width or height is 0.
      var nonZero = elementAttributes(schema).filter(function (attr) { return attr.nonZero; });
      design.elements.forEach(function (element, index) {
        var target = { type: 'element', index: index };
        var label = '元素 ' + (index + 1);
        var values = nonZero.map(function (attr) { return elementNumber(element, schema, attr.name); });
        if (values.indexOf(0) >= 0) {
          report('zero-size', label, {
            names: nonZero.map(function (attr) { return attr.name; }).join(' 和 '),
            values: values.join('×')
          }, target);
        } else {
          ++valid;
        }
        elementAttributes(schema).forEach(function (attr) {
          valueCheck(attr, element.attrs[attr.name], label + ' ' + attr.name, target);
        });
        if (element.listNote) report(element.listNote.rule, label, element.listNote.args, target);
        element.actions.forEach(function (id) {
          if (!ids[id]) report('unknown-action-id', label, { id: id }, target);
        });
      });
      if (valid < limit(schema, 'element-count', 'min') || valid > limit(schema, 'element-count', 'max')) {
        report('element-count', '', {
          min: limit(schema, 'element-count', 'min'), max: limit(schema, 'element-count', 'max'), count: valid
        }, { type: 'elements' });
      }
    }

    if (!design.actions) {
      report('no-actions', '', {}, { type: 'actions' });
    } else {
      var usable = 0;
      var used = usedIds(design);
      actions.forEach(function (action, index) {
        var target = { type: 'action', index: index, id: action.id };
        var findings = actionFindings(action, schema);
        findings.forEach(function (f) { report(f.rule, actionLabel(action), f.args, target); });
        if (!findings.length) ++usable;
        var known = actionSchema(schema, action.name);
        (known ? known.params : []).forEach(function (param) {
          valueCheck(param, action.params[param.path], actionLabel(action) + ' ' + param.name, target);
        });
        if (ids[action.id] > 1) report('duplicate-action-id', actionLabel(action), {}, target);
        if (action.id !== 0 && !used[action.id]) report('unused-action', actionLabel(action), {}, target);
      });
      var least = limit(schema, 'no-usable-action', 'min');
      if (usable < least) report('no-usable-action', '', { min: least }, { type: 'actions' });
    }

    if (options && options.photo !== undefined) {
      if (!options.photo) {
        report('no-photo', '', {}, { type: 'photo' });
      } else if (!options.photo.address) {
        report('preview-photo', '', {}, { type: 'photo' });
      }
    }
    return errors.concat(warnings);
  }

  // The result code the compiler would end with: that of the first error that ends a compile.
  function resultCode(problems) {
    for (var i = 0; i < problems.length; ++i) {
      if (problems[i].level === 'error' && problems[i].code) return problems[i].code;
    }
    return 0;
  }

  // What the compiler's checker would say of a definition text: whether it parses, the result
  // code, and the ids of the rules found as errors (each once, sorted).
  function verdict(text, schema) {
    var parsedText = parse(text, schema);
    if (!parsedText.ok) return { parsed: false, code: null, errors: ['xml-syntax'] };
    if (parsedText.bounds) {
      return { parsed: true, code: rule(schema, 'too-large').result || 0, errors: ['too-large'] };
    }
    var problems = check(parsedText.design, schema);
    var errors = {};
    problems.forEach(function (p) { if (p.level === 'error') errors[p.rule] = true; });
    return { parsed: true, code: resultCode(problems), errors: Object.keys(errors).sort() };
  }

  function unusedActionIds(design) {
    var used = usedIds(design);
    return (design.actions || []).filter(function (action) { return !used[action.id]; })
        .map(function (action) { return action.id; });
  }

  // ---- The photo's address ----------------------------------------------------------------------

  // The address handed to the compile: the host decodes "+" and %XX once, so a path is escaped
  // for exactly that ("%" and "+"), whatever escaping the address it came with used.
  function makeAddress(photo) {
    var path = photo.path;
    if (!path && /^file:\/\//i.test(photo.address || '')) {
      try {
        path = decodeURIComponent(photo.address.replace(/^file:\/\/[^/]*/i, ''));
      } catch (e) {
        path = null;
      }
    }
    if (!path) return String(photo.address || '').replace(/\+/g, '%2B');
    return 'file://' + path.replace(/%/g, '%25').replace(/\+/g, '%2B');
  }

  // The address an <img> needs for a local path.
  function fileAddress(path) {
    return 'file://' + path.split('/').map(encodeURIComponent).join('/');
  }

  global.VmxModel = {
    condense: condense,
    compilerText: compilerText,
    readInt: readInt,
    readFloat: readFloat,
    utf8Length: utf8Length,
    cutToBytes: cutToBytes,
    actionSchema: actionSchema,
    headerFields: headerFields,
    elementAttributes: elementAttributes,
    maxElements: maxElements,
    maxIds: maxIds,
    catalogueGroups: catalogueGroups,
    kernelSizeParam: kernelSizeParam,
    rule: rule,
    limit: limit,
    message: message,
    messages: MESSAGES,
    messagesEn: MESSAGES_EN,
    valueFinding: valueFinding,
    actionFindings: actionFindings,
    resultCode: resultCode,
    verdict: verdict,
    boundsFinding: boundsFinding,
    kernelCount: kernelCount,
    choiceValue: choiceValue,
    parseIdList: parseIdList,
    parse: parse,
    serialize: serialize,
    newDesign: newDesign,
    clone: clone,
    nextActionId: nextActionId,
    addAction: addAction,
    findAction: findAction,
    removeActionAt: removeActionAt,
    addElement: addElement,
    attachAction: attachAction,
    moveItem: moveItem,
    elementNumber: elementNumber,
    rangeText: rangeText,
    valueNote: valueNote,
    actionProblems: actionProblems,
    check: check,
    unusedActionIds: unusedActionIds,
    makeAddress: makeAddress,
    fileAddress: fileAddress
  };
})(window);
