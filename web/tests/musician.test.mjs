// The page as a musician uses it, at a laptop's, a small window's and a phone's size: a
// reported place is heard from there in A and in B, a loop repeats its rows, the grid
// follows the song without moving the window, the transport stays in view, every place
// of a kind is reached, the per-sample kinds count samples, a module with nothing to play
// cannot be played, a 6-channel module plays in B, and the page never blocks for more
// than 100 ms, whatever the module. A screenshot of each state at each size is kept.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { open, start } from './harness.mjs';

const SIZES = [[1280, 800], [800, 600], [390, 844]];
const RATE = 44100;

const t = await start({ width: 1280, height: 800 });
const { page, temp } = t;
const demoPath = path.join(t.given.source, 'examples', 'demo.mod');
const demo = fs.readFileSync(demoPath);
const artifacts = t.given.artifacts;
fs.mkdirSync(artifacts, { recursive: true });
test.after(() => t.close());

const state = () => page.evaluate(() => {
  const p = window.kavrinPage;
  return { playing: p.playing, frame: p.frame, place: p.place && { ...p.place }, mode: p.mode,
    tracker: p.tracker.progress && { ...p.tracker.progress }, loop: p.loop && { ...p.loop } };
});

async function shots(name) {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: path.join(artifacts, `musician-${name}-${width}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

function writeFile(name, bytes) {
  const file = path.join(temp, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// A module of the shape a MOD file has: 31 sample headers, the order list, the tag, the
// patterns (cells: [pattern, row, channel 1..4, period, instrument, effect, param]) and
// the samples' data.
function buildModule({ orders, patterns, cells = [], samples = [], tag = 'M.K.', channels = 4 }) {
  const sampleBytes = samples.reduce((sum, s) => sum + s.length, 0);
  const patternSize = 64 * channels * 4;
  const bytes = Buffer.alloc(1084 + patterns * patternSize + sampleBytes);
  bytes.write('hostile', 0, 'latin1');
  samples.forEach((s, k) => {
    const at = 20 + k * 30;
    bytes.write(`sample ${k + 1}`, at, 'latin1');
    bytes.writeUInt16BE(s.length / 2, at + 22);
    bytes[at + 24] = (s.finetune || 0) & 15;
    bytes[at + 25] = s.volume ?? 64;
    bytes.writeUInt16BE(s.loopStart ? s.loopStart / 2 : 0, at + 26);
    bytes.writeUInt16BE(s.loopLength ? s.loopLength / 2 : 1, at + 28);
  });
  bytes[950] = orders.length;
  bytes[951] = 127;
  orders.forEach((o, k) => { bytes[952 + k] = o; });
  bytes.write(tag, 1080, 'latin1');
  for (const [pattern, row, channel, period, instrument, effect, param] of cells) {
    const at = 1084 + pattern * patternSize + (row * channels + channel - 1) * 4;
    bytes[at] = (instrument & 0xF0) | ((period >> 8) & 15);
    bytes[at + 1] = period & 255;
    bytes[at + 2] = ((instrument & 15) << 4) | effect;
    bytes[at + 3] = param;
  }
  let at = 1084 + patterns * patternSize;
  for (const s of samples) {
    for (let k = 0; k < s.length; ++k) bytes[at + k] = Math.round(100 * Math.sin(k / 3)) & 255;
    at += s.length;
  }
  return bytes;
}

const PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
  302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113];

// The modules that make the most work for the library: the largest one, every cell
// marked (each effect, finetuned samples, instruments without notes); and a small one
// whose song a tracker walks for long (pattern loops in every channel, delays, jumps back).
function hostileModules() {
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const largestCells = [];
  for (let p = 0; p < 128; ++p) {
    for (let r = 0; r < 64; ++r) {
      for (let c = 1; c <= 4; ++c) {
        const note = random(3) ? PERIODS[random(PERIODS.length)] : 0;
        largestCells.push([p, r, c, note, random(4) ? 1 + random(31) : 0, random(16), random(256)]);
      }
    }
  }
  const largest = buildModule({
    orders: Array.from({ length: 128 }, (_, k) => k),
    patterns: 128,
    cells: largestCells,
    samples: Array.from({ length: 31 }, (_, k) => ({ length: 65534, finetune: k % 16, volume: 64 })),
  });
  const loopCells = [];
  for (let p = 0; p < 4; ++p) {
    for (let c = 1; c <= 4; ++c) {
      for (let r = 0; r < 64; r += 4) {
        loopCells.push([p, r, c, 428, 1, 14, 0x60]);            // loop start
        loopCells.push([p, r + 3, c, 0, 0, 14, 0x6F]);          // loop 15 times
      }
    }
    loopCells.push([p, 1, 1, 0, 0, 14, 0xEF]);                  // pattern delay
    loopCells.push([p, 63, 2, 0, 0, 11, p]);                    // jump back
    loopCells.push([p, 2, 3, 0, 0, 15, 1]);                     // speed 1
  }
  const loops = buildModule({
    orders: Array.from({ length: 128 }, (_, k) => k % 4),
    patterns: 4,
    cells: loopCells,
    samples: [{ length: 2000, volume: 64 }],
  });
  return [['largest.mod', largest], ['loops.mod', loops]];
}

async function openDemo() {
  const description = await open(page, demoPath);
  assert.equal(description.program.outcome, 'converted');
  await page.selectOption('#lead-in', '0');
}

async function stop() {
  if ((await state()).playing) await page.click('#play');
}

test('a click on a place, then Play: A and B start within a row of it', async () => {
  await openDemo();
  const links = page.locator('#report-list a.place[data-pattern]');
  for (const [k, version] of [[1, 'kv'], [3, 'tracker'], [4, 'kv']]) {
    await page.check(`input[name="version"][value="${version}"]`);
    const link = links.nth(k);
    const { pattern, row } = await link.evaluate((a) => ({ pattern: Number(a.dataset.pattern), row: Number(a.dataset.row) }));
    await link.click();
    const chosen = await state();
    assert.equal(chosen.place.pattern, pattern, 'the position is set at the place');
    assert.equal(chosen.place.row, row);
    assert.equal(await page.textContent('#place'), `position ${chosen.place.position}, pattern ${pattern}, row ${row}`);
    await page.click('#play');
    if (version === 'kv') {
      // The worklet's first report of where it stands.
      await page.waitForFunction((f) => window.kavrinPage.frame > f, chosen.frame, { timeout: 15000 });
    } else {
      await page.waitForFunction(() => window.kavrinPage.tracker.progress !== null, null, { timeout: 20000 });
    }
    const heard = await state();
    const at = version === 'kv' ? heard.place : { position: heard.tracker.order, row: heard.tracker.row };
    assert.equal(at.position, chosen.place.position, `${version} plays the place's position`);
    assert.ok(at.row >= row && at.row <= row + 1, `${version} starts within a row of row ${row} (${at.row})`);
    if (k === 1) await shots('playing-a');
    if (k === 3) await shots('playing-b');
    await stop();
  }
  // The same in the system's dark theme.
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(246, 245, 241)');
  await shots('dark');
  await page.emulateMedia({ colorScheme: 'light' });
  // With a lead-in, a few rows before the place.
  await page.check('input[name="version"][value="kv"]');
  await page.selectOption('#lead-in', '4');
  const link = links.nth(2);
  const row = Number(await link.getAttribute('data-row'));
  await link.click();
  const before = await state();
  assert.ok(before.place.row === row - 4 || (row < 4 && before.place.row !== row), `4 rows before ${row}: ${before.place.row}`);
  await page.selectOption('#lead-in', '0');
});

test('the position bar steps a row and a second; A and B by key; the problem patterns on the bar', async () => {
  await openDemo();
  await page.locator('#position').fill('0');
  await page.focus('#position');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual((await state()).place, { position: 0, pattern: 0, row: 1 });
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowLeft');
  assert.equal((await state()).place.row, 1);
  const before = (await state()).frame;
  await page.keyboard.press('PageUp');
  assert.equal((await state()).frame, before + RATE);
  await page.keyboard.press('PageDown');
  assert.equal((await state()).frame, before);
  await page.focus('#grid');
  await page.keyboard.press('b');
  assert.equal((await state()).mode, 'tracker');
  assert.equal(await page.textContent('#hearing'), 'Now hearing B: the tracker');
  await page.keyboard.press('a');
  assert.equal((await state()).mode, 'kv');
  assert.equal(await page.textContent('#hearing'), 'Now hearing A: the game');
  // Every pattern the report names a heard change in is marked where the song plays it.
  const description = await page.evaluate(() => window.kavrinPage.description);
  const marked = new Set(await page.$$eval('#bar-marks .bar-mark', (marks) => marks.map((m) => Number(m.dataset.pattern))));
  for (const loss of description.file.losses.filter((l) => !l.slight)) {
    for (const place of loss.places.filter((p) => p.channel !== undefined)) {
      if (description.file.orders.includes(place.pattern)) assert.ok(marked.has(place.pattern), `pattern ${place.pattern} on the bar`);
    }
  }
});

test('the grid in a musician\'s notation: note names, no pitch where none is set', async () => {
  await openDemo();
  const count = await page.locator('#pattern-select option').count();
  let volumes = 0;
  for (let pattern = 0; pattern < count; ++pattern) {
    await page.selectOption('#pattern-select', String(pattern));
    await page.waitForSelector(`#pattern-${pattern}-row-63`);
    const cells = await page.$$eval('#grid td.kv', (tds) => tds.map((td) => td.textContent.trim()));
    for (const text of cells.filter((c) => c !== '.')) {
      assert.match(text, /^([INPST] [A-G][-#]\d~?|V ---) +(\d+|--) +(\d+|--)$/, `pattern ${pattern}: ${text}`);
    }
    volumes += cells.filter((c) => c.startsWith('V ---')).length;
  }
  assert.ok(volumes > 0, 'volume events, shown without a pitch');
  // The legend says what a place and a cell mean.
  assert.match(await page.textContent('.places-legend'), /pattern 17, row 45, channel 4/);
  assert.match(await page.textContent('.legend-box'), /V volume alone \(no pitch\)/);
  // A dropped effect has advice too: the library's own, word for word.
  const vibrato = page.locator('#report li[data-kind="effect"]').first();
  assert.match(await vibrato.locator('.advice').textContent(), /^In the tracker: write the vibrato out/);
  // What the listener hears comes first, in the library's lines: the demo's channels 2
  // and 4 sound, on the other side from a tracker's.
  const heard = await page.$$eval('#report-listener p', (items) => items.map((li) => li.textContent));
  assert.ok(heard.some((text) => /^channels 2 and 4 sit on the other side/.test(text)), heard.join('\n'));
});

test('a grid row is a place too; the loop repeats its rows, in A and in B', async () => {
  await openDemo();
  await page.selectOption('#pattern-select', '1');
  await page.click('#pattern-1-row-8 td.kv[data-channel="2"]');
  await page.click('#pattern-1-row-11 td.kv[data-channel="2"]', { modifiers: ['Shift'] });
  const loop = (await state()).loop;
  assert.equal(loop.firstRow, 8);
  assert.equal(loop.lastRow, 11);
  assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'true');
  assert.equal(await page.locator('#grid tr.in-loop').count(), 4);
  await shots('loop');
  for (const version of ['kv', 'tracker']) {
    await page.check(`input[name="version"][value="${version}"]`);
    await page.evaluate(() => {
      window.loopRows = [];
      window.loopWatch = setInterval(() => {
        const p = window.kavrinPage;
        const row = p.mode === 'tracker' ? (p.tracker.progress && p.tracker.progress.row) : p.place.row;
        if (p.playing && row !== null && row !== window.loopRows[window.loopRows.length - 1]) window.loopRows.push(row);
      }, 5);
    });
    await page.click('#play');
    // Once round the loop and into it again.
    await page.waitForFunction(() => {
      const rows = window.loopRows;
      const end = rows.indexOf(11);
      return end >= 0 && rows.slice(end).includes(9);
    }, null, { timeout: 20000 });
    const rows = await page.evaluate(() => {
      clearInterval(window.loopWatch);
      return window.loopRows;
    });
    await stop();
    const inside = rows.filter((r) => r >= 8 && r <= 11);
    // B may sound a row past the end before the tracker takes the jump back.
    assert.ok(rows.length - inside.length <= (version === 'tracker' ? 2 : 0), `${version} stays in rows 8-11: ${rows}`);
  }
  await page.click('#loop');
  assert.equal((await state()).loop, null);
  await page.check('input[name="version"][value="kv"]');
});

test('while playing, the grid follows and the window stays where the user put it', async () => {
  await openDemo();
  await page.setViewportSize({ width: 1280, height: 600 });
  await page.evaluate(() => window.scrollTo(0, 120));
  const scrolled = await page.evaluate(() => window.scrollY);
  assert.ok(scrolled > 0);
  await page.locator('#position').fill('0');
  await page.click('#play');
  // Rows go by and the song moves into its next pattern.
  const first = (await state()).place.position;
  await page.waitForFunction((p) => window.kavrinPage.place.position > p && window.kavrinPage.place.row > 8,
    first, { timeout: 20000 });
  const seen = await page.evaluate(() => {
    const grid = document.getElementById('grid');
    const p = window.kavrinPage;
    const line = document.getElementById(`pattern-${p.place.pattern}-row-${p.place.row}`);
    const head = grid.querySelector('thead').getBoundingClientRect();
    const box = line ? line.getBoundingClientRect() : null;
    return { scrollY: window.scrollY, shown: p.shownPattern, pattern: p.place.pattern,
      clear: box && box.top >= head.bottom - 1 && box.bottom <= grid.getBoundingClientRect().bottom };
  });
  assert.equal(seen.scrollY, scrolled, 'the window is not moved');
  assert.equal(seen.shown, seen.pattern, 'the grid shows the pattern playing');
  assert.ok(seen.clear, 'the playing row is in the grid, below its headings');
  // The user looks at another pattern: following lets them.
  await page.click('#pattern-prev');
  const held = await page.evaluate(() => window.kavrinPage.shownPattern);
  await page.waitForFunction(() => window.kavrinPage.place.row > 20, null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.kavrinPage.shownPattern), held, 'the grid stays where the user went');
  assert.equal(await page.isChecked('#follow'), false);
  await stop();
  // Row 00 is never under the headings.
  await page.evaluate(() => { document.getElementById('grid').scrollTop = 0; });
  const row0 = await page.evaluate(() => {
    const p = window.kavrinPage;
    const grid = document.getElementById('grid');
    return document.getElementById(`pattern-${p.shownPattern}-row-0`).getBoundingClientRect().top >=
      grid.querySelector('thead').getBoundingClientRect().bottom - 1;
  });
  assert.ok(row0);
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('two clicks from a reported change to hearing it, at the three sizes', async () => {
  await openDemo();
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => window.scrollTo(0, 0));
    const link = page.locator('#report-list a.place[data-pattern]').nth(2);
    const { pattern, row, channel } = await link.evaluate((a) => ({ ...a.dataset }));
    await link.click();
    await page.waitForSelector(`#pattern-${pattern}-row-${row} td.mod.marked[data-channel="${channel}"]`);
    // The cell is in sight, below the transport, without another scroll.
    const seen = await page.evaluate(([p, r, c]) => {
      const cell = document.querySelector(`#pattern-${p}-row-${r} td.mod[data-channel="${c}"]`).getBoundingClientRect();
      const transport = document.getElementById('player').getBoundingClientRect();
      return cell.top >= transport.bottom - 1 && cell.bottom <= window.innerHeight && cell.left >= 0 && cell.right <= window.innerWidth;
    }, [pattern, row, channel]);
    assert.ok(seen, `the chosen cell is in view at ${width} px`);
    await page.click('#play');
    await page.waitForFunction(() => window.kavrinPage.playing && window.kavrinPage.place.row > 0, null, { timeout: 15000 });
    const heard = (await state()).place;
    assert.equal(heard.pattern, Number(pattern));
    assert.ok(heard.row >= Number(row) && heard.row <= Number(row) + 1, `heard at ${width} px from row ${row} (${heard.row})`);
    await page.screenshot({ path: path.join(artifacts, `musician-two-clicks-${width}.png`) });
    await stop();
  }
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('the transport is in view at the three sizes, at the grid\'s end', async () => {
  await openDemo();
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => {
      const grid = document.getElementById('grid');
      grid.scrollTop = grid.scrollHeight;
      const box = document.getElementById('grid-box').getBoundingClientRect();
      window.scrollBy(0, box.bottom - window.innerHeight);
    });
    const boxes = await page.evaluate(() => ['play', 'position', 'time'].map((id) =>
      document.getElementById(id).getBoundingClientRect().toJSON()));
    for (const box of boxes) assert.ok(box.top >= 0 && box.bottom <= height && box.width > 0, `in view at ${width}: ${JSON.stringify(box)}`);
    // Every control a finger can hit on the phone.
    if (width === 390) {
      const small = await page.evaluate(() => [...document.querySelectorAll('#player button, #player select, .ab label, #report a.place, #report button, #grid-box button, #grid-box select, #grid-box summary, #summary .button, #summary button, #messages summary, .top .button, .top button')]
        .filter((e) => e.offsetParent !== null)
        .map((e) => [e.id || e.className || e.textContent, e.getBoundingClientRect().height])
        .filter(([, h]) => h < 40));
      assert.deepEqual(small, [], 'tap targets of at least 40 px');
      // A place on the last channel: its cells are scrolled into the grid sideways too.
      await page.evaluate(() => window.kavrinPage.choosePlace(1, 12, 3));
      await page.waitForSelector('#pattern-1-row-12 td.mod.marked[data-channel="4"]');
      const sideways = await page.evaluate(() => {
        const grid = document.getElementById('grid').getBoundingClientRect();
        return [...document.querySelectorAll('#grid td.marked')].map((td) => td.getBoundingClientRect())
          .every((box) => box.left >= grid.left - 1 && box.right <= grid.right + 1);
      });
      assert.ok(sideways, 'the selected cell is in view on the phone');
    }
    await page.screenshot({ path: path.join(artifacts, `musician-grid-end-${width}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate(() => window.scrollTo(0, 0));
});

test('next and previous visit every place of a kind; the grid filters to one kind', async () => {
  await openDemo();
  const description = await page.evaluate(() => window.kavrinPage.description);
  let checked = 0;
  for (const [index, loss] of description.file.losses.entries()) {
    const item = page.locator(`#report li[data-index="${index}"]`);
    if (await item.locator('.browse').count() === 0) continue;
    const seen = [];
    for (let k = 0; k < loss.count; ++k) {
      await item.locator('button.next').click();
      const where = await item.locator('.where').textContent();
      const [, n, at] = /^(\d+) of \d+: (\S+)$/.exec(where);
      assert.equal(Number(n), k + 1);
      // The grid shows the place selected.
      const [p, r, c] = at.split('/');
      await page.waitForSelector(`#pattern-${p}-row-${r} td.mod.marked[data-channel="${c}"]`);
      seen.push(at);
    }
    assert.equal(new Set(seen).size, loss.count, `${loss.kind}: ${loss.count} different places`);
    for (const place of loss.places.filter((p) => p.channel !== undefined)) {
      assert.ok(seen.includes(`${place.pattern}/${place.row}/${place.channel}`), `${loss.kind} reaches ${place.text}`);
    }
    // Once more goes round to the first; previous goes back to the last.
    await item.locator('button.next').click();
    assert.match(await item.locator('.where').textContent(), new RegExp(`^1 of ${loss.count}:`));
    await item.locator('button.previous').click();
    assert.match(await item.locator('.where').textContent(), new RegExp(`^${loss.count} of ${loss.count}:`));
    ++checked;
  }
  assert.ok(checked >= 3, `kinds with several places (${checked})`);
  // The grid marks only the kind chosen.
  const item = page.locator('#report li[data-kind="pitch-slide-speed"]');
  await item.locator('button.filter').click();
  assert.ok(await page.isVisible('#filter-clear'));
  const place = description.file.losses.find((l) => l.kind === 'pitch-slide-speed').places[0];
  await page.selectOption('#pattern-select', String(place.pattern));
  await page.waitForSelector(`#pattern-${place.pattern}-row-${place.row}`);
  const marks = await page.evaluate(() => ({
    matched: document.querySelectorAll('#grid td.mod.match').length,
    others: document.querySelectorAll('#grid td.mod.dropped:not(.match), #grid td.mod.changed:not(.match)').length,
  }));
  assert.ok(marks.matched > 0);
  assert.equal(marks.others, 0);
  // The pattern buttons go to the patterns that hold the kind.
  const holding = [...new Set(description.file.losses.find((l) => l.kind === 'pitch-slide-speed').places.map((p) => p.pattern))];
  await page.selectOption('#pattern-select', '0');
  await page.waitForFunction(() => window.kavrinPage.shownPattern === 0);
  await page.click('#pattern-next');
  await page.waitForFunction(() => window.kavrinPage.shownPattern !== 0);
  const next = await page.evaluate(() => window.kavrinPage.shownPattern);
  assert.ok(next > 0 && (holding.includes(next) || next > Math.max(...holding)), `pattern ${next} holds the kind`);
  await shots('filter');
  await page.click('#filter-clear');
});

test('per-sample kinds count samples; the finetune column; the linked sample marked', async () => {
  // The demo with its first four samples finetuned.
  const bytes = Buffer.from(demo);
  const finetunes = [3, -2, 5, 1];
  finetunes.forEach((f, k) => { bytes[20 + k * 30 + 24] = f & 15; });
  const description = await open(page, writeFile('tuned.mod', bytes));
  const finetuned = description.file.losses.find((l) => l.kind === 'finetune');
  assert.ok(finetuned && finetuned.count > finetuned.places.length, 'finetuned notes');
  const item = page.locator('#report li[data-kind="finetune"]');
  const samples = finetuned.places.length;
  assert.equal(await item.locator('.count').textContent(), `${finetuned.count} cells in ${samples} ${samples === 1 ? 'sample' : 'samples'}`);
  assert.doesNotMatch(await item.textContent(), /more/);
  const column = await page.$$eval('#sample-table tbody tr', (rows) => rows.slice(0, 4).map((r) => r.cells[4].textContent));
  assert.deepEqual(column, ['+3', '-2', '+5', '+1']);
  await item.locator('a.place').first().click();
  const sample = finetuned.places[0].sample;
  assert.match(await page.getAttribute(`#sample-${sample}`, 'class'), /\blinked\b/);
  await shots('samples');
});

test('nothing to play: Play is disabled, and says why', async () => {
  const empty = Buffer.alloc(1084);
  empty[950] = 1;
  empty.write('M.K.', 1080, 'latin1');
  const description = await open(page, writeFile('nopatterns.mod', empty));
  assert.equal(description.program.outcome, 'converted');
  assert.ok(await page.isDisabled('#play'));
  assert.match(await page.textContent('#plain-reason'), /nothing to play/);
  assert.equal(await page.textContent('#hearing'), 'Nothing to play');
  await page.keyboard.press(' ');
  assert.equal((await state()).playing, false);
  await shots('nothing-to-play');
  await open(page, writeFile('empty.mod', Buffer.alloc(0)));
  assert.match(await page.textContent('#plain-reason'), /^This file is empty/);
  await shots('empty');
});

test('a 6-channel module kavrin refuses plays in B, with the reason shown', async () => {
  const cells = [];
  for (let r = 0; r < 64; r += 2) for (let c = 1; c <= 6; ++c) cells.push([0, r, c, PERIODS[(r + c) % 36], 1, 0, 0]);
  const six = buildModule({ orders: [0, 0], patterns: 1, cells, channels: 6, tag: '6CHN', samples: [{ length: 4000 }] });
  const description = await open(page, writeFile('six.mod', six));
  assert.notEqual(description.program.outcome, 'converted');
  assert.match(await page.textContent('#plain-reason'), /6-channel/);
  assert.ok(await page.isDisabled('input[name="version"][value="kv"]'));
  assert.ok(await page.isChecked('input[name="version"][value="tracker"]'));
  assert.equal(await page.textContent('#hearing'), 'Now hearing B: the tracker');
  await page.click('#play');
  await page.waitForFunction(() => window.kavrinPage.tracker.progress !== null && window.kavrinPage.frame > 0,
    null, { timeout: 20000 });
  assert.ok((await state()).playing);
  await shots('refused-b');
  await stop();
});

test('no long task above 100 ms on the heaviest modules, and progress shown', async () => {
  const modules = [...hostileModules()];
  // The worst cases kept with the benchmarks, wherever under bench/ they are.
  const bench = path.join(t.given.source, 'bench');
  for (const name of fs.readdirSync(bench, { recursive: true }).filter((n) => /\.mod$/i.test(n)).sort()) {
    modules.push([path.basename(name), fs.readFileSync(path.join(bench, name))]);
  }
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(Math.round(entry.duration));
    }).observe({ type: 'longtask' });
  });
  // A task the page makes lasts as long on every try; one that a busy machine stretched
  // does not come back: each module is tried up to three times, the shortest longest
  // task counted.
  for (const [name, bytes] of modules) {
    const file = writeFile(name, bytes);
    const tries = [];
    for (let attempt = 0; attempt < 3 && (tries.length === 0 || Math.min(...tries) > 100); ++attempt) {
      await page.evaluate(() => {
        window.longTasks = [];
        window.kavrinPage.progressShown = 0;
      });
      const started = Date.now();
      const description = await open(page, file);
      assert.ok(description.kind === 'mod', name);
      const took = Date.now() - started;
      if (took > 400) assert.ok(await page.evaluate(() => window.kavrinPage.progressShown > 0), `${name}: progress shown`);
      // Play a moment, and let the page settle.
      if (!(await page.isDisabled('#play'))) {
        await page.click('#play');
        await page.waitForTimeout(300);
        await stop();
      }
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
      tries.push(await page.evaluate(() => Math.max(0, ...window.longTasks)));
      console.log(`# ${name}: ${bytes.length} bytes, answered in ${took} ms, longest task ${tries[tries.length - 1]} ms`);
    }
    assert.ok(Math.min(...tries) <= 100, `${name}: tasks of ${tries.join(', ')} ms`);
  }
  await shots('largest');
  assert.deepEqual(await page.evaluate(() => window.kavrinPage.errors), []);
  assert.deepEqual(t.problems, []);
});
