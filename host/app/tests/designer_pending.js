// The designer started with a design file (TRELVAN_TEST_SCRIPT): once the page is ready, the file
// is open as if chosen through 打开…, a frame file with its photo.
var D = window.VmxDesigner;
if (!D || !(await D.ready)) throw new Error('the designer did not start');
var design = D.design();
var photo = D.photo();
return D.outcome() + ' | ' + (design.header || {}).name + ' | ' + design.elements.length +
    ' elements, ' + design.actions.length + ' actions | ' +
    (photo ? photo.width + 'x' + photo.height : 'no photo');
