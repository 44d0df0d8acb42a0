// Stand-ins for what Trelvan gives the designer: the second object answers from a script (the
// photo named by window.TEST_PHOTO, set by the runner, with a key of the host's cache; the file a
// test puts in window.testOpened; the photo itself as the preview; the checker's answer a test
// puts in window.testFindings, none by default), and window.external records each make.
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
  function address() { return 'file://' + path().split('/').map(encodeURIComponent).join('/'); }
  // The preview's stand-in draws nothing: it answers with the photo itself, one frame, and
  // records what it was asked (window.testPreviews).
  var PHOTO_KEY = new Array(65).join('a') + '.jpg';
  var previews = [];
  window.testPreviews = previews;
  window.trelvanSite = {
    choosePhoto: function () {
      return Promise.resolve({
        address: address(),
        path: path(),
        name: path().split('/').pop(),
        photo: PHOTO_KEY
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
    listFonts: function () { return Promise.resolve(['DejaVu Sans', '文泉驿微米黑']); },
    previewLimits: function () {
      return Promise.resolve({ minFit: 16, maxFit: 4096, maxFrame: 9999, maxPhotoBytes: 64 << 20 });
    },
    // The page's part is to show what the checker says; what it says is the host's test.
    checkDefinition: function (text, language) {
      window.testChecked = { text: String(text), language: String(language) };
      return Promise.resolve({ resultCode: 0, resultMeaning: 'success',
                               findings: window.testFindings || [] });
    },
    renderPreview: function (text, photo, fit, frame) {
      previews.push({ text: String(text), photo: String(photo), fit: String(fit), frame: String(frame) });
      if (photo !== PHOTO_KEY) return Promise.reject(new Error('renderPreview: not a photo of the cache'));
      return Promise.resolve({ image: address(), width: 0, height: 0, frame: 0, frames: 1, delay: 100,
                               notes: [] });
    }
  };
})();
