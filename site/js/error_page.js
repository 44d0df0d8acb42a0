// The load-failure page: shows the address and the error from its query (?url=&error=) and goes
// back to the address on "重试". Only web and file addresses are followed, so a crafted query
// cannot make the button run script.
(function () {
  'use strict';
  var query = new URLSearchParams(window.location.search);
  var url = query.get('url') || '';
  var error = query.get('error') || '';
  var address = document.getElementById('address');
  var retry = document.getElementById('retry');
  if (url) {
    address.textContent = url;
    address.className = '';
  }
  if (error) {
    document.getElementById('error').textContent = error;
    document.getElementById('error').className = '';
  }
  if (/^(https?|file):/i.test(url)) {
    retry.disabled = false;
    retry.addEventListener('click', function () { window.location.href = url; });
    retry.focus();
  }
})();
