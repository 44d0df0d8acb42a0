// Run by Trelvan in each page it shows (TRELVAN_TEST_SCRIPT): what the page is, whether it has the
// local site's object and what that answers, whether a frame or a call made by hand gets it.
// Returns one line of JSON for e2e_site.sh.
var out = { href: location.href, title: document.title, site: typeof window.trelvanSite };
if (window.trelvanSite) out.outcome = (await window.trelvanSite.lastOutcome()).state;
if (window.VmxDesigner) {
  out.ready = await window.VmxDesigner.ready;
  out.actions = window.VMX_SCHEMA ? window.VMX_SCHEMA.actions.length : 0;
}
var retry = document.getElementById('retry');
if (retry) {
  out.retry = retry.textContent + (retry.disabled ? ' disabled' : '');
  out.address = document.getElementById('address').textContent;
  out.error = document.getElementById('error').textContent;
  out.designer = document.querySelector('a[href="html/zuvuzedu_ol.html"]').href;
}
// A frame of the page never gets the object.
var frame = document.createElement('iframe');
document.body.appendChild(frame);
out.frame = typeof frame.contentWindow.trelvanSite;
// A call made by hand, without the script's key.
var request = new XMLHttpRequest();
request.open('POST', 'trelvan-external://site/batchMode', false);
try {
  request.send('0:,7:file://,3:top,1:x,');
  out.byHand = request.status;
} catch (e) {
  out.byHand = 'threw';
}
return JSON.stringify(out);
