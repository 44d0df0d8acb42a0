// The designer started with a design file (TRELVAN_TEST_SCRIPT): once the page is ready, the file
// is open as if chosen through 打开…, a frame file with its photo. When the restored design has
// unsaved changes the page asks first; the question goes to standard error (STEP asked) for the
// shell script to answer with the keyboard, and the design shown after the answer is described.
var D = window.VmxDesigner;
if (!D) throw new Error('the designer did not start');
var question = document.getElementById('question');
var started = false;
D.ready.then(function () { started = true; }, function () { started = true; });
for (var i = 0; i < 600 && !started && question.hidden; i++) {
  await new Promise(function (resolve) { setTimeout(resolve, 50); });
}
if (!question.hidden) {
  console.log('STEP asked ' + document.getElementById('question-text').textContent +
              ' [' + document.activeElement.textContent + ']');
}
if (!(await D.ready)) throw new Error('the designer did not start');
var design = D.design();
var photo = D.photo();
return D.outcome() + ' | ' + (design.header || {}).name + ' | ' + design.elements.length +
    ' elements, ' + design.actions.length + ' actions | ' +
    (photo ? photo.width + 'x' + photo.height : 'no photo') + ' | ' +
    (D.isDirty() ? 'unsaved' : 'saved');
