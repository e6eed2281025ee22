// kavrin --adapt in the page: A′ (the game playing the adapted KV file) beside A and B,
// from the same place; the Adapt switch offers the adapted KV file, byte for byte the one
// kavrin --adapt writes, and shows the report of what still differs, kind for kind as
// kvinfo --mod --adapt --json gives it, each marked adaptable or not; the switch and A′ at
// a laptop's, a small window's and a phone's size. A screenshot of each is kept.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { open, run, start } from './harness.mjs';

const SIZES = [[1280, 800], [800, 600], [390, 844]];
const RATE = 44100;

const t = await start({ width: 1280, height: 800 });
const { page, temp } = t;
const demo = path.join(t.given.source, 'examples', 'demo.mod');
const program = (name) => path.join(t.programs, name);
const artifacts = t.given.artifacts;
fs.mkdirSync(artifacts, { recursive: true });
test.after(() => t.close());

const withoutName = ({ name, ...rest }) => rest;
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

const state = () => page.evaluate(() => {
  const p = window.kavrinPage;
  return { playing: p.playing, frame: p.frame, place: p.place && { ...p.place }, mode: p.mode, adapt: p.adapt };
});

// What kavrin --adapt writes and says, and what kvinfo --mod --adapt --json reports.
function programs(module, target) {
  fs.rmSync(target, { force: true });
  const converted = run(program('kavrin'), ['--adapt', '--force', module, target]);
  const report = JSON.parse(run(program('kvinfo'), ['--mod', '--adapt', '--json', module]).stdout).files[0];
  return { converted, report };
}

// The digest of the file behind a download link, taken in the page.
const offeredDigest = (id) => page.evaluate(async (linkId) => {
  const link = document.getElementById(linkId);
  if (link.hidden || !link.href) return null;
  const bytes = await (await fetch(link.href)).arrayBuffer();
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return { size: bytes.byteLength, sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('') };
}, id);

// The report as the page lists it: each kind, its count and whether it is adaptable.
const shownKinds = () => page.$$eval('#report li', (items) => items.map((item) => ({
  kind: item.dataset.kind,
  count: item.dataset.count === undefined ? null : Number(item.dataset.count),
  adaptable: item.dataset.adaptable === 'true',
})));
const kindsOf = (file) => file.losses.map((loss) => ({ kind: loss.kind, count: loss.count, adaptable: loss.adaptable }));

async function setAdapt(on) {
  if ((await state()).adapt !== on) await page.click('#adapt');
  await page.waitForFunction((want) => window.kavrinPage.adapt === want &&
    document.getElementById('download-kv-adapted').hidden === !want, on, { timeout: 20000 });
}

async function stop() {
  if ((await state()).playing) await page.click('#play');
}

test('Adapt: the KV file is kavrin --adapt\'s, the report kvinfo --mod --adapt\'s', async () => {
  const description = await open(page, demo);
  assert.equal(description.program.outcome, 'converted');
  const plain = path.join(temp, 'plain.kv');
  assert.equal(run(program('kavrin'), ['--force', demo, plain]).status, 0);
  const expected = path.join(temp, 'demo.kv');
  const { converted, report } = programs(demo, expected);
  assert.equal(converted.status, 0, converted.stderr);
  assert.ok(!fs.readFileSync(expected).equals(fs.readFileSync(plain)), 'the demo has something to adapt');
  // Off: the plain report, each kind marked as the library's JSON marks it.
  assert.deepEqual(await shownKinds(), kindsOf(description.file));
  assert.ok(description.file.losses.some((loss) => loss.adaptable), 'the demo has adaptable kinds');
  assert.equal(await page.isVisible('#download-kv-adapted'), false);

  await setAdapt(true);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-kv-adapted')]);
  assert.equal(download.suggestedFilename(), 'demo.kv');
  const saved = path.join(temp, 'downloaded.kv');
  await download.saveAs(saved);
  assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(expected), 'the adapted KV file is kavrin --adapt\'s');
  // And the preview as kvplay --adapt writes it.
  const wav = path.join(temp, 'adapted-whole.wav');
  const rendered = run(program('kvplay'), ['--adapt', demo, '-o', wav]);
  assert.equal(rendered.status, 0, rendered.stderr);
  const [wavDownload] = await Promise.all([page.waitForEvent('download'), page.click('#make-wav')]);
  assert.equal(wavDownload.suggestedFilename(), 'demo.wav');
  const savedWav = path.join(temp, 'downloaded.wav');
  await wavDownload.saveAs(savedWav);
  assert.ok(fs.readFileSync(savedWav).equals(fs.readFileSync(wav)), 'the WAV file is kvplay --adapt\'s');
  // The plain download stays the plain file.
  const kv = fs.readFileSync(plain);
  assert.deepEqual(await offeredDigest('download-kv'), { size: kv.length, sha256: sha256(kv) });

  const adapted = await page.evaluate(() => window.kavrinPage.adapted);
  assert.deepEqual(withoutName(adapted.file), withoutName(report), 'the report is kvinfo --mod --adapt --json');
  assert.equal(adapted.file.adapted, true);
  assert.deepEqual(await shownKinds(), kindsOf(report), 'the kinds shown are the adapted report\'s');
  // Only what still differs: no kind the plain report marks adaptable is left as it was.
  for (const loss of description.file.losses.filter((l) => l.adaptable)) {
    const left = report.losses.find((l) => l.kind === loss.kind);
    assert.ok(!left || left.count < loss.count, `${loss.kind} adapted`);
  }
  // kavrin --adapt's words, and kvinfo --mod --adapt's text.
  const lines = converted.stderr.trim().split('\n').filter(Boolean).map((line) => line.split(demo).join('demo.mod'));
  assert.deepEqual((await page.textContent('#program-lines')).split('\n'), lines);
  const text = run(program('kvinfo'), ['--mod', '--adapt', 'demo.mod'], { cwd: path.dirname(demo) }).stdout;
  assert.equal(await page.evaluate(() => document.getElementById('report-text').textContent), text);
  // Every place of the adapted report is one to hear.
  const links = await page.$$eval('#report-list a.place[data-pattern]', (as) => as.map((a) => a.textContent));
  const places = report.losses.filter((l) => !l.slight).flatMap((l) => l.places)
    .filter((p) => p.pattern !== undefined || (p.position !== undefined && report.orders[p.position] !== undefined));
  assert.deepEqual(links, places.map((p) => p.text));

  // The grid shows the adapted events: the same kinds of event, some of other pitches or volumes.
  const events = async () => {
    const count = await page.locator('#pattern-select option').count();
    const texts = [];
    for (let pattern = 0; pattern < count; ++pattern) {
      await page.selectOption('#pattern-select', String(pattern));
      await page.waitForSelector(`#pattern-${pattern}-row-63`);
      texts.push(...await page.$$eval('#grid td.kv', (tds) => tds.map((td) => td.textContent.trim())));
    }
    return texts;
  };
  const adaptedEvents = await events();
  await setAdapt(false);
  const plainEvents = await events();
  assert.equal(adaptedEvents.length, plainEvents.length);
  assert.deepEqual(adaptedEvents.map((e) => e[0]), plainEvents.map((e) => e[0]), 'the same kinds of event');
  assert.ok(adaptedEvents.some((e, k) => e !== plainEvents[k]), 'some events adapted');

  // Off again: the plain report, and no adapted download.
  await setAdapt(false);
  assert.deepEqual(await shownKinds(), kindsOf(description.file));
  assert.deepEqual((await page.textContent('#program-lines')).split('\n'),
    run(program('kavrin'), ['--force', demo, plain]).stderr.trim().split('\n').map((line) => line.split(demo).join('demo.mod')));
  assert.deepEqual(t.problems, []);
});

test('A′ plays the frames kvplay --adapt renders; its key and its words', async () => {
  await open(page, demo);
  // The whole song both ways: A′ is heard from a little before where the two first part.
  const samplesOf = (args, file) => {
    const rendered = run(program('kvplay'), [...args, demo, '-o', file]);
    assert.equal(rendered.status, 0, rendered.stderr);
    const bytes = fs.readFileSync(file);
    return new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length));
  };
  const adaptedSamples = samplesOf(['--adapt'], path.join(temp, 'adapted.wav'));
  const plainSamples = samplesOf([], path.join(temp, 'plain.wav'));
  assert.equal(adaptedSamples.length, plainSamples.length, 'A and A′ last as long');
  const parting = adaptedSamples.findIndex((value, k) => value !== plainSamples[k]);
  assert.ok(parting > 0, 'A and A′ differ');
  const from = Math.max(0, Math.floor(parting / 2) - RATE / 4);
  const seconds = 2;
  const expected = adaptedSamples.slice(from * 2, (from + seconds * RATE) * 2);

  await page.focus('#grid');
  await page.keyboard.press('Shift+A');
  assert.equal((await state()).mode, 'adapted');
  assert.equal(await page.textContent('#hearing'), 'Now hearing A′: the game, adapted');
  assert.ok(await page.isChecked('input[name="version"][value="adapted"]'));
  await page.evaluate((frames) => {
    window.kavrinPage.captureFrames = frames;
    window.kavrinPage.captured = null;
  }, seconds * RATE);
  await page.locator('#position').fill(String(from));
  assert.equal((await state()).frame, from);
  await page.click('#play');
  await page.waitForFunction(() => window.kavrinPage.captured !== null, null, { timeout: 20000 });
  const captured = await page.evaluate(() => window.kavrinPage.captured);
  await stop();
  assert.equal(captured.length, expected.length);
  const first = captured.findIndex((value, k) => value !== expected[k]);
  assert.equal(first, -1, `A′ differs from kvplay --adapt at sample ${first}`);
  await page.evaluate(() => { window.kavrinPage.captureFrames = 0; });
  await page.keyboard.press('a');
  assert.equal((await state()).mode, 'kv');
  assert.equal(await page.textContent('#hearing'), 'Now hearing A: the game');
  await page.keyboard.press('b');
  assert.equal((await state()).mode, 'tracker');
  await page.keyboard.press('Shift+A');
  assert.equal((await state()).mode, 'adapted');
});

test('a click on a place, then Play: A′ starts within a row of it, and A and B go on from there', async () => {
  await open(page, demo);
  await page.selectOption('#lead-in', '0');
  const links = page.locator('#report-list a.place[data-pattern]');
  for (const k of [1, 3]) {
    await page.check('input[name="version"][value="adapted"]');
    const link = links.nth(k);
    const { pattern, row } = await link.evaluate((a) => ({ pattern: Number(a.dataset.pattern), row: Number(a.dataset.row) }));
    await link.click();
    const chosen = await state();
    assert.equal(chosen.place.pattern, pattern);
    assert.equal(chosen.place.row, row);
    await page.click('#play');
    await page.waitForFunction((f) => window.kavrinPage.playing && window.kavrinPage.frame > f, chosen.frame, { timeout: 20000 });
    const heard = await state();
    assert.equal(heard.mode, 'adapted');
    assert.equal(heard.place.position, chosen.place.position, 'A′ plays the place\'s position');
    assert.ok(heard.place.row >= row && heard.place.row <= row + 1, `A′ starts within a row of row ${row} (${heard.place.row})`);
    if (k === 1) {
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        await page.screenshot({ path: path.join(artifacts, `adapt-playing-${width}.png`) });
      }
      await page.setViewportSize({ width: 1280, height: 800 });
    }
    // A, from where A′ stands.
    const there = (await state()).frame;
    await page.check('input[name="version"][value="kv"]');
    await page.waitForFunction((f) => window.kavrinPage.mode === 'kv' && window.kavrinPage.playing && window.kavrinPage.frame > f,
      there, { timeout: 20000 });
    const a = await state();
    assert.ok(a.frame < there + 3 * RATE, `A goes on from A′'s place (${there} -> ${a.frame})`);
    await stop();
  }
  await page.check('input[name="version"][value="kv"]');
});

test('the Adapt switch and A′ at the three sizes', async () => {
  await open(page, demo);
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.locator('#adapt-box').scrollIntoViewIfNeeded();
    for (const on of [true, false, true]) {
      await setAdapt(on);
      assert.equal(await page.evaluate(() => document.getElementById('report').dataset.adapted), String(on));
    }
    const seen = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect().toJSON();
      const prime = document.querySelector('input[name="version"][value="adapted"]').closest('label');
      return {
        pageWidth: document.documentElement.scrollWidth,
        viewport: window.innerWidth,
        switch: box(document.querySelector('#adapt-box .switch')),
        download: box(document.getElementById('download-kv-adapted')),
        prime: box(prime),
        transport: box(document.getElementById('player')),
      };
    });
    assert.ok(seen.pageWidth <= seen.viewport, `nothing runs off the page at ${width} px (${seen.pageWidth})`);
    for (const name of ['switch', 'download', 'prime']) {
      const box = seen[name];
      assert.ok(box.width > 0 && box.left >= 0 && box.right <= width && box.top >= 0 && box.bottom <= height,
        `${name} in view at ${width} px: ${JSON.stringify(box)}`);
      if (width === 390) assert.ok(box.height >= 40, `${name} a finger can hit (${box.height} px)`);
    }
    assert.ok(seen.prime.bottom <= seen.transport.bottom, 'A′ is in the transport');
    await page.screenshot({ path: path.join(artifacts, `adapt-switch-${width}.png`) });
    await setAdapt(false);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate(() => window.scrollTo(0, 0));
  // A KV file has no module to adapt: no switch, no A′.
  const kv = path.join(temp, 'plain-demo.kv');
  assert.equal(run(program('kavrin'), ['--force', demo, kv]).status, 0);
  await open(page, kv);
  assert.equal(await page.isVisible('#adapt-box'), false);
  assert.ok(await page.isDisabled('input[name="version"][value="adapted"]'));
});

test('corpus modules: the adapted KV file and report are the programs\'', { skip: !t.given.corpus || !fs.existsSync(t.given.corpus) }, async () => {
  const all = fs.readdirSync(t.given.corpus).filter((name) => /\.mod$/i.test(name)).sort();
  await open(page, demo);
  const modules = all.filter((name, k) => k % Math.max(1, Math.floor(all.length / 8)) === 0).slice(0, 8)
    .map((name) => path.join(t.given.corpus, name));
  await setAdapt(true);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(Math.round(entry.duration));
    }).observe({ type: 'longtask' });
  });
  const failures = [];
  let adaptedSome = 0;
  for (const module of modules) {
    const name = path.basename(module);
    const target = path.join(temp, 'corpus.kv');
    const { converted, report } = programs(module, target);
    const started = Date.now();
    const description = await open(page, module);
    const took = Date.now() - started;
    try {
      if (converted.status !== 0) {
        assert.notEqual(description.program.outcome, 'converted');
        assert.equal(await page.isVisible('#adapt-box'), false);
        continue;
      }
      await page.waitForFunction(() => window.kavrinPage.adapted !== null, null, { timeout: 20000 });
      const kv = fs.readFileSync(target);
      assert.deepEqual(await offeredDigest('download-kv-adapted'), { size: kv.length, sha256: sha256(kv) }, 'the KV file');
      const adapted = await page.evaluate(() => window.kavrinPage.adapted);
      assert.deepEqual(withoutName(adapted.file), withoutName(report), 'the report');
      assert.deepEqual(await shownKinds(), kindsOf(report), 'the kinds shown');
      if (description.file.losses.some((l) => l.adaptable)) ++adaptedSome;
      console.log(`# ${name}: ${fs.statSync(module).size} bytes, converted, reported and adapted in ${took} ms`);
    } catch (error) {
      failures.push(`${name}: ${error.message.split('\n')[0]}`);
    }
  }
  assert.deepEqual(failures, []);
  assert.ok(adaptedSome > 0, 'some of them have something to adapt');
  // A figure: the adapted conversion runs in the worker, beside the plain one.
  console.log(`# longest task on the page with Adapt on: ${await page.evaluate(() => Math.max(0, ...window.longTasks))} ms`);
  await setAdapt(false);
  assert.deepEqual(t.problems, []);
});
