// The designer's model: a frame design, its definition text in both directions, action ids, and
// the readings the forms are shaped by. No page, no storage, no checks (the host's checker finds
// what is wrong): the catalogue of the format (window.VMX_SCHEMA, generated from the compiler's own
// tables) is passed in, and every value is read the way the compiler reads it, so what the page
// shows is what the frame gets.
//
// A design mirrors a definition document:
//   { root: "frame",
//     header:   null | { <child name>: text, ... }            (only the children present)
//     elements: null | [ { attrs: { left: "4", ... }, actions: [ids] } ]
//     actions:  null | [ { name, id, params: { <path>: text }, groups: { <path>: true },
//                          extra: [ children the catalogue does not name, as written ] } ] }
// null stands for a section the document lacks. Values stay texts as written ("" is an attribute
// that is present but empty), so a design written back gives the compiler the same input.
(function (global) {
  'use strict';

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

  // ---- The element's list of action ids ---------------------------------------------------------

  // Ids as the compiler takes them: comma-separated tokens, each read from its first characters
  // as the compiler reads them, the list ending at the first token that reads as 0 and after the
  // maximum count. What the compiler says of the ids it leaves out is the host checker's.
  function parseIdList(text, schema) {
    var limit = maxIds(schema);
    var tokenChars = catalogue(schema).rules['long-id-token'].limits.chars;
    var ids = [];
    var pos = 0;
    text = String(text || '');
    while (pos < text.length && ids.length < limit) {
      var comma = text.indexOf(',', pos);
      var end = comma < 0 ? text.length : comma;
      var id = readInt(text.slice(pos, end).slice(0, tokenChars));
      if (id === 0) break;
      ids.push(id);
      if (comma < 0) break;
      pos = comma + 1;
    }
    return ids;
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
      actions: []
    });
    return design.elements.length - 1;
  }

  function attachAction(design, schema, elementIndex, id) {
    var element = design.elements && design.elements[elementIndex];
    if (!element || element.actions.length >= maxIds(schema) || id === 0) return false;
    element.actions.push(id);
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



  // ---- Kernels and ranges ------------------------------------------------------------------------

  // The parameter that gives a kernel's side: the one its row names (the schema takes it from the
  // rule book).
  function kernelSizeParam(schemaAction, kernelParam) {
    var params = schemaAction.params;
    for (var i = 0; i < params.length; ++i) if (params[i].path === kernelParam.sizeParam) return params[i];
    return null;
  }

  function rangeText(param) {
    if (param.min === undefined || param.max === undefined) return '';
    if (param.storage === 'i32') return '32 位整数';
    return param.min + '..' + param.max;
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
    kernelCount: kernelCount,
    parseIdList: parseIdList,
    idListName: function (schema) { return catalogue(schema).idList.name; },
    // For definition_text.js, which reads and writes the references the compiler keeps.
    hardenReferences: hardenReferences,
    hardReferences: hardReferences,
    hardChar: hardChar,
    softChar: softChar,
    HARD: HARD,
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
    makeAddress: makeAddress,
    fileAddress: fileAddress
  };
})(window);
