// The definition text in both directions: a document parsed into a design (model.js's shape) as
// the compiler reads it, and a design written back as the text the compiler is given.
(function (global, Model) {
  'use strict';

  var XHTML = 'http://www.w3.org/1999/xhtml';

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
      if (node.nodeType === 4) return node.data.replace(/[\t\n\r ]/g, Model.hardChar);
      return null;
    }
    return null;
  }

  // Attribute values are not condensed, so their references need no stand-ins.
  function attribute(node, name) { return node.getAttribute(name).replace(Model.HARD, Model.softChar); }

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

  // { ok: true, design } for a well-formed definition, or { ok: false, line, column, message }.
  function parse(text, schema) {
    if (!/\S/.test(text)) return { ok: false, line: 1, column: 1, message: '定义为空' };
    var doc = new DOMParser().parseFromString(Model.hardenReferences(text), 'application/xml');
    var error = parseError(doc);
    if (error) return error;
    var root = doc.documentElement;
    var design = { root: root.nodeName, header: null, elements: null, actions: null };

    var header = childElement(root, 'header');
    if (header) {
      design.header = {};
      Model.headerFields(schema).forEach(function (field) {
        var child = childElement(header, field.child);
        var value = child && elementText(child);
        if (value !== null && value !== undefined) design.header[field.child] = value;
      });
    }

    var elements = childElement(root, 'elements');
    if (elements) {
      var listName = Model.idListName(schema);
      design.elements = childElements(elements, 'element').map(function (node) {
        var element = { attrs: {}, actions: [] };
        Model.elementAttributes(schema).forEach(function (attr) {
          if (node.hasAttribute(attr.name)) element.attrs[attr.name] = attribute(node, attr.name);
        });
        element.actions = Model.parseIdList(node.hasAttribute(listName) ? attribute(node, listName) : '', schema);
        return element;
      });
    }

    var actions = childElement(root, 'actions');
    if (actions) {
      design.actions = childElements(actions, 'action').map(function (node) {
        var action = {
          name: node.hasAttribute('name') ? attribute(node, 'name') : '',
          id: node.hasAttribute('id') ? Model.readInt(attribute(node, 'id')) : 0,
          params: {},
          groups: {}
        };
        var known = Model.actionSchema(schema, action.name);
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
    return { ok: true, design: design };
  }

  // ---- Design to definition text ----------------------------------------------------------------

  // Characters XML 1.0 cannot carry at all are dropped rather than written into a broken file.
  function xmlChars(text) {
    return String(text).replace(/[\x00-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/g, '');
  }

  function escapeText(text) {
    return Model.hardReferences(xmlChars(text).replace(/&/g, '&amp;').replace(/</g, '&lt;')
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
      Model.headerFields(schema).forEach(function (field) {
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
        var listName = Model.idListName(schema);
        design.elements.forEach(function (element) {
          var pairs = [];
          Model.elementAttributes(schema).forEach(function (attr) {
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
          var known = Model.actionSchema(schema, action.name);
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
          (action.extra || []).forEach(function (raw) { children.push('      ' + Model.hardReferences(raw)); });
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

  Model.parse = parse;
  Model.serialize = serialize;
})(window, window.VmxModel);
