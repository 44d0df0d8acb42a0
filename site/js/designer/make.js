// The make: the design handed to the host's compiler, and what became of it.
(function (global, D) {
  'use strict';
  var $ = D.$, Model = D.Model, schema = D.schema, setOutcome = D.setOutcome, site = D.site,
      state = D.state;

  // What FinishMakeBat answers when Trelvan was not started in batch mode: it makes nothing.
  var NOT_BATCH_MODE = -1;

  function lastOutcome() {
    if (!site || typeof site.lastOutcome !== 'function') return Promise.resolve(null);
    return site.lastOutcome().catch(function () { return null; });
  }

  function showOutcome(outcome, code) {
    if (!outcome) {
      setOutcome(code === 0 ? '已交给 Trelvan 制作' : '制作返回 ' + code, code === 0 ? 'ok' : 'error');
    } else if (outcome.state === 'made') {
      setOutcome('已制作：' + outcome.path, 'ok');
    } else if (outcome.state === 'failed') {
      // The host's numbered message, as its error box shows it, and the compiler's reason.
      var said = outcome.message || (outcome.code ? '错误 ' + outcome.code : '');
      setOutcome('制作失败' + (said ? '：' + said : '') + (outcome.reason ? ' ' + outcome.reason : ''),
                 'error');
    } else if (outcome.state === 'cancelled') {
      setOutcome('已取消制作', null);
    } else {
      setOutcome('没有制作幻格', 'error');
    }
  }

  // Waits for the host's checks of the design as it is, hands it to the host unless they (or the
  // page's own words on the photo and the text) find an error, and reports what became of it.
  // Resolves with
  // { ok, problems } when the checks stop it, or { ok, code, outcome } after the host's call.
  function makeFrame(batch) {
    return D.checkSettled().then(function () { return makeChecked(batch); });
  }

  function makeChecked(batch) {
    var stops = D.problems().filter(function (p) { return p.level === 'error'; });
    if (stops.length) {
      setOutcome('无法制作：' + stops[0].message + (stops.length > 1 ? '（共 ' + stops.length + ' 处错误，见下方）' : ''),
                 'error');
      return Promise.resolve({ ok: false, problems: stops });
    }
    var host = global.external;
    var method = batch ? 'FinishMakeBat' : 'FinishMake';
    if (!host || typeof host[method] !== 'function') {
      setOutcome('制作需要在 Trelvan 中打开此页面：这里没有宿主程序。', 'error');
      return Promise.resolve({ ok: false, problems: [], reason: 'no host' });
    }
    // The text pane shows exactly what the host receives.
    D.writeText();
    var text = Model.serialize(state.design, schema);
    var address = Model.makeAddress(state.photo);
    var code;
    setOutcome('正在制作…', null);
    try {
      if (batch) {
        var name = $('batch-name').value.trim() || 'frame01';
        code = host.FinishMakeBat(name, text, address);
      } else {
        code = host.FinishMake(text, address);
      }
    } catch (error) {
      setOutcome('制作失败：' + error.message, 'error');
      return Promise.resolve({ ok: false, problems: [], reason: error.message });
    }
    if (batch && code === NOT_BATCH_MODE) {
      setOutcome('Trelvan 不是以批量模式启动的，无法批量制作', 'error');
      return Promise.resolve({ ok: false, code: code, outcome: null });
    }
    return lastOutcome().then(function (outcome) {
      showOutcome(outcome, code);
      return { ok: outcome ? outcome.state === 'made' : code === 0, code: code, outcome: outcome };
    });
  }

  D.makeFrame = makeFrame;
})(window, window.VmxDesignerParts);
