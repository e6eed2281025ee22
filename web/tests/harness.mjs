// What every browser test shares: the built page served on 127.0.0.1 by the test itself,
// the system's chromium driven headless through playwright-core, and the programs built
// beside the page, run to say what the page must agree with.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export const SKIP = 77;  // CTest's SKIP_RETURN_CODE for these tests

// The command line: --site DIR --programs DIR [--corpus DIR] [--artifacts DIR]
export function options() {
  const args = process.argv.slice(2);
  const found = {};
  for (let k = 0; k < args.length; k += 2) found[args[k].replace(/^--/, '')] = args[k + 1];
  return found;
}

export function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

function onPath(name) {
  for (const folder of (process.env.PATH || '').split(':')) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// The folder served as web/README.md says, by Python's own server, on a port of its choice;
// where python3 is missing, by a small static server of Node's.
export async function serve(root) {
  const python = onPath('python3');
  if (!python) return serveWithNode(root);
  // http.server's own handler, as `python3 -m http.server` runs it, in a server that ends
  // when its standard input does: with the test, however the test ends.
  const script = [
    'import functools, http.server, sys, threading',
    'handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])',
    'server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)',
    'print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)',
    'threading.Thread(target=server.serve_forever, daemon=True).start()',
    'sys.stdin.read()',
  ].join('\n');
  const server = spawn(python, ['-c', script, root], { stdio: ['pipe', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /port (\d+)/.exec(said);
      if (found) resolve(Number(found[1]));
    });
    server.on('exit', (code) => reject(new Error(`python3 -m http.server ended (${code}): ${said}`)));
  });
  server.stderr.resume();  // its request log
  return { url: `http://127.0.0.1:${port}/`, close: () => server.stdin.end() };
}

async function serveWithNode(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    if (file.endsWith('/')) file += 'index.html';
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end('not found');
        return;
      }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// Chromium on this closed network: nothing fetched in the background, sound allowed
// without a click. Playwright adds --no-sandbox itself where it is needed.
const CHROMIUM_ARGS = [
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-default-apps',
  '--disable-sync',
  '--disable-domain-reliability',
  '--disable-features=Translate,MediaRouter,OptimizationHints,DialMediaRouteProvider',
  '--no-first-run',
  '--no-pings',
  '--metrics-recording-only',
  '--autoplay-policy=no-user-gesture-required',
];

// Everything a test needs, or a skip that says what is missing.
export async function start({ width = 1280, height = 900 } = {}) {
  const given = options();
  if (!given.site || !fs.existsSync(path.join(given.site, 'kavrin_web.mjs'))) skip(`no built page in ${given.site}`);
  const executablePath = onPath('chromium') || onPath('chromium-browser');
  if (!executablePath) skip('chromium is not installed');
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch {
    skip('playwright-core is not installed (npm ci in web/)');
  }
  const site = path.resolve(given.site);
  const server = await serve(site);
  const browser = await playwright.chromium.launch({ executablePath, headless: true, args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.kavrinPage && window.kavrinPage.ready, null, { timeout: 20000 });
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrin-web-'));
  return {
    given, page, browser, server, problems, temp, site,
    programs: given.programs ? path.resolve(given.programs) : null,
    async close() {
      await browser.close();
      server.close();
      fs.rmSync(temp, { recursive: true, force: true });
    },
  };
}

// Opens a file through the page's file input, as a user picking it would, and waits
// for the page's answer.
export async function open(page, file) {
  await page.evaluate(() => { window.kavrinPage.description = null; });
  await page.setInputFiles('#file-input', file);
  await page.waitForFunction(() => window.kavrinPage.description !== null, null, { timeout: 20000 });
  return page.evaluate(() => window.kavrinPage.description);
}

export function run(program, args, options = {}) {
  return spawnSync(program, args, { encoding: options.encoding ?? 'utf8', maxBuffer: 1 << 28, ...options });
}

export { execFileSync };
