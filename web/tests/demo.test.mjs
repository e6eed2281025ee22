// The demo module in the page, as a musician uses it: the KV file it downloads is the
// program's, the summary and the report are kvinfo's, a place in the report opens the
// grid at its cell, play delivers the renderer's frames, A/B switches at the same place,
// and the layout holds at a laptop's width and at 800 pixels. A screenshot is kept.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { open, run, start } from './harness.mjs';

const t = await start({ width: 1280, height: 900 });
const { page, temp } = t;
const demo = path.join(t.given.source, 'examples', 'demo.mod');
const program = (name) => path.join(t.programs, name);
const artifacts = t.given.artifacts;
fs.mkdirSync(artifacts, { recursive: true });

test.after(() => t.close());

const kvinfoJson = (file) => JSON.parse(run(program('kvinfo'), ['--mod', '--json', file]).stdout).files[0];
const withoutName = ({ name, ...rest }) => rest;

test('the downloaded KV file is byte for byte the one kavrin writes', async () => {
  const description = await open(page, demo);
  assert.equal(description.program.outcome, 'converted');
  const expected = path.join(temp, 'demo.kv');
  const converted = run(program('kavrin'), ['--force', demo, expected]);
  assert.equal(converted.status, 0, converted.stderr);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-kv')]);
  assert.equal(download.suggestedFilename(), 'demo.kv');
  const saved = path.join(temp, 'downloaded.kv');
  await download.saveAs(saved);
  assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(expected));
  // What kavrin says about the module, word for word.
  const lines = converted.stderr.trim().split('\n').filter(Boolean);
  const said = (await page.textContent('#program-lines')).split('\n');
  assert.deepEqual(said, lines.map((line) => line.split(demo).join('demo.mod')));
});

test('a module dropped on the page opens as one picked', async () => {
  // Dragged over any part of the page, the whole page says it takes the file.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    document.querySelector('footer').dispatchEvent(new DragEvent('dragenter', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  assert.ok(await page.isVisible('#drag-cover'));
  const cover = await page.evaluate(() => document.getElementById('drag-cover').getBoundingClientRect().toJSON());
  assert.deepEqual([cover.left, cover.top, cover.width, cover.height], [0, 0, 1280, 900]);
  await page.evaluate(async (data) => {
    window.kavrinPage.description = null;
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'demo.mod'));
    document.querySelector('footer').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [...fs.readFileSync(demo)]);
  await page.waitForFunction(() => window.kavrinPage.description !== null);
  const description = await page.evaluate(() => window.kavrinPage.description);
  assert.equal(description.file.name, 'demo.mod');
  assert.equal(description.program.outcome, 'converted');
  assert.equal(await page.isVisible('#drag-cover'), false);
});

test('the demo module is one click away', async () => {
  await page.evaluate(() => { window.kavrinPage.description = null; });
  await page.click('#try-demo');
  await page.waitForFunction(() => window.kavrinPage.description !== null);
  const description = await page.evaluate(() => window.kavrinPage.description);
  assert.equal(description.file.name, 'demo.mod');
  assert.equal(description.file.size, fs.statSync(demo).size);
});

test('the summary and the report are what kvinfo --mod --json says', async () => {
  const expected = kvinfoJson(demo);
  const description = await page.evaluate(() => window.kavrinPage.description);
  assert.deepEqual(withoutName(description.file), withoutName(expected));
  const field = (name) => page.textContent(`[data-field="${name}"]`);
  assert.equal(await field('size'), `${expected.size} bytes`);
  assert.equal(await field('kv.size'), `${expected.kv.size} bytes`);
  assert.equal(await field('songLength'), `${expected.songLength} positions: ${expected.orders.join(' ')}`);
  assert.match(await field('kv.play.seconds'), new RegExp(`^0:31\\.36 by the order list, ${expected.kv.play.rows} rows`));
  assert.equal(await page.locator('#sample-table tbody tr').count(), expected.samples.length);
  const shown = await page.$$eval('#report li', (items) => items.map((item) => ({
    kind: item.dataset.kind,
    count: item.dataset.count === undefined ? null : Number(item.dataset.count),
    places: [...item.querySelectorAll('.place')].map((link) => link.textContent),
  })));
  assert.deepEqual(shown, expected.losses.map((loss) => ({
    kind: loss.kind, count: loss.count, places: loss.places.map((place) => place.text),
  })));
});

test('a place in the report opens the grid at its cell, marked, and the keys move on', async () => {
  // The demo's vibrato (the kinds come in the order of the rows they make sound different).
  const link = page.locator('#report-list li[data-kind="effect"] a.place').first();
  const { pattern, row, channel } = await link.evaluate((a) => ({ ...a.dataset }));
  // Another pattern first, scrolled to its top, so that the click has to move both.
  await page.selectOption('#pattern-select', '0');
  await page.evaluate(() => { document.getElementById('grid').scrollTop = 0; });
  await link.click();
  await page.waitForSelector(`#pattern-${pattern}-row-${row} td.mod.marked`);
  await page.waitForFunction(() => document.activeElement.id === 'grid');
  assert.equal(await page.inputValue('#pattern-select'), pattern);
  const cell = page.locator(`#pattern-${pattern}-row-${row} td.mod[data-channel="${channel}"]`);
  assert.match(await cell.getAttribute('class'), /\bmarked\b/);
  assert.match(await cell.getAttribute('class'), /\bdropped\b/);
  const visible = await page.evaluate(([p, r]) => {
    const grid = document.getElementById('grid').getBoundingClientRect();
    const line = document.getElementById(`pattern-${p}-row-${r}`).getBoundingClientRect();
    return line.top >= grid.top && line.bottom <= grid.bottom && document.getElementById('grid').scrollTop > 0;
  }, [pattern, row]);
  assert.ok(visible, 'the row is scrolled into the grid');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'grid');
  assert.match(await page.textContent('#cell-info'),
    new RegExp(`^pattern ${pattern}, row ${row}, channel ${channel}: module .*effect 4 dropped`));
  await page.keyboard.press('ArrowDown');
  const next = page.locator(`#pattern-${pattern}-row-${Number(row) + 1} td.mod[data-channel="${channel}"]`);
  assert.match(await next.getAttribute('class'), /\bmarked\b/);
  await page.keyboard.press('PageDown');
  assert.equal(await page.inputValue('#pattern-select'), String(Number(pattern) + 1));
  await page.keyboard.press(' ');
  assert.equal(await page.evaluate(() => window.kavrinPage.playing), true, 'Space plays');
  await page.keyboard.press(' ');
  assert.equal(await page.evaluate(() => window.kavrinPage.playing), false, 'and pauses');
});

test('every place of the report is marked in the grid with its kind', async () => {
  const expected = kvinfoJson(demo);
  let checked = 0;
  for (const loss of expected.losses) {
    for (const place of loss.places.filter((p) => p.channel !== undefined)) {
      await page.selectOption('#pattern-select', String(place.pattern));
      const cell = page.locator(`#pattern-${place.pattern}-row-${place.row} td.mod[data-channel="${place.channel}"]`);
      const mark = loss.kind === 'effect' ? 'dropped' : loss.slight ? 'slight' : 'changed';
      assert.match(await cell.getAttribute('class'), new RegExp(`\\b${mark}\\b`), `${loss.kind} at ${place.text}`);
      if (loss.kind !== 'effect') assert.ok((await cell.getAttribute('title')).includes(loss.what), place.text);
      // Seen as the legend shows it, whatever row stripe or playing row it lies on.
      const colours = await cell.evaluate((td, name) => [getComputedStyle(td).backgroundColor,
        getComputedStyle(document.querySelector(`.legend .swatch.${name}`)).backgroundColor,
        td.classList.contains('marked')], mark);
      if (!colours[2]) assert.equal(colours[0], colours[1], `the colour of ${place.text}`);
      ++checked;
    }
  }
  assert.ok(checked >= 5, `the demo's report has places at cells (${checked})`);
  // And a cell the report does not name carries no mark.
  await page.selectOption('#pattern-select', '0');
  assert.equal(await page.getAttribute('#pattern-0-row-0 td.mod[data-channel="1"]', 'class'), 'mod');
});

test('the screenshot, and the layout at the three sizes', async () => {
  // The demo as a musician sees it after following the report to its one dropped effect.
  await page.locator('#report-list a.place').first().click();
  for (const [width, height] of [[1280, 800], [800, 600], [390, 844]]) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => window.scrollTo(0, 0));
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return {
        pageWidth: document.documentElement.scrollWidth,
        viewport: window.innerWidth,
        grid: box('grid'),
        summary: box('summary'),
        report: box('report'),
        play: box('play'),
      };
    });
    assert.ok(layout.pageWidth <= layout.viewport, `nothing runs off the page at ${width} px (${layout.pageWidth})`);
    assert.ok(layout.grid.right <= width, `the grid fits at ${width} px`);
    if (width === 1280) {
      assert.ok(layout.grid.left >= layout.report.right - 1, 'the grid beside the report at 1280 px');
      assert.ok(layout.grid.width > 760, `the grid uses the width (${layout.grid.width})`);
    } else {
      assert.ok(layout.grid.width > width * 0.85, `the grid takes the width at ${width} px`);
      assert.ok(layout.summary.top >= layout.report.bottom - 1, `the report before the summary at ${width} px`);
    }
    assert.ok(layout.report.top < layout.summary.top, 'the report comes first');
    assert.ok(layout.play.top >= 0 && layout.play.bottom <= height, 'Play is in view');
    await page.screenshot({ path: path.join(artifacts, `demo-${width}.png`), fullPage: true });
  }
  await page.setViewportSize({ width: 1280, height: 900 });
});

test('play delivers the frames kvplay renders, and A/B switches at the same place', async () => {
  const seconds = 2;
  const wav = path.join(temp, 'demo.wav');
  const rendered = run(program('kvplay'), [demo, '--seconds', String(seconds), '-o', wav]);
  assert.equal(rendered.status, 0, rendered.stderr);
  const bytes = fs.readFileSync(wav);
  const expected = new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length));
  await page.evaluate((frames) => {
    window.kavrinPage.captureFrames = frames;
    window.kavrinPage.captured = null;
  }, seconds * 44100);
  await page.locator('#position').fill('0');  // back to the start, as the bar is dragged
  assert.equal(await page.evaluate(() => window.kavrinPage.frame), 0);
  await page.click('#play');
  await page.waitForFunction(() => window.kavrinPage.captured !== null, null, { timeout: 15000 });
  const captured = await page.evaluate(() => window.kavrinPage.captured);
  assert.equal(captured.length, expected.length);
  const first = captured.findIndex((value, k) => value !== expected[k]);
  assert.equal(first, -1, `the played frames differ from kvplay's at sample ${first}: ${captured.slice(first, first + 6)} against ${expected.slice(first, first + 6)}`);
  assert.ok(await page.evaluate(() => window.kavrinPage.place.row > 0), 'the current row moves');
  assert.equal(await page.locator('#grid tr.playing').count(), 1);

  // B: the tracker takes over where the preview stood, and the page follows it.
  const before = await page.evaluate(() => ({ ...window.kavrinPage.place, frame: window.kavrinPage.frame }));
  await page.check('input[name="version"][value="tracker"]');
  await page.waitForFunction(() => window.kavrinPage.tracker.progress !== null, null, { timeout: 20000 });
  const tracked = await page.evaluate(() => ({ mode: window.kavrinPage.mode, frame: window.kavrinPage.frame,
    ...window.kavrinPage.tracker.progress }));
  assert.equal(tracked.mode, 'tracker');
  const order = (place) => place.order * 64 + place.row;
  assert.ok(order(tracked) >= before.position * 64 + before.row,
    `the tracker starts at position ${before.position} row ${before.row}, not before (${tracked.order}/${tracked.row})`);
  const row = Math.round(0.12 * 44100);  // the demo's rows, speed 6
  assert.ok(tracked.frame >= before.frame - row && tracked.frame < before.frame + 3 * 44100,
    `the tracker plays on from where the preview stood (${before.frame} -> ${tracked.frame})`);
  await page.waitForTimeout(400);
  // A again, from where the tracker stood.
  const there = await page.evaluate(() => window.kavrinPage.frame);
  await page.check('input[name="version"][value="kv"]');
  await page.waitForFunction((frame) => window.kavrinPage.mode === 'kv' && window.kavrinPage.frame > frame,
    there, { timeout: 20000 });
  assert.ok(await page.evaluate(() => window.kavrinPage.playing));
  // The bar moved while playing: the sound goes on from there.
  const middle = Math.floor(Number(await page.getAttribute('#position', 'max')) / 2);
  await page.locator('#position').fill(String(middle));
  await page.waitForFunction((frame) => window.kavrinPage.playing && window.kavrinPage.frame > frame,
    middle, { timeout: 20000 });
  assert.ok(await page.evaluate((frame) => window.kavrinPage.frame < frame + 3 * 44100, middle));
  await page.click('#play');
  assert.equal(await page.evaluate(() => window.kavrinPage.playing), false);
});

test('the preview downloads as the WAV file kvplay writes', async () => {
  const expected = path.join(temp, 'whole.wav');
  const rendered = run(program('kvplay'), [demo, '-o', expected]);
  assert.equal(rendered.status, 0, rendered.stderr);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#make-wav')]);
  assert.equal(download.suggestedFilename(), 'demo.wav');
  const saved = path.join(temp, 'downloaded.wav');
  await download.saveAs(saved);
  assert.ok(fs.readFileSync(saved).equals(fs.readFileSync(expected)), 'the WAV file is kvplay\'s');
});

test('a KV file shows what kvinfo --json says of it, and plays', async () => {
  const kv = path.join(temp, 'demo.kv');
  const expected = JSON.parse(run(program('kvinfo'), ['--json', kv]).stdout).files[0];
  const description = await open(page, kv);
  assert.equal(description.kind, 'kv');
  assert.deepEqual(withoutName(description.file), withoutName(expected));
  assert.equal(await page.textContent('[data-field="size"]'), `${expected.size} bytes`);
  assert.ok(await page.isVisible('#play'));
  assert.ok(await page.isDisabled('input[name="version"][value="tracker"]'), 'no B without the module');
  assert.equal(await page.isVisible('#report'), false);
  // A damaged one gives the reader's offset and reason, as kvinfo does.
  const damaged = path.join(temp, 'damaged.kv');
  const bytes = fs.readFileSync(kv);
  bytes[5] = 9;  // the header length, 7 in every KV file
  fs.writeFileSync(damaged, bytes);
  const said = run(program('kvinfo'), [damaged]);
  assert.equal(said.status, 1);
  const fault = await open(page, damaged);
  assert.equal(`kvinfo: ${damaged}: ${fault.file.error}`, said.stderr.trim());
  assert.match(await page.textContent('#program-lines'), /not a valid KV file: at byte \d+/);
  assert.equal(await page.isVisible('#player'), false);
});

test('a refused module and a file that is not one show the reasons kavrin gives', async () => {
  const image = fs.readFileSync(demo);
  const refused = Buffer.from(image);
  refused.writeUInt16BE(0xFFFF, 20 + 22);  // sample 1 as long as a length word allows
  const cases = [
    { name: 'long.mod', bytes: refused, outcome: 'refused' },
    { name: 'noise.mod', bytes: Buffer.alloc(2000, 0x41), outcome: 'not-a-mod' },
    { name: 'empty.mod', bytes: Buffer.alloc(0), outcome: 'not-found' },
  ];
  for (const { name, bytes, outcome } of cases) {
    const file = path.join(temp, name);
    fs.writeFileSync(file, bytes);
    const said = run(program('kavrin'), ['--quiet', file, path.join(temp, 'out.kv')], { cwd: temp });
    assert.notEqual(said.status, 0);
    const description = await open(page, file);
    assert.equal(description.program.outcome, outcome, name);
    assert.ok(await page.isVisible('#messages'));
    const lines = (await page.textContent('#program-lines')).split('\n');
    const expected = said.stderr.trim().split('\n').map((line) => line.split(file).join(name));
    assert.deepEqual(lines, expected, name);
    assert.equal(await page.isVisible('#download-kv'), false);
    // The plain reason first; the game's version cannot play, the tracker's may.
    assert.ok(await page.isVisible('#plain-reason'), name);
    if (outcome === 'not-found') assert.match(await page.textContent('#plain-reason'), /empty/);
    if (outcome !== 'refused') {
      // Not a module at all: nothing to play, not even in B.
      assert.equal(await page.isVisible('#player'), false);
      assert.doesNotMatch(await page.textContent('#plain-reason'), /hear it/);
    } else {
      assert.ok(await page.isDisabled('input[name="version"][value="kv"]'), `no A for ${name}`);
      assert.equal(await page.isChecked('input[name="version"][value="tracker"]'), true, `B for ${name}`);
    }
  }
  // A file far larger than any module is answered without being read into the library
  // (the limit lowered here, so that a small file stands for a huge one).
  await page.evaluate(() => { window.kavrinPage.largestFileRead = 1000; });
  const huge = await open(page, demo);
  assert.equal(huge.kind, 'too-large');
  assert.match(await page.textContent('#program-lines'), /^demo\.mod: 7420 bytes, far larger than any module/);
  assert.equal(await page.isVisible('#player'), false);
  await page.evaluate(() => { window.kavrinPage.largestFileRead = 256 * 1024 * 1024; });
  assert.deepEqual(t.problems, []);
});
