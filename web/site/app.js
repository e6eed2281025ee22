// The page: one dropped file at a time, handed to the library (kavrin_web.mjs) in a worker
// (worker.js), which converts it, reports on it and renders its preview; this script only
// shows what the library answers and plays what it renders, so that the page never waits
// on the library.

const RATE = 44100;                 // the renderer's and kvplay's default rate
const SPEED_UNITS_PER_SECOND = 8000;
const RENDER_AHEAD_SECONDS = 1.5;   // the preview queued in the worklet at a start
const PROGRESS_AFTER_MS = 150;      // work that takes longer shows its progress
// Far above the largest module that converts (2,295,805 bytes) and the largest KV file:
// such a file is answered without copying it into the library (page.largestFileRead).
const LARGEST_FILE_READ = 256 * 1024 * 1024;
const $ = (id) => document.getElementById(id);

// What the tests and the curious can look at.
const page = {
  ready: false,
  name: null,
  description: null,     // the library's answer for the file, parsed
  mode: 'kv',            // the version chosen: 'kv' (A), 'adapted' (A′) or 'tracker' (B)
  adapt: false,          // the report, the marks and the download are kavrin --adapt's
  adapted: null,         // the adapted conversion's description: {file, text, lines}
  playing: false,
  frame: 0,              // where the song stands, in frames at RATE
  place: null,           // {position, pattern, row}
  choice: null,          // the place the user chose last: {position, pattern, row, frame}
  loop: null,            // {from, to, text}: frames, the second one past the range
  following: true,
  shownPattern: -1,
  captureFrames: 0,      // set by a test: keep the first frames the worklet plays
  captured: null,
  largestFileRead: LARGEST_FILE_READ,
  tracker: { loaded: false, progress: null, error: null, duration: null },
  errors: [],
};
window.kavrinPage = page;

let opened = null;           // the worker's answer for the file: description, timeline, kv, cells
let moduleBytes = null;      // the module, for B
let timeline = null;         // Int32Array of [frame, position, pattern, row] per row
let totalFrames = 0;
let cursor = { row: 0, channel: 0 };
let rangeStart = null;       // the first row of a range to loop, from a click
let kvUrl = null;
let wavUrl = null;
let changeKinds = null;      // the report's kinds of change, by the bit a grid cell carries
const patternCache = new Map();
let adapted = null;          // the worker's answer for kavrin --adapt: description, kv, cells
let adapting = null;         // that answer, while it comes
let kvAdaptedUrl = null;

// ---------------------------------------------------------------- the library's worker

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const pending = new Map();
let nextRequest = 0;

worker.onmessage = (event) => {
  const message = event.data;
  const request = pending.get(message.id);
  if (!request) return;
  if (message.progress !== undefined) {
    request.progress = message.progress;
    if (request.shown) showProgress(request.progress);
    return;
  }
  pending.delete(message.id);
  clearTimeout(request.timer);
  if (request.shown) hideProgress();
  if (message.error !== undefined) request.reject(new Error(message.error));
  else request.resolve(message.result);
};
worker.onerror = (event) => {
  const reason = new Error(event.message || 'the converter stopped');
  for (const request of pending.values()) request.reject(reason);
  pending.clear();
  hideProgress();
};

// A request to the library; what takes a while shows what it is doing.
function ask(op, fields = {}, transfer = [], title = null) {
  return new Promise((resolve, reject) => {
    const id = ++nextRequest;
    const request = { resolve, reject, progress: null, shown: false, timer: 0 };
    if (title) {
      request.timer = setTimeout(() => {
        request.shown = true;
        showProgress(request.progress, title);
      }, PROGRESS_AFTER_MS);
    }
    pending.set(id, request);
    worker.postMessage({ id, op, ...fields }, transfer);
  });
}

let progressTitle = '';
function showProgress(step, title) {
  if (title) progressTitle = title;
  page.progressShown = (page.progressShown || 0) + 1;
  $('progress').hidden = false;
  status(`${progressTitle}${step ? `: ${step}` : ''}…`);
}

function hideProgress() {
  $('progress').hidden = true;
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

function kindBit(key) {
  const kind = changeKinds.kinds.find((k) => k.key === key);
  return kind ? kind.bit : 0;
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

// ---------------------------------------------------------------- loading a file

let openToken = 0;
let openedSize = 0;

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
  await openBytes(bytes, file.name);
}

async function openBytes(bytes, name) {
  stopPlaying();
  const token = ++openToken;
  page.name = name;
  page.description = null;
  openedSize = bytes.length;
  status(`Reading ${name}…`);
  const copy = bytes.slice();
  let answer;
  try {
    answer = await ask('open', { bytes: copy, name }, [copy.buffer], `Reading ${name}`);
  } catch (error) {
    if (token !== openToken) return;
    page.errors.push(`${name}: ${error && error.message ? error.message : error}`);
    showFailure(name, `the page could not read this file (${error && error.message ? error.message : error})`);
    page.description = { kind: 'failed', error: String(error) };
    return;
  }
  if (token !== openToken) return;  // another file came since
  opened = answer;
  changeKinds = answer.changeKinds;
  patternCache.clear();
  moduleBytes = answer.description.kind === 'mod' ? bytes : null;
  adapted = null;
  adapting = null;
  page.adapted = null;
  page.place = null;
  page.choice = null;
  page.loop = null;
  rangeStart = null;
  setFollowing(true);
  show(answer);
  // The summary in a frame of its own, after the transport and the report have shown.
  await nextFrame();
  if (token !== openToken) return;
  showSummary(answer);
  $('summary').hidden = !!answer.description.file.error;
  if (page.adapt && canAdapt()) await showAdapted(true);
  if (token !== openToken) return;
  page.description = answer.description;
}

// ---------------------------------------------------------------- kavrin --adapt

// A module kavrin converts converts with --adapt too.
function canAdapt() {
  const description = opened && opened.description;
  return !!description && description.kind === 'mod' && !description.file.error &&
    description.program.outcome === 'converted';
}

// The adapted conversion, made by the worker the first time the page needs it.
function ensureAdapted() {
  if (!adapting) {
    const token = openToken;
    adapting = ask('adapt', { cells: opened.cells }, [], `Adapting ${page.name}`).then((answer) => {
      if (token === openToken) {
        adapted = answer;
        page.adapted = answer && answer.description;
      }
      return answer;
    }, (error) => {
      if (token === openToken) adapting = null;  // asked again, tried again
      throw error;
    });
  }
  return adapting;
}

// The report, the grid (events and marks), kavrin's words and the download of the conversion kavrin
// --adapt makes (on) or of the plain one (off).
async function showAdapted(on) {
  const token = openToken;
  if (on && canAdapt()) {
    try {
      await ensureAdapted();
    } catch (error) {
      page.errors.push(String(error));
      status(`The adapted conversion could not be made: ${error.message || error}`);
      on = false;
    }
  }
  if (token !== openToken || !opened) return;
  const use = on && !!adapted;
  page.adapt = on;
  $('adapt').checked = on;
  if (!canAdapt()) return;
  const description = use ? { ...opened.description, file: adapted.description.file, text: adapted.description.text }
    : opened.description;
  showReport({ description });
  $('report').dataset.adapted = String(use);
  $('grid-box').dataset.adapted = String(use);
  $('make-wav').textContent = use ? 'Download the adapted preview as WAV' : 'Download the preview as WAV';
  $('program-lines').textContent = (use ? adapted.description.lines : opened.description.program.lines).join('\n');
  $('report-text').textContent = description.text || '';
  if (kvAdaptedUrl) URL.revokeObjectURL(kvAdaptedUrl);
  kvAdaptedUrl = null;
  const link = $('download-kv-adapted');
  link.hidden = !use;
  if (use) {
    kvAdaptedUrl = URL.createObjectURL(new Blob([adapted.kv], { type: 'application/octet-stream' }));
    link.href = kvAdaptedUrl;
    link.download = targetName(page.name, '.KV');
  } else {
    link.removeAttribute('href');
  }
  $('bar-marks').replaceChildren();
  markProblems({ cells: shownCells() });
  if (page.shownPattern >= 0) showPattern(page.shownPattern, true);
}

// The marked cells of the conversion the page shows.
function shownCells() {
  if (page.adapt && adapted) return adapted.cells;
  return opened ? opened.cells : new Int32Array(0);
}


// After the browser has drawn what is shown (or a moment, where it draws nothing: a tab
// out of sight).
function nextFrame() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 100);
    requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(timer);
      resolve();
    }, 0));
  });
}

function showFailure(name, reason) {
  opened = null;
  moduleBytes = null;
  for (const id of ['summary', 'report', 'player', 'grid-box']) $(id).hidden = true;
  $('messages').hidden = false;
  $('messages').classList.add('failed');
  $('messages-heading').textContent = 'This file could not be read';
  $('plain-reason').hidden = true;
  $('program-lines').textContent = `${name}: ${reason}`;
  $('program-box').open = true;
  status(`${name} could not be opened.`);
}

// ---------------------------------------------------------------- summary and report

// What a musician needs to hear first about a file kavrin does not take or cannot play,
// before the programs' own words.
function plainReason(answer) {
  const { description } = answer;
  const file = description.file;
  if (openedSize === 0) return 'This file is empty: it holds no bytes at all.';
  if (description.kind === 'kv') {
    if (file.error) return 'This KV file is damaged, so it cannot be played.';
    if (totalFrames === 0) return 'There is nothing to play: the song has no rows.';
    return '';
  }
  const outcome = description.program.outcome;
  const reason = (description.program.lines[description.program.lines.length - 1] || '')
    .replace(/^kavrin: .*?: /, '');
  const hear = trackerMayPlay(description) ? ' You can still hear it as a tracker plays it: press Play (B, the tracker).' : '';
  if (outcome === 'refused') return `kavrin does not convert this module: ${reason}.${hear}`;
  if (outcome === 'not-a-mod') return `This is not a module kavrin converts: ${reason}.${hear}`;
  if (!answer.playable || totalFrames === 0) return 'There is nothing to play: the module has no patterns in its song.';
  return '';
}

function show(answer) {
  const { description } = answer;
  const file = description.file;
  const lines = description.program ? description.program.lines : [];
  const problem = file.error ? [`${file.name}: ${file.error}`] : [];
  const messageLines = lines.length ? lines : problem;
  const outcome = description.program ? description.program.outcome : (file.error ? 'damaged' : 'read');
  const usable = !file.error;

  timeline = answer.playable && answer.timeline.length >= 4 ? answer.timeline : null;
  totalFrames = timeline ? timeline[timeline.length - 4] : 0;
  if (totalFrames === 0) timeline = null;

  const reason = plainReason(answer);
  const good = outcome === 'converted' || outcome === 'read';
  $('messages').hidden = messageLines.length === 0 && reason === '';
  $('program-lines').textContent = messageLines.join('\n');
  $('messages').dataset.outcome = outcome;
  $('messages').classList.toggle('failed', !good);
  $('messages').classList.toggle('quiet', good && reason === '');
  $('plain-reason').hidden = reason === '';
  $('plain-reason').textContent = reason;
  $('program-box').open = !good;
  $('messages-heading').textContent = description.kind === 'kv' ? (good ? 'What kvinfo says' : 'This KV file is damaged')
    : outcome === 'converted' ? 'What kavrin says' : 'kavrin does not convert this file';
  // The plain reason stands in for the heading; the programs' words follow it.
  $('messages-heading').hidden = good || reason !== '';

  $('summary').hidden = true;
  showReport(answer);
  $('report').hidden = !usable || description.kind !== 'mod' || outcome !== 'converted';
  setupPlayer(answer);
  setupGrid(answer);
  if (description.kind === 'mod') {
    status(outcome === 'converted' ? `${file.name} converts to a KV file of ${answer.kv.length} bytes.`
      : outcome === 'refused' ? `kavrin refuses ${file.name}.`
        : openedSize === 0 ? `${file.name} is empty.` : `${file.name} is not a module kavrin converts.`);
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

function signed(number) {
  return number > 0 ? `+${number}` : String(number);
}

function showSummary(answer) {
  const { description } = answer;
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
  const finetunes = description.finetunes || [];
  for (const sample of file.samples) {
    const row = body.insertRow();
    row.dataset.sample = sample.number;
    row.id = `sample-${sample.number}`;
    let cells;
    if (description.kind === 'mod') {
      const loop = sample.loopLength > 2 ? `start ${sample.loopStart}, length ${sample.loopLength}` : 'none';
      const finetune = finetunes[sample.number - 1];
      cells = [sample.number, sample.name, sample.length, sample.volume, finetune === undefined ? '' : signed(finetune), loop];
    } else {
      const loop = sample.loop ? `start ${sample.loop.start}, length ${sample.loop.length}` : 'none';
      cells = [sample.number, '', sample.length, '', '', loop];
    }
    for (const text of cells) row.insertCell().textContent = String(text);
  }
  $('sample-table').hidden = file.samples.length === 0;
}

// Which dropped effect a loss stands for, as the grid's cells name it (the report's own
// "effectKind": the extended commands apart by what they do).
function unplayedKindOf(loss) {
  return loss.effectKind === undefined || loss.effectKind === null ? -1 : loss.effectKind;
}

// Every place of a kind, for next and previous: the marked cells the song plays, in file
// order; for the kinds of samples and positions, the report's own places.
function everyPlace(loss) {
  const cells = shownCells();
  const played = changeKinds.played;
  const bit = kindBit(loss.kind);
  const kind = loss.kind === 'effect' ? unplayedKindOf(loss) : null;
  const found = [];
  for (let k = 0; k < cells.length; k += 5) {
    const bits = cells[k + 3];
    if (!(bits & bit) || !(bits & played) || (kind !== null && cells[k + 4] !== kind)) continue;
    found.push({ pattern: cells[k], row: cells[k + 1], channel: cells[k + 2] });
  }
  if (found.length || kind !== null) return found;
  return loss.places.filter((p) => p.pattern !== undefined || p.position !== undefined || p.sample !== undefined);
}

// The samples a per-sample kind counts: the report's places, and for the notes of finetuned
// samples, the other samples with data and the same kind of finetune.
function samplesOf(loss, description) {
  const listed = loss.places.filter((p) => p.sample !== undefined).map((p) => p.sample);
  if (loss.kind !== 'finetune' && loss.kind !== 'finetune-slight') return listed;
  const finetunes = description.finetunes || [];
  const more = description.file.samples.filter((s) => {
    const f = finetunes[s.number - 1] || 0;
    const slight = f === 1 || f === -1;
    return s.length > 0 && f !== 0 && slight === (loss.kind === 'finetune-slight') && !listed.includes(s.number);
  }).map((s) => s.number);
  return listed.length < 3 ? listed : [...listed, ...more];
}

function showReport(answer) {
  const { description } = answer;
  const list = $('report-list');
  const slightList = $('report-slight');
  list.replaceChildren();
  slightList.replaceChildren();
  $('report-slight-box').hidden = true;
  $('report-listener-box').hidden = true;
  const file = description.file;
  if (description.kind !== 'mod' || file.error) return;
  $('report-none').hidden = file.losses.length > 0;
  // What the listener hears first, in the library's own lines.
  const heard = $('report-listener');
  heard.replaceChildren();
  const lines = (file.listener && file.listener.lines) || [];
  for (const text of lines) {
    const line = document.createElement('p');
    line.textContent = text;
    heard.append(line);
  }
  $('report-listener-box').hidden = lines.length === 0;
  file.losses.forEach((loss, index) => {
    const item = document.createElement('li');
    item.dataset.kind = loss.kind;
    item.dataset.index = index;
    if (loss.count !== null) item.dataset.count = loss.count;
    const perSample = loss.places.length > 0 && loss.places.every((p) => p.sample !== undefined);
    const samples = perSample ? samplesOf(loss, description) : [];
    const what = document.createElement('p');
    what.className = 'what';
    const label = document.createElement('span');
    label.textContent = loss.what;
    what.append(label);
    if (loss.count !== null) {
      const count = document.createElement('span');
      count.className = 'count';
      const notes = loss.kind === 'finetune' || loss.kind === 'finetune-slight';
      count.textContent = notes ? `${loss.count} ${loss.count === 1 ? 'cell' : 'cells'} in ${samples.length} ${samples.length === 1 ? 'sample' : 'samples'}`
        : String(loss.count);
      if (perSample) count.dataset.samples = samples.length;
      what.append(count);
    }
    item.append(what);
    // Whether kavrin --adapt writes what a tracker plays for this kind, as the report says.
    item.dataset.adaptable = String(!!loss.adaptable);
    const mark = document.createElement('span');
    mark.className = `adapt-mark ${loss.adaptable ? 'adaptable' : 'fixed'}`;
    mark.textContent = loss.adaptable ? 'adaptable' : 'not adaptable';
    mark.title = loss.adaptable ? 'kavrin --adapt writes the pitches and volumes a tracker reaches here'
      : 'the KV events cannot say this: only a change to the module helps';
    what.append(mark);
    if (loss.advice) {
      const line = document.createElement('p');
      line.className = 'advice';
      line.textContent = `In the tracker: ${loss.advice}`;
      item.append(line);
    }
    if (loss.places.length) {
      const places = document.createElement('p');
      places.className = 'places';
      for (const place of loss.places) places.append(placeLink(place, file), ' ');
      const extra = samples.filter((n) => !loss.places.some((p) => p.sample === n));
      if (extra.length) {
        places.append('and samples ');
        extra.forEach((n, k) => {
          const link = sampleLink(n, String(n));
          places.append(k ? ', ' : '', link);
        });
      }
      item.append(places);
      const all = everyPlace(loss);
      if (all.length > 1 && !perSample) item.append(placeBrowser(loss, all, index));
    }
    if (loss.slight) {
      slightList.append(item);
      $('report-slight-box').hidden = false;
    } else {
      list.append(item);
    }
  });
}

// Next and previous through every place of one kind, and the grid filtered to it.
function placeBrowser(loss, all, index) {
  const box = document.createElement('div');
  box.className = 'browse';
  const previous = document.createElement('button');
  previous.type = 'button';
  previous.className = 'previous';
  previous.textContent = '◀';
  previous.setAttribute('aria-label', `Previous place: ${loss.what}`);
  const next = document.createElement('button');
  next.type = 'button';
  next.className = 'next';
  next.textContent = '▶';
  next.setAttribute('aria-label', `Next place: ${loss.what}`);
  const where = document.createElement('output');
  where.className = 'where';
  where.textContent = `${all.length} places`;
  const filter = document.createElement('button');
  filter.type = 'button';
  filter.className = 'filter';
  filter.textContent = 'Only this in the grid';
  filter.setAttribute('aria-pressed', 'false');
  let at = -1;
  const go = (step) => {
    at = (at + step + all.length) % all.length;
    const place = all[at];
    const text = place.text || `${place.pattern}/${place.row}/${place.channel}`;
    where.textContent = `${at + 1} of ${all.length}: ${text}`;
    box.dataset.at = at;
    const pattern = place.pattern !== undefined ? place.pattern : page.description.file.orders[place.position];
    if (pattern !== undefined) choosePlace(pattern, place.row || 0, (place.channel || 1) - 1, place.position);
  };
  previous.addEventListener('click', () => go(-1));
  next.addEventListener('click', () => go(1));
  filter.addEventListener('click', () => setFilter(gridFilter && gridFilter.index === index ? null : { index, loss }));
  box.append(previous, where, next, filter);
  return box;
}

function sampleLink(number, text) {
  const link = document.createElement('a');
  link.className = 'place sample-place';
  link.textContent = text;
  link.href = `#sample-${number}`;
  link.dataset.sample = number;
  link.addEventListener('click', (event) => {
    event.preventDefault();
    markSample(number);
  });
  return link;
}

function markSample(number) {
  for (const row of document.querySelectorAll('#sample-table tr.linked')) row.classList.remove('linked');
  const row = $(`sample-${number}`);
  if (!row) return;
  row.classList.add('linked');
  row.scrollIntoView({ block: 'nearest' });
}

function placeLink(place, file) {
  let pattern = place.pattern;
  if (pattern === undefined && place.position !== undefined) pattern = file.orders[place.position];
  if (place.sample !== undefined) {
    const link = sampleLink(place.sample, place.text);
    link.classList.remove('sample-place');
    return link;
  }
  if (pattern === undefined) {
    const text = document.createElement('span');
    text.textContent = place.text;
    return text;
  }
  const link = document.createElement('a');
  link.className = 'place';
  link.textContent = place.text;
  const row = place.row !== undefined ? place.row : 0;
  const channel = place.channel !== undefined ? place.channel : 1;
  link.href = `#pattern-${pattern}-row-${row}`;
  link.dataset.pattern = pattern;
  link.dataset.row = row;
  link.dataset.channel = channel;
  link.title = 'Hear it: play starts here';
  link.addEventListener('click', (event) => {
    event.preventDefault();
    choosePlace(pattern, row, channel - 1, place.position);
  });
  return link;
}

// ---------------------------------------------------------------- the pattern grid

let gridFilter = null;       // {index, loss}: only this kind is marked in the grid

function setFilter(filter) {
  gridFilter = filter;
  for (const button of document.querySelectorAll('#report .filter')) {
    button.setAttribute('aria-pressed', String(!!filter && button.closest('li').dataset.index === String(filter.index)));
  }
  $('filter-note').hidden = !filter;
  $('filter-clear').hidden = !filter;
  $('filter-note').textContent = filter ? `Marked: ${filter.loss.what}` : '';
  if (page.shownPattern >= 0) showPattern(page.shownPattern, true);
}

function setupGrid(answer) {
  const count = answer.playable ? answer.patternCount : 0;
  const select = $('pattern-select');
  select.replaceChildren();
  gridFilter = null;
  $('filter-note').hidden = true;
  $('filter-clear').hidden = true;
  for (let n = 0; n < count; ++n) select.add(new Option(String(n), String(n)));
  $('grid-box').hidden = count === 0;
  $('grid').replaceChildren();
  page.shownPattern = -1;
  cursor = { row: 0, channel: 0 };
  if (count > 0) {
    const first = answer.description.file.orders[0];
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
const KIND_WORDS = {
  0x82: 'note with instrument', 0x80: 'note', 0x81: 'note, effect passed over', 0x83: 'instrument alone',
  0x87: 'volume alone', 4: 'tone portamento',
};

// Laid out as kvinfo --pattern lays it out (kind, pitch, instrument, volume), the pitch as
// the nearest note, marked ~ when it lies between notes, and none where the event sets none.
function kvCellText(slot) {
  const [code, arg, , volume, , nearest, cents] = slot;
  if (code === 0) return '.'.padEnd(13);
  const letter = KIND_LETTERS[code] || '?';
  const pitch = nearest ? nearest + (cents ? '~' : '') : '---';
  // 0 and 255 both keep the channel's instrument.
  const inst = code !== 4 && (arg === 255 || arg === 0) ? '--' : String(arg);
  const vol = code === 4 ? '--' : String(volume);
  return `${letter} ${pitch.padEnd(4)} ${inst.padStart(2)} ${vol.padStart(2)}`;
}

function kvCellTitle(slot) {
  const [code, arg, , volume, , nearest, cents] = slot;
  if (code === 0) return '';
  const parts = [KIND_WORDS[code] || 'event'];
  if (nearest) parts.push(cents ? `${nearest} ${signed(cents)} cents` : nearest);
  if (code === 4) parts.push(`speed ${arg}`);
  else {
    if (arg !== 255 && arg !== 0) parts.push(`instrument ${arg}`);
    parts.push(`volume ${volume}`);
  }
  return parts.join(', ');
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

// A pattern of the conversion shown: the plain one's, or with Adapt on, kavrin --adapt's
// (its events and its report's marks).
async function patternData(number) {
  const adaptedOne = page.adapt && !!adapted;
  const key = adaptedOne ? `adapted ${number}` : number;
  if (!patternCache.has(key)) patternCache.set(key, ask('pattern', { number, adapted: adaptedOne }));
  return patternCache.get(key);
}

let showToken = 0;

// Shows pattern `number`; resolves once it is in the grid (or another pattern overtook it).
async function showPattern(number, again = false) {
  if (number === page.shownPattern && !again) return true;
  const token = ++showToken;
  $('pattern-select').value = String(number);
  const data = await patternData(number);
  if (token !== showToken) return false;
  drawPattern(number, data);
  return true;
}

function filterMatches(mod) {
  if (!gridFilter) return true;
  const { loss } = gridFilter;
  const bits = mod[6];
  if (loss.kind === 'effect') return (bits & kindBit('effect')) !== 0 && mod[4] && mod[7] === unplayedKindOf(loss);
  return (bits & kindBit(loss.kind)) !== 0;
}

function drawPattern(number, data) {
  page.shownPattern = number;
  $('pattern-select').value = String(number);
  const table = patternTable(number, data);
  $('grid').classList.toggle('filtered', !!gridFilter);
  $('grid').replaceChildren(table);
  markCursor();
  markPlaying();
  markRange();
}

function patternTable(number, data) {
  const hasModule = data.rows[0].mod !== null;
  const table = document.createElement('table');
  const head = table.createTHead().insertRow();
  const th = (text, className) => {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = text;
    if (className) cell.className = className;
    head.append(cell);
  };
  th('row');
  for (let channel = 1; channel <= 4; ++channel) {
    if (hasModule) th(`${channel} module`, 'mod');
    th(`${channel} KV`, 'kv');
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
        const shown = filterMatches(mod);
        if (mod[4] && shown) {
          marks.push('dropped');
          notes.push(`effect ${hex(mod[2], 1)} dropped: the KV engine does not play it`);
        }
        if (shown && kinds.heard.length) marks.push('changed');
        else if (shown && kinds.slight.length) marks.push('slight');
        for (const kind of [...kinds.heard, ...kinds.slight]) notes.push(kind.what);
        if (!kinds.played && (mod[0] || mod[1] || mod[2] || mod[3])) marks.push('unplayed');
        if (gridFilter && shown) marks.push('match');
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
      const title = [kvCellTitle(row.kv[channel]), ...notes].filter(Boolean);
      if (title.length) cell.title = title.join('\n');
    }
    line.insertCell().textContent = globalText(row);
  });
  return table;
}

// While the library loads, the page lays out once, out of sight, what a module will show
// (a grid, a report's places and buttons), so that the browser has found its fonts and
// the first module opened shows without a long pause.
function warmUp() {
  const kinds = changeKinds;
  if (!changeKinds) changeKinds = { played: 0, kinds: [] };
  const mod = [428, 1, 10, 15, true, 'C-2', 0, 10];
  const kv = [0x82, 1, 7466, 32, 'C-2', 'C-2', 3];
  const rows = Array.from({ length: 64 }, () => ({ mod: [mod, mod, mod, mod], kv: [kv, kv, kv, kv, [8, 0, 960], [0, 0, 0], [0, 0, 0], [0, 0, 0]] }));
  const box = document.createElement('div');
  box.className = 'workspace warm-up';
  box.setAttribute('aria-hidden', 'true');
  const grid = document.createElement('div');
  grid.className = 'grid';
  grid.append(patternTable(0, { rows }));
  const report = document.createElement('ol');
  report.className = 'losses';
  const item = document.createElement('li');
  const loss = { what: 'warm', places: [], kind: 'warm' };
  const places = document.createElement('p');
  places.className = 'places';
  places.textContent = '1/48/1 (446) sample 1 (finetune +3, 27 notes) – —';
  item.append(places, placeBrowser(loss, [{ pattern: 0, row: 0, channel: 1 }], -1));
  report.append(item);
  // And the transport's controls, the summary's table, the messages, as they will show.
  const copies = ['player', 'messages', 'summary'].map((id) => {
    const copy = $(id).cloneNode(true);
    copy.hidden = false;
    for (const element of [copy, ...copy.querySelectorAll('[id]')]) element.removeAttribute('id');
    for (const element of copy.querySelectorAll('[hidden]')) element.hidden = false;
    for (const input of copy.querySelectorAll('input[type="radio"]')) input.name = 'warm-up';
    return copy;
  });
  box.append(...copies, report, grid);
  document.querySelector('main').append(box);
  changeKinds = kinds;
  requestAnimationFrame(() => requestAnimationFrame(() => box.remove()));
}

// Scrolls the grid (never the window) so that `row` stands clear of the column headings,
// a few rows from the top, and the selected channel is in view sideways.
function scrollGridTo(row, channel) {
  const grid = $('grid');
  const line = $(`pattern-${page.shownPattern}-row-${row}`);
  if (!line) return;
  const head = grid.querySelector('thead');
  const headHeight = head ? head.getBoundingClientRect().height : 0;
  const lineTop = line.offsetTop;
  const view = grid.clientHeight - headHeight;
  const top = grid.scrollTop + headHeight;
  if (lineTop < top || lineTop + line.offsetHeight > grid.scrollTop + grid.clientHeight) {
    grid.scrollTop = Math.max(0, lineTop - headHeight - Math.floor(view / 3));
  }
  if (channel !== undefined) {
    const cells = line.querySelectorAll(`td[data-channel="${channel + 1}"]`);
    if (cells.length) {
      const first = cells[0];
      const last = cells[cells.length - 1];
      const rowHead = line.firstElementChild.offsetWidth;
      const left = first.offsetLeft - rowHead;
      const right = last.offsetLeft + last.offsetWidth;
      if (left < grid.scrollLeft) grid.scrollLeft = Math.max(0, left);
      else if (right > grid.scrollLeft + grid.clientWidth) grid.scrollLeft = right - grid.clientWidth;
    }
  }
}

// Shows a cell selected; the grid scrolls to it, the window only where the grid is out of
// sight (a narrow screen, the report above it), since the user asked to see it.
async function openCell(pattern, row, channel) {
  cursor = { row, channel };
  if (!(await showPattern(pattern))) return;
  markCursor();
  const box = $('grid').getBoundingClientRect();
  if (box.bottom < 0 || box.top > window.innerHeight - 80) {
    // The grid with its controls, just below the transport.
    const transport = $('player').hidden ? 0 : $('player').getBoundingClientRect().height;
    window.scrollBy({ top: $('grid-box').getBoundingClientRect().top - transport - 4 });
  }
  scrollGridTo(row, channel);
  $('grid').focus({ preventScroll: true });
}

function markCursor() {
  for (const cell of $('grid').querySelectorAll('.marked')) cell.classList.remove('marked');
  const line = $(`pattern-${page.shownPattern}-row-${cursor.row}`);
  if (!line) return;
  const cells = [...line.querySelectorAll(`td[data-channel="${cursor.channel + 1}"]`)];
  for (const cell of cells) cell.classList.add('marked');
  $('grid').setAttribute('aria-activedescendant', line.id);
  // The selected cell in words, for the eye and for a screen reader alike.
  const [mod, kv] = cells.length === 2 ? cells : [null, cells[0]];
  const parts = [`pattern ${page.shownPattern}, row ${cursor.row}, channel ${cursor.channel + 1}`];
  if (mod) parts.push(`module ${mod.textContent.trim().replace(/\s+/g, ' ')}`);
  if (kv) parts.push(`KV ${kv.textContent.trim().replace(/\s+/g, ' ')}`);
  const notes = (kv && kv.title) || (mod && mod.title);
  $('cell-info').textContent = parts.join(': ') + (notes ? ` — ${notes.split('\n').join('; ')}` : '');
}

function markPlaying() {
  for (const line of $('grid').querySelectorAll('tr.playing')) line.classList.remove('playing');
  if (!page.place || page.place.pattern !== page.shownPattern) return;
  const line = $(`pattern-${page.shownPattern}-row-${page.place.row}`);
  if (line) line.classList.add('playing');
}

function markRange() {
  for (const line of $('grid').querySelectorAll('tr.in-loop')) line.classList.remove('in-loop');
  const loop = page.loop;
  if (!loop || loop.pattern !== page.shownPattern) return;
  for (let r = loop.firstRow; r <= loop.lastRow; ++r) {
    const line = $(`pattern-${page.shownPattern}-row-${r}`);
    if (line) line.classList.add('in-loop');
  }
}

// The user looks elsewhere in the grid while the song plays: following lets them.
function holdFollowing() {
  if (!page.playing || !page.following) return;
  setFollowing(false);
}

function setFollowing(on) {
  page.following = on;
  $('follow').checked = on;
}

// The pattern before or after the one shown; with the grid filtered to a kind, the
// nearest one that holds a place of it.
function stepPattern(step) {
  const count = $('pattern-select').options.length;
  const holding = gridFilter ? new Set(everyPlace(gridFilter.loss).map((p) => p.pattern)) : null;
  for (let pattern = page.shownPattern + step; pattern >= 0 && pattern < count; pattern += step) {
    if (!holding || holding.has(pattern)) return pattern;
  }
  return null;
}

function gridKey(event) {
  let { row, channel } = cursor;
  let pattern = page.shownPattern;
  switch (event.key) {
    case 'ArrowUp': row = Math.max(0, row - 1); break;
    case 'ArrowDown': row = Math.min(63, row + 1); break;
    case 'ArrowLeft': channel = Math.max(0, channel - 1); break;
    case 'ArrowRight': channel = Math.min(3, channel + 1); break;
    case 'Home': row = 0; break;
    case 'End': row = 63; break;
    case 'PageUp': pattern = stepPattern(-1) ?? pattern; break;
    case 'PageDown': pattern = stepPattern(1) ?? pattern; break;
    case 'Enter': choosePlace(pattern, row, channel); event.preventDefault(); return;
    default: return;
  }
  event.preventDefault();
  holdFollowing();
  openCell(pattern, row, channel);
}

// ---------------------------------------------------------------- places in the song

// The row that sounds at `frame`: the last one that starts at or before it.
function rowIndexAt(frame) {
  if (!timeline) return -1;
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

// The timeline's entry where the KV song plays `row` of song position `position`; where it
// never does (it left the pattern by a break before), its last row of that position before it.
function indexOfPlace(position, row) {
  if (!timeline) return -1;
  let best = -1;
  for (let k = 0; k < timeline.length / 4 - 1; ++k) {
    if (timeline[k * 4 + 1] !== position || timeline[k * 4 + 3] > row) continue;
    if (timeline[k * 4 + 3] === row) return k;
    best = k;
  }
  return best;
}

function frameOfPlace(position, row) {
  const index = indexOfPlace(position, row);
  return index < 0 ? -1 : timeline[index * 4];
}

// The song position a chosen pattern is heard at: the one playing now if it is that
// pattern, else the first that plays it.
function positionOf(pattern) {
  if (page.place && page.place.pattern === pattern) return page.place.position;
  if (!timeline) {
    const orders = page.description && page.description.file.orders;
    const found = orders ? orders.indexOf(pattern) : -1;
    return found < 0 ? null : found;
  }
  for (let k = 0; k < timeline.length / 4 - 1; ++k) {
    if (timeline[k * 4 + 2] === pattern) return timeline[k * 4 + 1];
  }
  return null;
}

function leadInRows() {
  return Number($('lead-in').value);
}

// A place chosen to be heard: the grid shows it, and the song will play from a few rows
// before it (the lead-in), in A and in B, now if it is playing.
async function choosePlace(pattern, row, channel, position) {
  if (pattern >= $('pattern-select').options.length) {
    status(`Pattern ${pattern} is not in the file: there is nothing to show or hear there.`);
    return;
  }
  const at = position !== undefined ? position : positionOf(pattern);
  setFollowing(true);
  const opening = openCell(pattern, row, channel);
  if (at === null || at === undefined || !timeline) {
    await opening;
    if (timeline) status(`Pattern ${pattern} is not played in the song: there is nothing to hear there.`);
    return;
  }
  const index = indexOfPlace(at, row);
  if (index < 0) {
    await opening;
    return;
  }
  const start = Math.max(0, index - leadInRows());
  const frame = timeline[start * 4];
  page.choice = { position: at, pattern, row, frame: timeline[index * 4] };
  await seek(frame);
  await opening;
}

async function seek(frame) {
  const wasPlaying = page.playing;
  if (wasPlaying) stopPlaying();
  moveTo(frame, true);
  if (wasPlaying) await play();
}

// ---------------------------------------------------------------- the loop

// Loops the rows from `first` to `last` of song position `position`, or clears the loop.
function setLoop(position, pattern, first, last) {
  if (position === null || !timeline) {
    page.loop = null;
  } else {
    const from = indexOfPlace(position, first);
    const to = indexOfPlace(position, last);
    if (from < 0 || to < 0) {
      page.loop = null;
    } else {
      const lastRow = timeline[to * 4 + 3];
      page.loop = {
        position, pattern, firstRow: timeline[from * 4 + 3], lastRow,
        from: timeline[from * 4], to: timeline[(to + 1) * 4],
        text: `loop: position ${position}, pattern ${pattern}, rows ${timeline[from * 4 + 3]}–${lastRow}`,
      };
    }
  }
  $('loop').setAttribute('aria-pressed', String(!!page.loop));
  $('loop-text').textContent = page.loop ? page.loop.text : '';
  markRange();
  if (page.loop && (page.frame < page.loop.from || page.frame >= page.loop.to)) seek(page.loop.from);
  else if (page.playing) seek(page.frame);
}

function toggleLoop() {
  if (page.loop) {
    setLoop(null);
    return;
  }
  // The range picked in the grid, else the pattern playing (or shown).
  if (rangeStart && rangeStart.pattern === page.shownPattern) {
    const first = Math.min(rangeStart.row, rangeStart.end);
    const last = Math.max(rangeStart.row, rangeStart.end);
    setLoop(positionOf(page.shownPattern), page.shownPattern, first, last);
    return;
  }
  const pattern = page.place ? page.place.pattern : page.shownPattern;
  const position = page.place ? page.place.position : positionOf(pattern);
  setLoop(position, pattern, 0, 63);
}

// ---------------------------------------------------------------- playing

let context = null;
let workletReady = null;
let node = null;
let playToken = 0;            // the latest start or stop: a start that was overtaken gives up
let segments = [];            // [frames played before it, song frame it starts at] per block queued
let queuedFrames = 0;
let renderEnded = false;
let renderedTo = 0;           // the song frame the next block starts at
let previewAdapted = false;   // the preview playing is the adapted song's (A′)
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

// A module kavrin does not convert that a tracker may still play: one it refuses, or one
// of another kind (6 or 8 channels, another tag), not a file that is no module at all.
function trackerMayPlay(description) {
  if (description.kind !== 'mod' || !moduleBytes || moduleBytes.length === 0 || trackerAbsent) return false;
  const { outcome, moduleKind } = description.program;
  return outcome === 'refused' || (outcome === 'not-a-mod' && !!moduleKind);
}

function setupPlayer(answer) {
  const { description } = answer;
  const onlyB = !timeline && trackerMayPlay(description);
  $('player').hidden = !timeline && !onlyB && !answer.playable;
  // The loop, the lead-in and following need the KV song's rows.
  $('player').classList.toggle('no-rows', !timeline);
  $('play').disabled = !timeline && !onlyB;
  if (kvUrl) URL.revokeObjectURL(kvUrl);
  if (wavUrl) URL.revokeObjectURL(wavUrl);
  kvUrl = wavUrl = null;
  $('download-kv').hidden = true;
  $('download-kv').removeAttribute('href');
  $('make-wav').hidden = true;
  $('download-wav').hidden = true;
  $('download-kv-adapted').hidden = true;
  $('adapt-box').hidden = !canAdapt();
  page.frame = 0;
  page.tracker.duration = null;
  setLoop(null);
  $('bar-marks').replaceChildren();
  const kvChoice = document.querySelector('input[name="version"][value="kv"]');
  const trackerChoice = document.querySelector('input[name="version"][value="tracker"]');
  kvChoice.disabled = !timeline;
  document.querySelector('input[name="version"][value="adapted"]').disabled = !timeline || !canAdapt();
  trackerChoice.disabled = !(timeline ? description.kind === 'mod' && !trackerAbsent : onlyB);
  $('position').max = String(totalFrames);
  $('position').value = '0';
  page.place = timeline ? placeAt(0) : null;
  setMode(!timeline && onlyB ? 'tracker' : 'kv');
  if (!timeline && !onlyB) $('hearing').textContent = 'Nothing to play';
  updateTime();
  let note = '';
  if (description.kind !== 'mod') note = 'B needs the module: this is a KV file.';
  else if (trackerAbsent) note = 'B needs the tracker player, which this copy of the page was built without.';
  else if (onlyB) note = 'Only B: kavrin makes no KV file of this module, so the game\'s version cannot be played.';
  $('tracker-note').hidden = note === '';
  $('tracker-note').textContent = note;
  if (!answer.playable) return;

  // The KV file, as kavrin writes it.
  kvUrl = URL.createObjectURL(new Blob([answer.kv], { type: 'application/octet-stream' }));
  const link = $('download-kv');
  link.href = kvUrl;
  link.download = description.kind === 'mod' ? targetName(page.name, '.KV') : page.name;
  link.hidden = description.kind !== 'mod';
  $('make-wav').hidden = false;
  markProblems(answer);
}

// The positions whose patterns hold a heard change, on the position bar: where to listen.
function markProblems(answer) {
  if (!timeline || !answer.cells.length) return;
  const played = changeKinds.played;
  const slightBits = changeKinds.kinds.filter((k) => k.slight).reduce((bits, k) => bits | k.bit, 0);
  const effectBit = kindBit('effect');
  const worst = new Map();  // pattern -> 'dropped' | 'changed'
  const cells = answer.cells;
  for (let k = 0; k < cells.length; k += 5) {
    const [pattern, bits, unplayed] = [cells[k], cells[k + 3], cells[k + 4]];
    if (!(bits & played) || !(bits & ~played & ~slightBits)) continue;
    const mark = (bits & effectBit) && unplayed >= 0 ? 'dropped' : 'changed';
    if (worst.get(pattern) !== 'dropped') worst.set(pattern, mark);
  }
  const marks = $('bar-marks');
  let start = -1;
  for (let k = 0; k < timeline.length / 4; ++k) {
    const position = timeline[k * 4 + 1];
    if (start >= 0 && position !== timeline[start * 4 + 1]) {
      const pattern = timeline[start * 4 + 2];
      if (worst.has(pattern)) {
        const mark = document.createElement('span');
        mark.className = `bar-mark ${worst.get(pattern)}`;
        mark.dataset.position = timeline[start * 4 + 1];
        mark.dataset.pattern = pattern;
        mark.style.left = `${(100 * timeline[start * 4]) / totalFrames}%`;
        mark.style.width = `${(100 * (timeline[k * 4] - timeline[start * 4])) / totalFrames}%`;
        mark.title = `position ${mark.dataset.position}, pattern ${pattern}`;
        marks.append(mark);
      }
      start = -1;
    }
    if (start < 0 && position >= 0) start = k;
  }
}

function clock(frame) {
  return durationText(Math.floor(frame * SPEED_UNITS_PER_SECOND / RATE));
}

function updateTime() {
  const total = timeline ? totalFrames : Math.round((page.tracker.duration || 0) * RATE);
  $('time').textContent = `${clock(page.frame)} / ${clock(total)}`;
  const place = page.place;
  $('place').textContent = place ? `position ${place.position}, pattern ${place.pattern}, row ${place.row}` : '';
}

function moveTo(frame, fromPlayback) {
  page.frame = Math.max(0, timeline ? Math.min(frame, totalFrames) : frame);
  if (fromPlayback) $('position').value = String(page.frame);
  const place = timeline ? placeAt(page.frame) : page.place;
  const moved = !page.place || !place || place.row !== page.place.row || place.pattern !== page.place.pattern;
  page.place = place;
  updateTime();
  if (moved && place) follow(place);
}

async function follow(place) {
  if (page.following && page.playing && place.pattern !== page.shownPattern) {
    if (!(await showPattern(place.pattern))) return;
  }
  markPlaying();
  if (page.following && page.playing && place.pattern === page.shownPattern) scrollGridTo(place.row);
}

// The worklet asks for more: the worker renders it, the loop's end taken into account;
// one feed at a time, so that the blocks stay in order.
let feeding = null;
async function feed(token, seconds) {
  while (feeding) await feeding;
  if (token !== playToken) return;
  feeding = feedNow(token, seconds);
  try {
    await feeding;
  } finally {
    feeding = null;
  }
}

async function feedNow(token, seconds) {
  if (renderEnded) return;
  let frames = Math.ceil(seconds * RATE);
  const loop = page.loop;
  while (frames > 0 && token === playToken) {
    let take = frames;
    if (loop && renderedTo >= loop.to) {
      // Past the loop's end: on from its start, as soon as the worker has started there.
      await ask('startPreview', { frame: loop.from, token, adapted: previewAdapted });
      if (token !== playToken) return;
      renderedTo = loop.from;
    }
    if (loop) take = Math.min(take, loop.to - renderedTo);

    const answer = await ask('render', { token, frames: take });
    if (token !== playToken || answer.stale || !node) return;
    for (const block of answer.blocks) {
      const count = block.length / 2;
      const over = loop ? Math.max(0, renderedTo + count - loop.to) : 0;
      if (over >= count) break;  // past the loop's end
      const kept = over ? block.slice(0, (count - over) * 2) : block;
      const keptFrames = count - over;
      segments.push([queuedFrames, renderedTo]);
      node.port.postMessage({ block: kept }, [kept.buffer]);  // kept is empty from here on
      queuedFrames += keptFrames;
      renderedTo += keptFrames;
      frames -= keptFrames;
    }
    if (answer.end && !(loop && renderedTo >= loop.to)) {
      renderEnded = true;
      node.port.postMessage({ end: true });
      return;
    }
    if (answer.blocks.length === 0 && !loop) return;
  }
}

// The song frame the worklet has reached after `played` frames.
function songFrameAt(played) {
  while (segments.length > 1 && segments[1][0] <= played) segments.shift();
  if (!segments.length) return renderedTo;
  return segments[0][1] + (played - segments[0][0]);
}

async function startKv(frame, token, adaptedSong = false) {
  if (adaptedSong) await ensureAdapted();
  await ensureContext();
  await context.resume();
  if (token !== playToken) return;  // paused or switched while the audio was starting
  stopKv();
  const startFrame = Math.min(frame, totalFrames);
  const started = await ask('startPreview', { frame: startFrame, token, adapted: adaptedSong });
  if (token !== playToken) return;
  if (!started && adaptedSong) throw new Error('the adapted preview could not start');
  previewAdapted = adaptedSong;
  segments = [];
  queuedFrames = 0;
  renderedTo = startFrame;
  renderEnded = false;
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
    if (message.played !== undefined) moveTo(songFrameAt(message.played), true);
    if (message.need) feed(token, 1);
    if (message.finished) {
      stopPlaying();
      moveTo(totalFrames, true);
    }
  };
  node.connect(context.destination);
  await feed(token, RENDER_AHEAD_SECONDS);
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
  player.onMetadata((meta) => {
    page.tracker.duration = meta.dur;
    if (!timeline) {
      $('position').max = String(Math.round(meta.dur * RATE));
      updateTime();
    }
  });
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
    if (!timeline) {
      page.place = { position: progress.order, pattern: progress.pattern, row: progress.row };
      moveTo(Math.round(progress.pos * RATE), true);
      return;
    }
    const loop = page.loop;
    if (loop && (progress.order > loop.position || (progress.order === loop.position && progress.row > loop.lastRow) ||
        progress.order < loop.position)) {
      trackerTarget = { position: loop.position, row: loop.firstRow, until: performance.now() + 500 };
      player.setOrderRow(loop.position, loop.firstRow);
      return;
    }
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
  page.tracker.progress = null;
  if (trackerModule !== moduleBytes) {
    player.play(moduleBytes.slice().buffer);
    trackerModule = moduleBytes;
    page.tracker.loaded = true;
  } else {
    player.unpause();
  }
  if (!timeline) {
    // No KV song to say where rows fall: the tracker's own seconds.
    trackerTarget = null;
    player.setVol(1);
    player.setPos(frame / RATE);
    return;
  }
  const place = placeAt(frame) || { position: 0, row: 0 };
  // Silent until it reports the place it was sent to (or half a second has passed).
  player.setVol(0);
  trackerTarget = { position: place.position, row: place.row, until: performance.now() + 500 };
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
  if ($('play').disabled) return;
  page.playing = true;
  $('play').textContent = 'Pause';
  $('play').classList.add('playing');
  const from = timeline && page.frame >= totalFrames ? 0 : page.frame;
  const token = ++playToken;
  try {
    if (page.mode === 'tracker') await startTracker(from, token);
    else await startKv(from, token, page.mode === 'adapted');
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
  $('play').classList.remove('playing');
  stopKv();
  stopTracker();
}

function setMode(mode) {
  page.mode = mode;
  for (const input of document.querySelectorAll('input[name="version"]')) input.checked = input.value === mode;
  $('hearing').textContent = mode === 'tracker' ? 'Now hearing B: the tracker'
    : mode === 'adapted' ? 'Now hearing A′: the game, adapted' : 'Now hearing A: the game';
  $('hearing').dataset.mode = mode;
  $('player').dataset.mode = mode;
}

async function switchMode(mode) {
  if (mode === page.mode) return;
  const input = document.querySelector(`input[name="version"][value="${mode}"]`);
  if (!input || input.disabled) return;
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
  try {
    // With Adapt on, the adapted song's, as kvplay --adapt writes it.
    const wav = await ask('wav', { adapted: page.adapt && !!adapted }, [], 'Rendering the preview');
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

// The position bar's keys: a row, a second, the start and the end.
function barKey(event) {
  let frame = null;
  const index = rowIndexAt(page.frame);
  const step = event.shiftKey ? 4 : 1;
  switch (event.key) {
    case 'ArrowLeft': case 'ArrowDown':
      frame = timeline ? timeline[Math.max(0, index - step) * 4] : page.frame - RATE;
      // A row back from inside a row goes to that row's start first.
      if (timeline && step === 1 && page.frame > timeline[index * 4]) frame = timeline[index * 4];
      break;
    case 'ArrowRight': case 'ArrowUp':
      frame = timeline ? timeline[Math.min(timeline.length / 4 - 1, index + step) * 4] : page.frame + RATE;
      break;
    case 'PageDown': frame = page.frame - RATE; break;
    case 'PageUp': frame = page.frame + RATE; break;
    case 'Home': frame = 0; break;
    case 'End': frame = timeline ? totalFrames : Number($('position').max); break;
    default: return;
  }
  event.preventDefault();
  seek(Math.max(0, frame));
}

// ---------------------------------------------------------------- wiring

function wire() {
  $('file-input').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file) openFile(file);
    event.target.value = '';
  });
  // Feedback over the whole page while a file is dragged over it.
  let dragDepth = 0;
  const dragging = (on) => {
    document.body.classList.toggle('dragging', on);
    $('drag-cover').hidden = !on;
  };
  document.addEventListener('dragenter', (event) => {
    event.preventDefault();
    ++dragDepth;
    dragging(true);
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    dragging(true);
  });
  document.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) dragging(false);
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    dragging(false);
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
  $('position').addEventListener('keydown', barKey);
  $('loop').addEventListener('click', toggleLoop);
  $('follow').addEventListener('change', () => {
    page.following = $('follow').checked;
    if (page.following && page.place) follow(page.place);
  });
  $('pattern-select').addEventListener('change', () => {
    holdFollowing();
    showPattern(Number($('pattern-select').value));
  });
  $('pattern-prev').addEventListener('click', () => {
    holdFollowing();
    const pattern = stepPattern(-1);
    if (pattern !== null) showPattern(pattern);
  });
  $('pattern-next').addEventListener('click', () => {
    holdFollowing();
    const pattern = stepPattern(1);
    if (pattern !== null) showPattern(pattern);
  });
  $('filter-clear').addEventListener('click', () => setFilter(null));
  $('grid').addEventListener('keydown', gridKey);
  $('grid').addEventListener('wheel', holdFollowing, { passive: true });
  $('grid').addEventListener('touchmove', holdFollowing, { passive: true });
  // A click on a row or a cell plays from there; with shift, it picks the rows to loop.
  $('grid').addEventListener('click', (event) => {
    const line = event.target.closest('tbody tr[data-row]');
    if (!line) return;
    const cell = event.target.closest('td[data-channel]');
    const row = Number(line.dataset.row);
    const channel = cell ? Number(cell.dataset.channel) - 1 : cursor.channel;
    if (event.shiftKey && rangeStart && rangeStart.pattern === page.shownPattern) {
      rangeStart.end = row;
      toggleLoopTo();
      return;
    }
    rangeStart = { pattern: page.shownPattern, row, end: row };
    choosePlace(page.shownPattern, row, channel);
  });
  const toggleLoopTo = () => {
    setLoop(null);
    toggleLoop();
  };
  $('make-wav').addEventListener('click', makeWav);
  $('adapt').addEventListener('change', () => showAdapted($('adapt').checked));
  $('try-demo').addEventListener('click', async () => {
    try {
      const response = await fetch('demo.mod');
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      await openBytes(new Uint8Array(await response.arrayBuffer()), 'demo.mod');
    } catch (error) {
      status(`The demo module could not be fetched (${error.message || error}).`);
    }
  });
  // Space plays and pauses, A, Shift+A (A′) and B choose the version, L loops, wherever the focus is
  // but on a control of its own.
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if ($('player').hidden) return;
    const key = event.key.toLowerCase();
    if (![' ', 'a', 'b', 'l'].includes(key)) return;
    if (key === ' ' && event.target.closest('button, input, select, a, label, summary')) return;
    if (key !== ' ' && event.target.closest('input:not([type=range]):not([type=radio]):not([type=checkbox]), select')) return;
    event.preventDefault();
    if (key === 'a') switchMode(event.shiftKey ? 'adapted' : 'kv');
    else if (key === 'b') switchMode('tracker');
    else if (key === 'l') toggleLoop();
    else if (!$('play').disabled) {
      if (page.playing) stopPlaying();
      else play();
    }
  });
  // The transport's height, so that the grid fits below it on a laptop's screen.
  new ResizeObserver(() => {
    const height = $('player').hidden ? 0 : $('player').getBoundingClientRect().height;
    document.documentElement.style.setProperty('--transport-height', `${Math.ceil(height)}px`);
  }).observe($('player'));
}

// B needs the tracker player, which the build copies in from npm when it is there.
let trackerAbsent = false;
fetch('vendor/chiptune3/chiptune3.js', { method: 'HEAD' }).then((response) => {
  trackerAbsent = !response.ok;
}, () => {
  trackerAbsent = true;
});

// The lead-in is a setting: kept for the next visit where the browser keeps it.
try {
  const kept = localStorage.getItem('kavrin.leadIn');
  if (kept !== null && [...$('lead-in').options].some((o) => o.value === kept)) $('lead-in').value = kept;
} catch {}
$('lead-in').addEventListener('change', () => {
  try {
    localStorage.setItem('kavrin.leadIn', $('lead-in').value);
  } catch {}
});

wire();
warmUp();
page.openBytes = openBytes;
page.choosePlace = choosePlace;
page.setLoop = (position, pattern, first, last) => setLoop(position, pattern, first, last);
ask('kinds').then((kinds) => {
  changeKinds = kinds;
  page.ready = true;
  status('Ready: open or drop a module.');
}, (error) => {
  status(`The converter could not start in this browser: ${error.message || error}`);
});
