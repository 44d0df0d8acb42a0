// The designer after a restart (TRELVAN_TEST_SCRIPT): the design of the last run is back; a frame
// file opened through the host (its photo taken out of it) is made again through FinishMake.
var D = window.VmxDesigner;
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
function base64(text) {
  var bytes = new TextEncoder().encode(text), binary = '';
  for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}
expect(D && await D.ready, 'the designer did not start');
console.log('RESTORED ' + base64(D.shownText()));
expect(D.photo() && D.photo().name === 'photo.jpg', 'the photo after a restart: ' +
       JSON.stringify(D.photo()));

D.newDesign();
console.log('STEP open');
var opened = await D.openDesign();
expect(opened && opened.ok, 'open: ' + JSON.stringify(opened) + ' ' + D.outcome());
var photo = D.photo();
expect(photo && /\/trelvan\/photos\/[0-9a-f]{64}\.jpg$/.test(photo.address) && photo.width === 64,
       'the frame\'s photo: ' + JSON.stringify(photo));
expect(D.design().elements.length === 2 && D.design().actions.length === 3,
       'the frame\'s design: ' + D.shownText());

console.log('STEP make');
var made = await D.make();
expect(made.ok && made.outcome, 'make: ' + JSON.stringify(made));
return made.outcome.state + ' ' + made.outcome.path;
