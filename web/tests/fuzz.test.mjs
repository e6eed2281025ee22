// 200 random and damaged files through the page: each one gives an answer (a summary, a
// refusal or the reader's fault), never an uncaught exception, an error in the console or
// a dead page; the playable ones are played for a moment and their last pattern opened.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { run, start } from './harness.mjs';

const t = await start();
const { page, temp } = t;
test.after(() => t.close());

// A small generator of its own, so that every run tries the same files.
let seed = 0x2545F491;
function random(limit) {
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed % limit;
}

const demo = fs.readFileSync(path.join(t.given.source, 'examples', 'demo.mod'));
const demoKvFile = path.join(temp, 'demo.kv');
run(path.join(t.programs, 'kavrin'), ['--quiet', '--force', path.join(t.given.source, 'examples', 'demo.mod'), demoKvFile]);
const demoKv = fs.readFileSync(demoKvFile);

function mutated(source) {
  const bytes = Buffer.from(source);
  switch (random(5)) {
    case 0:  // bytes flipped anywhere
      for (let n = 1 + random(16); n > 0; --n) bytes[random(bytes.length)] = random(256);
      return bytes;
    case 1:  // the header's numbers: sample lengths, loops, song length, orders
      for (let n = 1 + random(8); n > 0; --n) bytes[20 + random(1064)] = random(256);
      return bytes;
    case 2:  // cut short
      return bytes.subarray(0, random(bytes.length));
    case 3:  // patterns scrambled
      for (let n = 1 + random(64); n > 0; --n) bytes[1084 + random(Math.max(1, bytes.length - 1084))] = random(256);
      return bytes;
    default:  // grown
      return Buffer.concat([bytes, Buffer.alloc(random(70000), random(256))]);
  }
}

function randomFile() {
  const bytes = Buffer.alloc(random(4000));
  for (let k = 0; k < bytes.length; ++k) bytes[k] = random(256);
  if (random(2) === 0 && bytes.length >= 1084) bytes.write(random(2) ? 'M.K.' : 'FLT4', 1080, 'latin1');
  return bytes;
}

function cases() {
  const out = [];
  for (let k = 0; k < 200; ++k) {
    const kind = k % 4;
    if (kind === 0) out.push({ name: `random-${k}.mod`, bytes: randomFile() });
    else if (kind === 1 || kind === 2) out.push({ name: `mutated-${k}.mod`, bytes: mutated(demo) });
    else out.push({ name: `mutated-${k}.kv`, bytes: mutated(demoKv) });
  }
  return out;
}

test('200 random and damaged files: an answer for each, no uncaught exception', async () => {
  const unanswered = [];
  for (const [k, { name, bytes }] of cases().entries()) {
    await page.evaluate(() => { window.kavrinPage.description = null; });
    await page.setInputFiles('#file-input', { name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.waitForFunction(() => window.kavrinPage.description !== null, null, { timeout: 10000 });
    const answer = await page.evaluate(() => ({
      kind: window.kavrinPage.description.kind,
      status: document.getElementById('status').textContent,
      // The game's version: a refused module may still be offered in B alone.
      playable: !document.getElementById('play').disabled &&
        !document.querySelector('input[name="version"][value="kv"]').disabled,
      patterns: document.getElementById('pattern-select').options.length,
    }));
    if (answer.kind === 'failed') unanswered.push(`${name}: ${answer.status}`);
    if (answer.playable && k % 10 === 1) {
      if (answer.patterns > 0) await page.selectOption('#pattern-select', String(answer.patterns - 1));
      await page.click('#play');
      await page.waitForTimeout(50);
      await page.click('#play');
    }
  }
  assert.deepEqual(unanswered, []);
  assert.deepEqual(await page.evaluate(() => window.kavrinPage.errors), []);
  assert.deepEqual(t.problems, []);
  // And the page still works.
  await page.setInputFiles('#file-input', path.join(t.given.source, 'examples', 'demo.mod'));
  await page.waitForFunction(() => window.kavrinPage.description && window.kavrinPage.description.program
    && window.kavrinPage.description.program.outcome === 'converted');
});
