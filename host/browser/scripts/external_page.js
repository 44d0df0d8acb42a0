(function () {
  'use strict';
  var methods = $METHODS$;
  var cap = $CAP$;
  var apply = Reflect.apply, defineProperty = Object.defineProperty, reflectGet = Reflect.get;
  var Custom = CustomEvent, TypeErr = TypeError, RangeErr = RangeError, Err = Error;
  var toText = String, parse = parseInt;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var unlisten = EventTarget.prototype.removeEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var indexOf = String.prototype.indexOf, slice = String.prototype.slice;
  var codeAt = String.prototype.charCodeAt, fromCode = String.fromCharCode;
  var doc = document;
  var errors = { TypeError: TypeErr, RangeError: RangeErr };

  function argument(value, name) {
    if (value === undefined) return '';
    if (value === null) throw new TypeErr(name + ': an argument is null');
    return toText(value);
  }

  function call(name, arity, args) {
    if (args.length !== arity) throw new TypeErr(name + ' takes ' + arity + ' arguments');
    var texts = [name], total = 0;
    for (var i = 0; i < arity; i++) {
      texts[1 + i] = argument(args[i], name);
      total += texts[1 + i].length;
    }
    // Checked here too, so an oversized call is not even copied to the host's world.
    if (total > cap) throw new RangeErr(name + ': the arguments exceed ' + cap + ' bytes');
    var answer;
    function onAnswer(event) { answer = apply(detailOf, event, []); }
    apply(listen, doc, ['$ANSWER_EVENT$', onAnswer]);
    try {
      apply(dispatch, doc, [new Custom('$CALL_EVENT$', { detail: texts })]);
    } finally {
      apply(unlisten, doc, ['$ANSWER_EVENT$', onAnswer]);
    }
    if (typeof answer !== 'string') throw new Err(name + ': the host did not answer');
    var colon = apply(indexOf, answer, [':']);
    var kind = apply(slice, answer, [0, colon]), text = apply(slice, answer, [colon + 1]);
    if (kind === 'ok') return parse(text, 10);
    var Thrown = errors[kind] || Err;
    throw new Thrown(text);
  }

  var functions = Object.create(null);
  Object.keys(methods).forEach(function (key) {
    var name = methods[key][0], arity = methods[key][1];
    functions[key] = function () { return call(name, arity, arguments); };
  });
  // Names match without regard to ASCII case only, as the host's table does: a Unicode-aware
  // lower-casing would let the Kelvin sign stand for "k".
  function asciiLower(text) {
    var out = '';
    for (var i = 0; i < text.length; i++) {
      var c = apply(codeAt, text, [i]);
      out += fromCode(c >= 65 && c <= 90 ? c + 32 : c);
    }
    return out;
  }
  function lookup(property) {
    if (typeof property !== 'string') return undefined;
    return functions[asciiLower(property)];
  }
  var external = new Proxy({}, {
    get: function (target, property, receiver) {
      var f = lookup(property);
      return f !== undefined ? f : reflectGet(target, property, receiver);
    },
    has: function (target, property) {
      return lookup(property) !== undefined || property in target;
    }
  });
  try {
    defineProperty(window, 'external',
                   { value: external, writable: false, enumerable: true, configurable: false });
  } catch (e) {}
})();
