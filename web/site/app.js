// The page: one dropped file at a time, handed to the library (kavrin_web.mjs), which
// converts it, reports on it and renders its preview; this script only shows what the
// library answers and plays what it renders.
import loadKavrin from './kavrin_web.mjs';

const RATE = 44100;                 // the renderer's and kvplay's default rate
const BLOCK_FRAMES = 8192;          // rendered at a time for the worklet
const SPEED_UNITS_PER_SECOND = 8000;
// Far above the largest module that converts (2,295,805 bytes) and the largest KV file:
// such a file is answered without copying it into the library (page.largestFileRead).
const LARGEST_FILE_READ = 256 * 1024 * 1024;
const $ = (id) => document.getElementById(id);

// What the tests and the curious can look at.
const page = {
  ready: false,
  name: null,
  description: null,     // the library's answer for the file, parsed
  mode: 'kv',            // the version chosen: 'kv' or 'tracker'
  playing: false,
  frame: 0,              // where the song stands, in frames at RATE
  place: null,           // {position, pattern, row}
  captureFrames: 0,      // set by a test: keep the first frames the worklet plays
  captured: null,
  largestFileRead: LARGEST_FILE_READ,
  tracker: { loaded: false, progress: null, error: null },
  errors: [],
};
window.kavrinPage = page;

let kavrin = null;
let session = null;
let moduleBytes = null;
let timeline = null;         // Int32Array of [frame, position, pattern, row] per row
let totalFrames = 0;
let shownPattern = -1;
let cursor = { row: 0, channel: 0 };
let kvUrl = null;
let wavUrl = null;

// ---------------------------------------------------------------- loading a file

let changeKinds = null;      // the report's kinds of change, by the bit a grid cell carries

async function startLibrary() {
  kavrin = await loadKavrin();
  changeKinds = JSON.parse(kavrin.changeKinds());
}

// The kinds marked at a cell: those heard, those only slight, and whether the song plays it.
function kindsAt(bits) {
  const heard = [];
  const slight = [];
  for (const kind of changeKinds.kinds) {
    if ((bits & kind.bit) === 0 || kind.key === 'effect') continue;
    (kind.slight ? slight : heard).push(kind);
  }
  return { heard, slight, played: (bits & changeKinds.played) !== 0 };
}

function status(text) {
  $('status').textContent = text;
}

function baseName(name) {
  const slash = name.lastIndexOf('/');
  const last = name.slice(slash + 1);
  const dot = last.indexOf('.');
  return dot < 0 ? last : last.slice(0, dot);
}

// The target kavrin would write: the name up to its first dot, and an extension in lower
// case unless the name has no lower-case letter.
function targetName(name, extension) {
  const base = baseName(name);
  return base + (/[a-z]/.test(name) ? extension.toLowerCase() : extension.toUpperCase());
}

async function openFile(file) {
  stopPlaying();
  if (file.size > page.largestFileRead) {
    page.description = null;
    showFailure(file.name, `${file.size} bytes, far larger than any module kavrin converts or any KV file`);
    page.description = { kind: 'too-large' };
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    showFailure(file.name, `the browser could not read it (${error.message || error})`);
    page.description = { kind: 'unreadable' };
    return;
  }
  openBytes(bytes, file.name);
}

function openBytes(bytes, name) {
  stopPlaying();
  if (session) {
    session.delete();
    session = null;
  }
  page.name = name;
  page.description = null;
  moduleBytes = null;
  status(`Reading ${name}…`);
  let description;
  try {
    session = new kavrin.Session(bytes, name);
    description = JSON.parse(session.describe());
    if (description.kind === 'mod') moduleBytes = bytes;
    show(description);
  } catch (error) {
    // A failure inside the library may leave its instance unusable: start a fresh one.
    page.errors.push(`${name}: ${error && error.message ? error.message : error}`);
    showFailure(name, `the page could not read this file (${error && error.message ? error.message : error})`);
    page.description = { kind: 'failed', error: String(error) };
    startLibrary().catch(() => {});
    return;
  }
  page.description = description;
}

function showFailure(name, reason) {
  if (session) {
    try {
      session.delete();
    } catch {}
    session = null;
  }
  for (const id of ['summary', 'report', 'player', 'grid-box']) $(id).hidden = true;
  $('messages').hidden = false;
  $('messages').classList.add('failed');
  $('messages-heading').textContent = 'This file could not be read';
  $('program-lines').textContent = `${name}: ${reason}`;
  status(`${name} could not be opened.`);
}

// ---------------------------------------------------------------- summary and report

function show(description) {
  const file = description.file;
  const lines = description.program ? description.program.lines : [];
  const problem = file.error ? [`${file.name}: ${file.error}`] : [];
  const messageLines = lines.length ? lines : problem;
  const outcome = description.program ? description.program.outcome : (file.error ? 'damaged' : 'read');
  $('messages').hidden = messageLines.length === 0;
  $('program-lines').textContent = messageLines.join('\n');
  $('messages').dataset.outcome = outcome;
  $('messages').classList.toggle('failed', outcome !== 'converted' && outcome !== 'read');
  $('messages-heading').textContent = description.kind === 'kv' ? 'What kvinfo says'
    : outcome === 'converted' ? 'What kavrin says' : 'kavrin does not convert this file';

  const usable = !file.error;
  showSummary(description);
  showReport(description);
  $('summary').hidden = !usable;
  $('report').hidden = !usable || description.kind !== 'mod';
  setupPlayer(description);
  setupGrid(description);
  if (description.kind === 'mod') {
    const outcome = description.program.outcome;
    status(outcome === 'converted' ? `${file.name} converts to a KV file of ${session.kv().length} bytes.`
      : outcome === 'refused' ? `kavrin refuses ${file.name}.` : `${file.name} is not a module kavrin converts.`);
  } else {
    status(file.error ? `${file.name} is not a valid KV file.` : `${file.name} is a KV file of ${file.size} bytes.`);
  }
}

function durationText(units) {
  // As kvinfo shows it: minutes, seconds and hundredths, truncated.
  const hundredths = Math.floor(units / (SPEED_UNITS_PER_SECOND / 100));
  const minutes = Math.floor(hundredths / 6000);
  const seconds = Math.floor((hundredths % 6000) / 100);
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(hundredths % 100).padStart(2, '0')}`;
}

// How long a tracker plays the module, as the report says it (its "tracker" line, which
// may run on over several indented lines).
function trackerLine(text) {
  const lines = text.split('\n');
  const start = lines.findIndex((line) => /^  tracker\s/.test(line));
  if (start < 0) return null;
  const words = [lines[start].replace(/^  tracker\s+/, '')];
  for (let k = start + 1; k < lines.length && /^ {3,}\S/.test(lines[k]); ++k) words.push(lines[k].trim());
  return words.join(' ');
}

function addFigure(list, field, label, text) {
  const term = document.createElement('dt');
  term.textContent = label;
  const value = document.createElement('dd');
  value.dataset.field = field;
  value.textContent = text;
  list.append(term, value);
}

function showSummary(description) {
  const file = description.file;
  const list = $('summary-list');
  list.replaceChildren();
  const body = $('sample-table').tBodies[0];
  body.replaceChildren();
  $('report-text-box').hidden = !description.text;
  $('report-text').textContent = description.text || '';
  if (file.error) return;
  const kv = description.kind === 'mod' ? file.kv : file;
  if (description.kind === 'mod') {
    addFigure(list, 'title', 'title', JSON.stringify(file.title));
    addFigure(list, 'tag', 'tag', file.tag);
    addFigure(list, 'size', 'module size', `${file.size} bytes`);
    addFigure(list, 'kv.size', 'KV file size', kv ? `${kv.size} bytes` : 'none: not converted');
    addFigure(list, 'songLength', 'song length', `${file.songLength} positions: ${file.orders.join(' ')}`);
    addFigure(list, 'patterns', 'patterns', String(file.patterns));
  } else {
    addFigure(list, 'size', 'size', `${file.size} bytes`);
    addFigure(list, 'songLength', 'song length', `${file.orders.length} positions: ${file.orders.join(' ')}`);
    addFigure(list, 'patterns', 'patterns', String(file.patterns.length));
  }
  if (kv) {
    addFigure(list, 'kv.play.seconds', 'duration',
      `${durationText(kv.play.units)} by the order list, ${kv.play.rows} rows, ${kv.play.speedEvents} speed events`);
    const bytes = kv.chunkBytes;
    addFigure(list, 'kv.chunkBytes', 'KV chunks',
      `header ${bytes.header}, orders ${bytes.orders}, patterns ${bytes.patterns}, samples ${bytes.samples}, end ${bytes.end}`);
    const tracker = trackerLine(description.text || '');
    if (tracker) addFigure(list, 'tracker', 'tracker', tracker);
    if (kv.play.missingPositions > 0) {
      addFigure(list, 'kv.play.missingPositions', 'missing', `${kv.play.missingPositions} positions name no pattern`);
    }
  }
  const samples = file.samples;
  for (const sample of samples) {
    const row = body.insertRow();
    row.dataset.sample = sample.number;
    row.id = `sample-${sample.number}`;
    let cells;
    if (description.kind === 'mod') {
      const loop = sample.loopLength > 2 ? `start ${sample.loopStart}, length ${sample.loopLength}` : 'none';
      cells = [sample.number, sample.name, sample.length, sample.volume, loop];
    } else {
      const loop = sample.loop ? `start ${sample.loop.start}, length ${sample.loop.length}` : 'none';
      cells = [sample.number, '', sample.length, '', loop];
    }
    for (const text of cells) row.insertCell().textContent = String(text);
  }
  $('sample-table').hidden = samples.length === 0;
}

function showReport(description) {
  const list = $('report-list');
  const slightList = $('report-slight');
  list.replaceChildren();
  slightList.replaceChildren();
  $('report-slight-box').hidden = true;
  const file = description.file;
  if (description.kind !== 'mod' || file.error) return;
  $('report-none').hidden = file.losses.length > 0;
  for (const loss of file.losses) {
    const item = document.createElement('li');
    item.dataset.kind = loss.kind;
    if (loss.count !== null) item.dataset.count = loss.count;
    const what = document.createElement('p');
    what.className = 'what';
    what.textContent = loss.count === null ? loss.what : `${loss.what}: ${loss.count}`;
    item.append(what);
    if (loss.advice) {
      const advice = document.createElement('p');
      advice.className = 'advice';
      advice.textContent = `In the tracker: ${loss.advice}`;
      item.append(advice);
    }
    if (loss.places.length) {
      const places = document.createElement('p');
      places.className = 'places';
      for (const place of loss.places) places.append(placeLink(place, file), ' ');
      const shown = loss.places.length;
      if (loss.count !== null && loss.count > shown) places.append(`… and ${loss.count - shown} more`);
      item.append(places);
    }
    if (loss.slight) {
      slightList.append(item);
      $('report-slight-box').hidden = false;
    } else {
      list.append(item);
    }
  }
}

function placeLink(place, file) {
  let pattern = place.pattern;
  if (pattern === undefined && place.position !== undefined) pattern = file.orders[place.position];
  if (pattern === undefined && place.sample === undefined) {
    const text = document.createElement('span');
    text.textContent = place.text;
    return text;
  }
  const link = document.createElement('a');
  link.className = 'place';
  link.textContent = place.text;
  if (pattern !== undefined) {
    const row = place.row !== undefined ? place.row : 0;
    const channel = place.channel !== undefined ? place.channel : 1;
    link.href = `#pattern-${pattern}-row-${row}`;
    link.dataset.pattern = pattern;
    link.dataset.row = row;
    link.dataset.channel = channel;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      openCell(pattern, row, channel - 1);
    });
  } else {
    link.href = `#sample-${place.sample}`;
  }
  return link;
}

// ---------------------------------------------------------------- the pattern grid

function setupGrid(description) {
  const count = session && session.playable() ? session.patternCount() : 0;
  const select = $('pattern-select');
  select.replaceChildren();
  for (let n = 0; n < count; ++n) select.add(new Option(String(n), String(n)));
  $('grid-box').hidden = count === 0;
  shownPattern = -1;
  cursor = { row: 0, channel: 0 };
  if (count > 0) {
    const first = description.file.orders[0];
    showPattern(first !== undefined && first < count ? first : 0);
  }
}

function hex(value, digits) {
  return value.toString(16).toUpperCase().padStart(digits, '0');
}

function modCellText(cell) {
  const [period, instrument, effect, param, , name] = cell;
  const note = period === 0 ? '---' : name.padEnd(3).slice(0, 5);
  const inst = instrument === 0 ? '..' : String(instrument).padStart(2, '0');
  const fx = effect === 0 && param === 0 ? '...' : hex(effect, 1) + hex(param, 2);
  return `${note} ${inst} ${fx}`;
}

const KIND_LETTERS = { 0x82: 'I', 0x80: 'N', 0x81: 'P', 0x83: 'S', 0x87: 'V', 4: 'T' };

function kvCellText(slot) {
  const [code, arg, , volume, name] = slot;
  // Laid out as kvinfo --pattern lays it out: kind, pitch, instrument, volume.
  if (code === 0) return '.'.padEnd(15);
  const letter = KIND_LETTERS[code] || '?';
  const inst = code !== 4 && arg === 255 ? '--' : String(arg);
  const vol = code === 4 ? '--' : String(volume);
  return `${letter} ${name.padEnd(5)} ${inst.padStart(3)} ${vol.padStart(3)}`;
}

function globalText(row) {
  let speed = '';
  let rowBreak = false;
  for (let slot = 4; slot < 8; ++slot) {
    const [code, , value] = row.kv[slot];
    if (code === 8) speed = String(Math.floor(value / 160));
    if (code === 6) rowBreak = true;
  }
  return `${speed}${rowBreak ? ' break' : ''}`;
}

function showPattern(number) {
  const data = JSON.parse(session.pattern(number));
  shownPattern = number;
  $('pattern-select').value = String(number);
  const hasModule = data.rows[0].mod !== null;
  const table = document.createElement('table');
  const head = table.createTHead().insertRow();
  const th = (text) => {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = text;
    head.append(cell);
  };
  th('row');
  for (let channel = 1; channel <= 4; ++channel) {
    if (hasModule) th(`${channel} module`);
    th(`${channel} KV`);
  }
  th('speed');
  const body = table.createTBody();
  data.rows.forEach((row, r) => {
    const line = body.insertRow();
    line.id = `pattern-${number}-row-${r}`;
    line.dataset.row = r;
    const rowCell = document.createElement('th');
    rowCell.scope = 'row';
    rowCell.textContent = String(r).padStart(2, '0');
    line.append(rowCell);
    for (let channel = 0; channel < 4; ++channel) {
      const marks = [];
      const notes = [];
      if (hasModule) {
        const mod = row.mod[channel];
        const kinds = kindsAt(mod[6]);
        if (mod[4]) {
          marks.push('dropped');
          notes.push(`effect ${hex(mod[2], 1)} dropped: the KV engine does not play it`);
        }
        if (kinds.heard.length) marks.push('changed');
        else if (kinds.slight.length) marks.push('slight');
        for (const kind of [...kinds.heard, ...kinds.slight]) notes.push(kind.what);
        if (!kinds.played && (mod[0] || mod[1] || mod[2] || mod[3])) marks.push('unplayed');
        const cell = line.insertCell();
        cell.textContent = modCellText(mod);
        cell.className = ['mod', ...marks].join(' ');
        cell.dataset.channel = channel + 1;
        if (notes.length) cell.title = notes.join('\n');
      }
      const cell = line.insertCell();
      cell.textContent = kvCellText(row.kv[channel]);
      cell.className = ['kv', ...marks.filter((mark) => mark !== 'dropped')].join(' ');
      cell.dataset.channel = channel + 1;
      if (notes.length) cell.title = notes.join('\n');
    }
    line.insertCell().textContent = globalText(row);
  });
  $('grid').replaceChildren(table);
  markCursor();
  markPlaying();
}

function openCell(pattern, row, channel) {
  if (pattern !== shownPattern) showPattern(pattern);
  cursor = { row, channel };
  markCursor();
  const line = $(`pattern-${pattern}-row-${row}`);
  if (line) line.scrollIntoView({ block: 'center', inline: 'nearest' });
  $('grid').focus({ preventScroll: true });
}

function markCursor() {
  for (const cell of $('grid').querySelectorAll('.marked')) cell.classList.remove('marked');
  const line = $(`pattern-${shownPattern}-row-${cursor.row}`);
  if (!line) return;
  const cells = [...line.querySelectorAll(`td[data-channel="${cursor.channel + 1}"]`)];
  for (const cell of cells) cell.classList.add('marked');
  $('grid').setAttribute('aria-activedescendant', line.id);
  // The selected cell in words, for the eye and for a screen reader alike.
  const [mod, kv] = cells.length === 2 ? cells : [null, cells[0]];
  const parts = [`pattern ${shownPattern}, row ${cursor.row}, channel ${cursor.channel + 1}`];
  if (mod) parts.push(`module ${mod.textContent.trim().replace(/\s+/g, ' ')}`);
  if (kv) parts.push(`KV ${kv.textContent.trim().replace(/\s+/g, ' ')}`);
  const notes = (kv && kv.title) || (mod && mod.title);
  $('cell-info').textContent = parts.join(': ') + (notes ? ` — ${notes.split('\n').join('; ')}` : '');
}

function markPlaying() {
  for (const line of $('grid').querySelectorAll('tr.playing')) line.classList.remove('playing');
  if (!page.place || page.place.pattern !== shownPattern) return;
  const line = $(`pattern-${shownPattern}-row-${page.place.row}`);
  if (line) line.classList.add('playing');
}

function gridKey(event) {
  const count = $('pattern-select').options.length;
  let { row, channel } = cursor;
  let pattern = shownPattern;
  switch (event.key) {
    case 'ArrowUp': row = Math.max(0, row - 1); break;
    case 'ArrowDown': row = Math.min(63, row + 1); break;
    case 'ArrowLeft': channel = Math.max(0, channel - 1); break;
    case 'ArrowRight': channel = Math.min(3, channel + 1); break;
    case 'Home': row = 0; break;
    case 'End': row = 63; break;
    case 'PageUp': pattern = Math.max(0, pattern - 1); break;
    case 'PageDown': pattern = Math.min(count - 1, pattern + 1); break;
    default: return;
  }
  event.preventDefault();
  openCell(pattern, row, channel);
}

// ---------------------------------------------------------------- playing

let context = null;
let workletReady = null;
let node = null;
let startFrame = 0;
let renderedTo = 0;
let playToken = 0;            // the latest start or stop: a start that was overtaken gives up
let tracker = null;           // the chiptune3 player, once made
let trackerModule = null;     // its module
let trackerTarget = null;     // where it was sent, until it reports being there

function ensureContext() {
  if (!context) {
    context = new AudioContext({ sampleRate: RATE, latencyHint: 'playback' });
    workletReady = context.audioWorklet.addModule('preview-worklet.js');
  }
  return workletReady;
}

function setupPlayer(description) {
  const playable = session !== null && session.playable();
  $('player').hidden = !playable;
  $('play').disabled = !playable;
  if (kvUrl) URL.revokeObjectURL(kvUrl);
  if (wavUrl) URL.revokeObjectURL(wavUrl);
  kvUrl = wavUrl = null;
  $('download-kv').hidden = true;
  $('download-kv').removeAttribute('href');
  $('make-wav').hidden = true;
  $('download-wav').hidden = true;
  if (!playable) {
    timeline = null;
    totalFrames = 0;
    return;
  }
  timeline = session.timeline(RATE);
  totalFrames = timeline[timeline.length - 4];
  page.frame = 0;
  page.place = placeAt(0);
  $('position').max = String(totalFrames);
  $('position').value = '0';
  updateTime();

  // The KV file, as kavrin writes it.
  const kv = session.kv();
  kvUrl = URL.createObjectURL(new Blob([kv], { type: 'application/octet-stream' }));
  const link = $('download-kv');
  link.href = kvUrl;
  link.download = description.kind === 'mod' ? targetName(page.name, '.KV') : page.name;
  link.hidden = description.kind !== 'mod';
  $('make-wav').hidden = false;

  const trackerChoice = document.querySelector('input[name="version"][value="tracker"]');
  trackerChoice.disabled = description.kind !== 'mod' || trackerAbsent;
  setMode('kv');
  const note = description.kind !== 'mod' ? 'B needs the module: this is a KV file.'
    : trackerAbsent ? 'B needs the tracker player, which this copy of the page was built without.' : '';
  $('tracker-note').hidden = note === '';
  $('tracker-note').textContent = note;
}

// The row that sounds at `frame`: the last one that starts at or before it.
function rowIndexAt(frame) {
  let low = 0;
  let high = timeline.length / 4 - 2;  // the last entry is the song's end
  if (high < 0) return -1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (timeline[middle * 4] <= frame) low = middle;
    else high = middle - 1;
  }
  return low;
}

function placeAt(frame) {
  const index = rowIndexAt(frame);
  if (index < 0) return null;
  return { position: timeline[index * 4 + 1], pattern: timeline[index * 4 + 2], row: timeline[index * 4 + 3] };
}

// The frame where the KV song plays `row` of song position `position`; where it never
// does (it left the pattern by a break before), its last row of that position before it.
function frameOfPlace(position, row) {
  let best = -1;
  for (let k = 0; k < timeline.length / 4 - 1; ++k) {
    if (timeline[k * 4 + 1] !== position || timeline[k * 4 + 3] > row) continue;
    if (timeline[k * 4 + 3] === row) return timeline[k * 4];
    best = timeline[k * 4];
  }
  return best;
}

function clock(frame) {
  return durationText(Math.floor(frame * SPEED_UNITS_PER_SECOND / RATE));
}

function updateTime() {
  $('time').textContent = `${clock(page.frame)} / ${clock(totalFrames)}`;
  const place = page.place;
  $('place').textContent = place ? `position ${place.position}, pattern ${place.pattern}, row ${place.row}` : '';
}

function moveTo(frame, fromPlayback) {
  page.frame = Math.max(0, Math.min(frame, totalFrames));
  if (fromPlayback) $('position').value = String(page.frame);
  const place = placeAt(page.frame);
  const moved = !page.place || !place || place.row !== page.place.row || place.pattern !== page.place.pattern;
  page.place = place;
  updateTime();
  if (moved && place) {
    if ($('follow').checked && page.playing && place.pattern !== shownPattern) showPattern(place.pattern);
    markPlaying();
    if ($('follow').checked && page.playing) {
      const line = $(`pattern-${place.pattern}-row-${place.row}`);
      if (line && place.pattern === shownPattern) line.scrollIntoView({ block: 'nearest' });
    }
  }
}

function pushBlocks(seconds) {
  const target = renderedTo + Math.ceil(seconds * RATE);
  while (renderedTo < target) {
    const samples = session.renderPreview(BLOCK_FRAMES);
    if (samples.length === 0) {
      node.port.postMessage({ end: true });
      return;
    }
    const block = new Float32Array(samples.length);
    for (let k = 0; k < samples.length; ++k) block[k] = samples[k] / 32768;
    node.port.postMessage({ block }, [block.buffer]);
    renderedTo += samples.length / 2;
  }
}

async function startKv(frame, token) {
  await ensureContext();
  await context.resume();
  if (token !== playToken) return;  // paused or switched while the audio was starting
  stopKv();
  startFrame = Math.min(frame, totalFrames);
  renderedTo = startFrame;
  session.startPreview(RATE, startFrame);
  node = new AudioWorkletNode(context, 'kv-preview', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { captureFrames: page.captureFrames },
  });
  const playing = node;
  node.port.onmessage = (event) => {
    if (playing !== node) return;
    const message = event.data;
    if (message.captured) page.captured = Array.from(message.captured, (v) => Math.round(v * 32768));
    if (message.played !== undefined) moveTo(startFrame + message.played, true);
    if (message.need) pushBlocks(1);
    if (message.finished) {
      stopPlaying();
      moveTo(totalFrames, true);
    }
  };
  node.connect(context.destination);
  pushBlocks(1.5);
}

function stopKv() {
  if (node) {
    node.port.onmessage = null;
    node.disconnect();
    node = null;
  }
}

async function loadTracker() {
  if (tracker) return tracker;
  const { ChiptuneJsPlayer } = await import('./vendor/chiptune3/chiptune3.js');
  await ensureContext();
  const player = new ChiptuneJsPlayer({ context, repeatCount: 0 });
  await new Promise((resolve, reject) => {
    player.onInitialized(resolve);
    player.onError((error) => reject(new Error(`the tracker failed: ${error.type}`)));
  });
  player.gain.connect(context.destination);
  player.onProgress((progress) => {
    // Until the seek has taken, the tracker may still report (and sound) where it was.
    if (trackerTarget) {
      const reached = progress.order > trackerTarget.position ||
        (progress.order === trackerTarget.position && progress.row >= trackerTarget.row);
      if (!reached && performance.now() < trackerTarget.until) return;
      trackerTarget = null;
      player.setVol(1);
    }
    page.tracker.progress = { order: progress.order, row: progress.row, pos: progress.pos };
    if (page.mode !== 'tracker' || !page.playing) return;
    const frame = frameOfPlace(progress.order, progress.row);
    if (frame >= 0) moveTo(frame, true);
  });
  player.onEnded(() => {
    if (page.mode === 'tracker') stopPlaying();
  });
  player.onError((error) => {
    page.tracker.error = error.type;
    $('tracker-note').hidden = false;
    $('tracker-note').textContent = `The tracker could not play this module (${error.type}).`;
    if (page.mode === 'tracker') stopPlaying();
  });
  tracker = player;
  return player;
}

async function startTracker(frame, token) {
  const player = await loadTracker();
  await context.resume();
  if (token !== playToken) return;
  const place = placeAt(frame) || { position: 0, row: 0 };
  // Silent until it reports the place it was sent to (or half a second has passed).
  player.setVol(0);
  trackerTarget = { position: place.position, row: place.row, until: performance.now() + 500 };
  page.tracker.progress = null;
  if (trackerModule !== moduleBytes) {
    player.play(moduleBytes.slice().buffer);
    trackerModule = moduleBytes;
    page.tracker.loaded = true;
  } else {
    player.unpause();
  }
  player.setOrderRow(place.position, place.row);
}

function stopTracker() {
  trackerTarget = null;
  if (tracker) {
    tracker.pause();
    tracker.setVol(0);
  }
}

async function play() {
  if (!session || !session.playable()) return;
  page.playing = true;
  $('play').textContent = 'Pause';
  const from = page.frame >= totalFrames ? 0 : page.frame;
  const token = ++playToken;
  try {
    if (page.mode === 'tracker') await startTracker(from, token);
    else await startKv(from, token);
  } catch (error) {
    page.errors.push(String(error));
    $('tracker-note').hidden = false;
    $('tracker-note').textContent = `Cannot play: ${error.message || error}`;
    stopPlaying();
  }
}

function stopPlaying() {
  ++playToken;
  page.playing = false;
  $('play').textContent = 'Play';
  stopKv();
  stopTracker();
}

function setMode(mode) {
  page.mode = mode;
  for (const input of document.querySelectorAll('input[name="version"]')) input.checked = input.value === mode;
}

async function switchMode(mode) {
  if (mode === page.mode) return;
  const wasPlaying = page.playing;
  const frame = page.frame;
  stopPlaying();
  setMode(mode);
  page.frame = frame;
  if (wasPlaying) await play();
}

async function makeWav() {
  const button = $('make-wav');
  button.disabled = true;
  status('Rendering the preview…');
  await new Promise((resolve) => setTimeout(resolve, 0));
  try {
    const wav = session.wav(RATE);
    if (wavUrl) URL.revokeObjectURL(wavUrl);
    wavUrl = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
    const link = $('download-wav');
    link.href = wavUrl;
    link.download = targetName(page.name, '.WAV');
    link.click();
    status(`The preview of ${page.name} is ready: ${wav.length} bytes.`);
  } catch (error) {
    page.errors.push(String(error));
    status(`The preview could not be rendered: ${error.message || error}`);
  } finally {
    button.disabled = false;
  }
}

// ---------------------------------------------------------------- wiring

function wire() {
  $('file-input').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file) openFile(file);
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) openFile(file);
  });
  $('play').addEventListener('click', () => (page.playing ? stopPlaying() : play()));
  for (const input of document.querySelectorAll('input[name="version"]')) {
    input.addEventListener('change', () => switchMode(input.value));
  }
  // Dragging the bar shows where it is; the sound moves there when the bar is let go (a
  // start far into the song renders its way there, which each step of a drag would repeat).
  let resumeAfterDrag = false;
  $('position').addEventListener('input', () => {
    if (page.playing) {
      resumeAfterDrag = true;
      stopPlaying();
    }
    moveTo(Number($('position').value), false);
  });
  $('position').addEventListener('change', () => {
    moveTo(Number($('position').value), false);
    if (resumeAfterDrag) play();
    resumeAfterDrag = false;
  });
  $('pattern-select').addEventListener('change', () => showPattern(Number($('pattern-select').value)));
  $('pattern-prev').addEventListener('click', () => shownPattern > 0 && showPattern(shownPattern - 1));
  $('pattern-next').addEventListener('click', () => {
    if (shownPattern + 1 < $('pattern-select').options.length) showPattern(shownPattern + 1);
  });
  $('grid').addEventListener('keydown', gridKey);
  $('grid').addEventListener('click', (event) => {
    const cell = event.target.closest('td[data-channel]');
    const line = event.target.closest('tr[data-row]');
    if (cell && line) openCell(shownPattern, Number(line.dataset.row), Number(cell.dataset.channel) - 1);
  });
  $('make-wav').addEventListener('click', makeWav);
  $('try-demo').addEventListener('click', async () => {
    try {
      const response = await fetch('demo.mod');
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      openBytes(new Uint8Array(await response.arrayBuffer()), 'demo.mod');
    } catch (error) {
      status(`The demo module could not be fetched (${error.message || error}).`);
    }
  });
  // Space plays and pauses, wherever the focus is but on a control of its own.
  document.addEventListener('keydown', (event) => {
    if (event.key !== ' ' || $('player').hidden || $('play').disabled) return;
    if (event.target.closest('button, input, select, a, label, summary')) return;
    event.preventDefault();
    if (page.playing) stopPlaying();
    else play();
  });
}

// B needs the tracker player, which the build copies in from npm when it is there.
let trackerAbsent = false;
fetch('vendor/chiptune3/chiptune3.js', { method: 'HEAD' }).then((response) => {
  trackerAbsent = !response.ok;
}, () => {
  trackerAbsent = true;
});

wire();
page.openBytes = openBytes;
startLibrary().then(() => {
  page.ready = true;
  status('Ready: choose or drop a module.');
}, (error) => {
  status(`The converter could not start in this browser: ${error.message || error}`);
});
