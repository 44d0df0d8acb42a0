// Stand-ins for what Trelvan gives the designer: the second object answers from a script (the
// photo named by window.TEST_PHOTO, set by the runner; the file a test puts in
// window.testOpened), and window.external records each make.
(function () {
  'use strict';
  var made = [];
  window.testMade = made;
  Object.defineProperty(window, 'external', {
    configurable: true,
    value: {
      FinishMake: function (definition, photoAddress) {
        made.push({ definition: String(definition), photoAddress: String(photoAddress) });
        return 0;
      }
    }
  });
  function path() { return String(window.TEST_PHOTO || ''); }
  window.trelvanSite = {
    choosePhoto: function () {
      return Promise.resolve({
        address: 'file://' + path().split('/').map(encodeURIComponent).join('/'),
        path: path(),
        name: path().split('/').pop()
      });
    },
    openDesign: function () { return Promise.resolve(window.testOpened || null); },
    saveDesign: function (text, name) {
      window.testSaved = { text: String(text), name: String(name) };
      return Promise.resolve({ path: '/tmp/' + name });
    },
    lastOutcome: function () {
      return Promise.resolve(made.length ? { state: 'made', path: '/tmp/frame.vmf', code: 0, reason: '' }
                                         : { state: 'none', path: '', code: 0, reason: '' });
    },
    batchMode: function () { return Promise.resolve(false); },
    listFonts: function () { return Promise.resolve(['DejaVu Sans', '文泉驿微米黑']); }
  };
})();
