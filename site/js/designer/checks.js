// The host's checks of the definition, and its findings kept for the problems list and the fields.
(function (global, D) {
  'use strict';
  var Forms = D.Forms, site = D.site;

  // The page finds nothing wrong itself: after each change (once changes pause, as the preview
  // does) the definition a make would send goes to the host, whose checker answers each finding
  // with its rule, result code, place and the rule's words in the page's language. A newer
  // change overtakes an older check; only the answer about the text the page holds is shown.
  // The places are those of that text, which the page writes one element, action or value to a
  // line, so a place also names the part of the design it is in.
  var CHECK_DELAY = 60;
  var CHECK_RETRIES = 20;
  var CHECK_RETRY_DELAY = 250;  // ms
  var checks = {
    text: null,       // the text the findings are about
    findings: [],     // as the host answers them, each with its `target`
    resultCode: 0,
    wanted: '',       // the text to check next
    timer: 0,
    asked: 0,         // the number of the latest request
    busy: false,
    error: null,      // why the last check failed
    retries: 0,       // refusals of the current text so far
    settled: []       // resolvers waiting for the checks to be up to date
  };

  function checksAvailable() { return !!(site && typeof site.checkDefinition === 'function'); }

  // After a change: checks `text` once changes have paused; `now`, without waiting.
  function scheduleCheck(text, now) {
    checks.wanted = text;
    checks.retries = 0;
    if (checks.timer) clearTimeout(checks.timer);
    checks.timer = 0;
    if (!checksAvailable() || (checks.text === text && !checks.error)) {
      settleChecks();
      return;
    }
    checks.timer = setTimeout(requestCheck, now ? 0 : CHECK_DELAY);
  }

  function requestCheck() {
    checks.timer = 0;
    var text = checks.wanted;
    var id = ++checks.asked;
    checks.busy = true;
    site.checkDefinition(text, Forms.language()).then(function (answer) {
      if (id !== checks.asked || !answer || answer.superseded) return;
      checks.busy = false;
      checks.error = null;
      checks.text = text;
      checks.resultCode = answer.resultCode | 0;
      var places = partsByLine(text);
      checks.findings = (answer.findings || []).map(function (f) {
        f.target = targetOf(f, places);
        return f;
      });
      showFindings();
      settleChecks();
    }, function (error) {
      if (id !== checks.asked) return;
      checks.busy = false;
      // Refused while another call runs (a dialog of the host's is open): asked again shortly, a
      // few times. Refused for good (a definition past the bridge's cap): said, and the next
      // change asks again.
      if (checks.retries < CHECK_RETRIES) {
        ++checks.retries;
        checks.timer = setTimeout(requestCheck, CHECK_RETRY_DELAY);
        return;
      }
      checks.error = error.message;
      checks.text = null;
      checks.findings = [];
      showFindings();
      settleChecks();
    });
  }

  // The findings arrive after the change that asked for them: the list and the fields showing
  // them are redrawn then. Until then the last ones stay, rather than blinking at every key.
  function showFindings() {
    D.refreshHeader();
    D.refreshElementFields();
    D.renderActionList();
    D.refreshActionDetail();
    D.renderProblems();
  }

  function settleChecks() {
    if (checks.timer || checks.busy) return;
    var waiting = checks.settled;
    checks.settled = [];
    waiting.forEach(function (resolve) { resolve(checkState()); });
  }

  // Resolves once the findings are about the text last changed (at once without the host).
  function checkSettled() {
    return new Promise(function (resolve) {
      checks.settled.push(resolve);
      if (checks.timer) {
        clearTimeout(checks.timer);
        requestCheck();
      }
      settleChecks();
    });
  }

  function checkState() {
    return { available: checksAvailable(), current: checks.text === checks.wanted,
             resultCode: checks.resultCode, error: checks.error,
             findings: checks.findings.map(function (f) {
               return { rule: f.rule, code: f.code, level: f.level, line: f.line, column: f.column,
                        words: f.words, message: f.message };
             }) };
  }

  // ---- Places to parts --------------------------------------------------------------------------

  // For each line of a text the page wrote (definition_text.js's layout), the part it holds:
  // { type: 'header', field }, { type: 'element', index, line }, { type: 'action', index, line,
  // path } or a section ({ type: 'elements' }, ...); null for the others.
  function partsByLine(text) {
    var lines = text.split('\n');
    var parts = [null];
    var section = null, element = -1, action = -1, open = null, path = [];
    lines.forEach(function (line) {
      var m;
      var part = null;
      if (/^\s*<header>/.test(line)) {
        section = 'header';
        part = { type: 'header' };
      } else if (/^\s*<elements\b/.test(line)) {
        section = 'elements';
        part = { type: 'elements' };
      } else if (/^\s*<actions\b/.test(line)) {
        section = 'actions';
        part = { type: 'actions' };
      } else if (section === 'elements' && /^\s*<element\b/.test(line)) {
        part = { type: 'element', index: ++element, line: line };
      } else if (section === 'actions' && /^\s*<action\b/.test(line)) {
        part = { type: 'action', index: ++action, line: line };
        open = /\/>\s*$/.test(line) ? null : part;
        path = [];
      } else if (open && /^\s*<\/action>/.test(line)) {
        part = { type: 'action', index: open.index };
        open = null;
      } else if (open && (m = /^\s*<([\w.-]+)(\/?)>(?:.*<\/\1>)?\s*$/.exec(line))) {
        part = { type: 'action', index: open.index, path: path.concat(m[1]).join('/') };
        if (!m[2] && !/<\//.test(line)) path.push(m[1]);
      } else if (open && /^\s*<\//.test(line)) {
        path.pop();
        part = { type: 'action', index: open.index, path: path.join('/') };
      } else if (section === 'header' && (m = /^\s*<([\w.-]+)>/.exec(line))) {
        part = { type: 'header', field: m[1] };
      }
      parts.push(part);
    });
    return parts;
  }

  // The attribute of a written line that a column falls in.
  function attributeAt(line, column) {
    var re = /\s([\w.-]+)="[^"]*"/g, m;
    while ((m = re.exec(line))) {
      if (column - 1 >= m.index && column - 1 < m.index + m[0].length) return m[1];
    }
    return null;
  }

  // Where a finding leads: the part of the design at its place; for findings about a whole
  // section (no place in the text), the section.
  var SECTION_OF = {
    'no-header': 'header', 'no-elements': 'elements', 'element-count': 'elements',
    'no-actions': 'actions', 'no-usable-action': 'actions'
  };

  function targetOf(finding, places) {
    var part = finding.line > 0 ? places[finding.line] : null;
    if (!part) {
      var section = SECTION_OF[finding.rule];
      return section ? { type: section } : { type: 'text', line: finding.line };
    }
    var target = { type: part.type, index: part.index, line: finding.line };
    if (part.field) target.field = part.field;
    if (part.path) target.field = part.path;
    if (part.line && finding.column > 0) {
      var name = attributeAt(part.line, finding.column);
      if (name && (part.type === 'element' || (name !== 'name' && name !== 'id'))) target.field = name;
    }
    return target;
  }

  // The findings about one part ({ type, index }), and with `field`, about that value only.
  function findingsFor(type, index, field) {
    return checks.findings.filter(function (f) {
      var t = f.target;
      return t.type === type && (index === undefined || t.index === index) &&
          (field === undefined || t.field === field);
    });
  }

  // What the host's checker says of one value, in words, for the field showing it.
  function remarkFor(type, index, field) {
    return findingsFor(type, index, field).map(function (f) { return f.words; }).join('；');
  }

  D.checks = checks;
  D.checksAvailable = checksAvailable;
  D.scheduleCheck = scheduleCheck;
  D.checkSettled = checkSettled;
  D.checkState = checkState;
  D.findingsFor = findingsFor;
  D.remarkFor = remarkFor;
})(window, window.VmxDesignerParts);
