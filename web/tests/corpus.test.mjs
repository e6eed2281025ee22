// Every module of the corpus through the page: the KV file it offers for download is the
// one kavrin writes, byte for byte, and what it shows (the --mod report, kavrin's notes or
// refusal) is what the programs say. --shard K/N takes every Nth module from the Kth, so
// that CTest runs the corpus in several browsers at once.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { open, run, skip, start, options } from './harness.mjs';

const given = options();
if (!given.corpus || !fs.existsSync(given.corpus)) skip(`no corpus at ${given.corpus}`);
const [shard, shards] = (given.shard || '0/1').split('/').map(Number);
const modules = fs.readdirSync(given.corpus)
  .filter((name) => /\.mod$/i.test(name))
  .sort()
  .filter((name, k) => k % shards === shard)
  .map((name) => path.join(given.corpus, name));
if (modules.length === 0) skip(`no modules in ${given.corpus}`);

const t = await start();
const { page, temp } = t;
test.after(() => t.close());

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The digest of the file behind the page's download link, taken in the page.
const offeredDigest = () => page.evaluate(async () => {
  const link = document.getElementById('download-kv');
  if (link.hidden || !link.href) return null;
  const bytes = await (await fetch(link.href)).arrayBuffer();
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return { size: bytes.byteLength, sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('') };
});

test(`${modules.length} corpus modules: the KV file and the report are the programs'`, async () => {
  // The library works in a worker: how long the page ever blocks, module after module.
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push([Math.round(entry.duration), window.kavrinPage.name]);
    }).observe({ type: 'longtask' });
  });
  const reports = JSON.parse(run(path.join(t.programs, 'kvinfo'), ['--mod', '--json', ...modules]).stdout).files;
  const failures = [];
  for (const [k, module] of modules.entries()) {
    const target = path.join(temp, 'out.kv');
    fs.rmSync(target, { force: true });
    const converted = run(path.join(t.programs, 'kavrin'), ['--force', module, target]);
    const description = await open(page, module);
    const name = path.basename(module);
    const expected = reports[k];
    const { name: shownName, ...file } = description.file;
    const { name: givenName, ...report } = expected;
    try {
      assert.equal(shownName, name);
      assert.deepEqual(file, report, 'the report is kvinfo --mod --json');
      if (converted.status === 0) {
        assert.equal(description.program.outcome, 'converted');
        const kv = fs.readFileSync(target);
        assert.deepEqual(await offeredDigest(), { size: kv.length, sha256: sha256(kv) }, 'the KV file is kavrin\'s');
      } else {
        assert.notEqual(description.program.outcome, 'converted');
        assert.equal(await offeredDigest(), null, 'nothing to download');
        assert.ok(await page.isVisible('#messages'));
      }
      // kavrin's words on standard error, with the name as the page was given it.
      const words = converted.stderr.trim().split('\n').filter(Boolean)
        .map((line) => line.split(module).join(name));
      assert.deepEqual(description.program.lines, words, 'what kavrin says');
    } catch (error) {
      failures.push(`${name}: ${error.message.split('\n')[0]}`);
    }
  }
  assert.deepEqual(failures, []);
  const longTasks = await page.evaluate(() => window.longTasks);
  const longest = longTasks.reduce((worst, task) => (task[0] > worst[0] ? task : worst), [0, null]);
  // A figure, not a verdict: on a busy machine any task may stretch. The heaviest modules
  // are held to 100 ms by the musician's test.
  console.log(`# longest task on the page: ${longest[0]} ms (${longest[1]})`);
  assert.deepEqual(t.problems, []);
});
