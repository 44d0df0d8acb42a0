// The load-failure page, loaded with a query naming an address and an error: it shows both as
// text, "重试" goes back to a web or file address, and any other kind of address is not followed.
// Runs after each load; the second case is reached by changing the query.
function expect(condition, message) {
  if (!condition) {
    document.title = 'FAIL ' + message;
    throw new Error(message);
  }
}
var address = document.getElementById('address').textContent;
var error = document.getElementById('error').textContent;
var retry = document.getElementById('retry');
if (!sessionStorage.getItem('second')) {
  expect(address === 'https://www.example.test/a?b=1&c=<i>', 'address shown: ' + address);
  expect(error === 'Error resolving "www.example.test"', 'error shown: ' + error);
  expect(!document.querySelector('i'), 'the address was read as markup');
  expect(!retry.disabled, 'retry offered for a web address');
  expect(/html\/zuvuzedu_ol\.html$/.test(document.querySelector('a').href), 'a link to the designer');
  sessionStorage.setItem('second', '1');
  location.search = '?url=' + encodeURIComponent('javascript:document.title="FAIL followed"') +
                    '&error=x';
  return 'second case';
}
retry.click();
expect(retry.disabled, 'retry offered for a script address');
sessionStorage.clear();
document.title = 'PASS error page';
