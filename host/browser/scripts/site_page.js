(function () {
  'use strict';
  if (window.top !== window) return;
  var methods = $METHODS$;
  var cap = $CAP$;
  var apply = Reflect.apply, defineProperty = Object.defineProperty, freeze = Object.freeze;
  var Custom = CustomEvent, Promised = Promise, Err = Error, RangeErr = RangeError;
  var toText = String, parseJson = JSON.parse;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var indexOf = String.prototype.indexOf, slice = String.prototype.slice;
  var doc = document;
  var pending = Object.create(null), next = 1;

  // Answers: "<id>:ok:<JSON>" or "<id>:error:<reason>".
  apply(listen, doc, ['$ANSWER_EVENT$', function (event) {
    var answer = apply(detailOf, event, []);
    if (typeof answer !== 'string') return;
    var first = apply(indexOf, answer, [':']);
    var second = apply(indexOf, answer, [':', first + 1]);
    var id = apply(slice, answer, [0, first]);
    var kind = apply(slice, answer, [first + 1, second]), text = apply(slice, answer, [second + 1]);
    var settle = pending[id];
    if (!settle) return;
    delete pending[id];
    settle(kind, text);
  }]);

  function send(id, name, texts) {
    var detail = [id, name];
    for (var i = 0; i < texts.length; i++) detail[2 + i] = texts[i];
    apply(dispatch, doc, [new Custom('$CALL_EVENT$', { detail: detail })]);
  }

  function call(name, arity, args) {
    return new Promised(function (resolve, reject) {
      var texts = [], total = 0;
      for (var i = 0; i < arity; i++) {
        texts[i] = args[i] === undefined || args[i] === null ? '' : toText(args[i]);
        total += texts[i].length;
      }
      if (total > cap) {
        reject(new RangeErr(name + ': the arguments exceed ' + cap + ' bytes'));
        return;
      }
      var id = toText(next++);
      pending[id] = function (kind, text) {
        if (kind !== 'ok') {
          reject(new Err(name + ': ' + text));
          return;
        }
        try {
          resolve(parseJson(text));
        } catch (e) {
          reject(new Err(name + ': the host answered no JSON'));
        }
      };
      send(id, name, texts);
      // The host's world answers at once when it refuses, else once the host has.
    });
  }

  var site;  // undefined until asked, then the object or null
  function admitted() {
    var answer;
    pending['0'] = function (kind, text) { answer = kind === 'ok' && text === 'true'; };
    send('0', '', []);
    delete pending['0'];
    return answer === true;
  }
  function theObject() {
    if (site === undefined) {
      site = null;
      if (admitted()) {
        var object = {};
        for (var m = 0; m < methods.length; m++) {
          (function (name, arity) {
            object[name] = function () { return call(name, arity, arguments); };
          })(methods[m][0], methods[m][1]);
        }
        site = freeze(object);
      }
    }
    return site === null ? undefined : site;
  }
  defineProperty(window, 'trelvanSite', { get: theObject, enumerable: false, configurable: false });
})();
