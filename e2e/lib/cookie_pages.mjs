// The test's own pages that a profile keeps something of, for the tests of profiles that move:
// the page that writes sets a cookie from the server (HttpOnly, so only the Cookie header shows
// it) and one from the script, both with an expiry so that the browser keeps them on disk, and a
// localStorage value, and reports what it then reads itself, so that the test knows the browser
// took them. The page that reads (/read?who=<name>) reports document.cookie and localStorage;
// the server notes the Cookie header of each request. Everything on one origin, the server's for
// the whole test.
import { createServer } from 'node:http';
import { waitUntil } from './wait.mjs';
import { survivingResets } from './servers.mjs';

const WRITE_PAGE = `<!doctype html><title>write</title><script>
const token = new URLSearchParams(location.search).get('token');
const expires = new Date(Date.now() + 30 * 86400e3).toUTCString();
document.cookie = 'written=' + token + '; expires=' + expires + '; path=/';
localStorage.setItem('kept', token);
fetch('/report', { method: 'POST', body: JSON.stringify({
  page: 'write', who: 'source', cookie: document.cookie, stored: localStorage.getItem('kept') }) });
</script>`;
const READ_PAGE = `<!doctype html><title>read</title><script>
fetch('/report', { method: 'POST', body: JSON.stringify({
  page: 'read', who: new URLSearchParams(location.search).get('who'),
  cookie: document.cookie, stored: localStorage.getItem('kept') }) });
</script>`;

export async function startPageServer() {
  const reports = [];
  const server = survivingResets(createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/report' && req.method === 'POST') {
      const body = [];
      req.on('data', (chunk) => body.push(chunk));
      req.on('end', () => {
        reports.push(JSON.parse(Buffer.concat(body).toString('utf8')));
        res.writeHead(204).end();
      });
      return;
    }
    if (url.pathname === '/write') {
      reports.push({ page: 'served write', header: req.headers.cookie ?? '' });
      res.writeHead(200, {
        'content-type': 'text/html; charset=utf-8',
        'set-cookie': `served=${url.searchParams.get('token')}; Max-Age=2592000; Path=/; HttpOnly`,
      });
      res.end(WRITE_PAGE);
      return;
    }
    if (url.pathname === '/read') {
      reports.push({ page: 'served read', who: url.searchParams.get('who'), header: req.headers.cookie ?? '' });
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(READ_PAGE);
      return;
    }
    res.writeHead(404).end();
  }));
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    reports,
    // The Cookie header the server saw for the page (and instance), if it was asked for.
    served(page, who) {
      return reports.find((r) => r.page === `served ${page}` && r.who === who);
    },
    // The first report of that page (and instance) once it came, within the time given.
    report(page, who, timeout) {
      return waitUntil(() => reports.find((r) => r.page === page && r.who === who),
        { timeout, what: () => `the ${page} report of ${who} (reports: ${JSON.stringify(reports)})` });
    },
    close() {
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}
