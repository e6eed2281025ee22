// The library, off the page's thread: the page sends a file and asks for its patterns,
// its preview a block at a time and its WAV file; every answer comes back as a message,
// so that however long the library works on a hostile module, the page stays live.
// Each request is {id, op, ...}; each answer {id, result} or {id, error}, and {progress}
// while a long piece of work goes on.
import loadKavrin from './kavrin_web.mjs';

const RATE = 44100;
const PREVIEW_BLOCK = 8192;

let kavrin = null;
let changeKinds = null;
let session = null;
let previewToken = 0;

async function startLibrary() {
  kavrin = await loadKavrin();
  changeKinds = JSON.parse(kavrin.changeKinds());
}

let ready = startLibrary();

function progress(id, text) {
  postMessage({ id, progress: text });
}

function closeSession() {
  if (session) {
    try {
      session.delete();
    } catch {}
    session = null;
  }
}

// Every cell the report marks, in file order, with the kinds found there and, for a
// dropped effect, which one: the page walks them with next and previous. Five numbers a
// cell (pattern, row, channel, kinds, dropped effect or -1), in one array that is handed
// over rather than copied.
function markedCells(count) {
  const cells = [];
  for (let pattern = 0; pattern < count; ++pattern) {
    const rows = JSON.parse(session.pattern(pattern)).rows;
    rows.forEach((row, r) => {
      if (!row.mod) return;
      row.mod.forEach((cell, channel) => {
        const bits = cell[6];
        if ((bits & ~changeKinds.played) !== 0) cells.push(pattern, r, channel + 1, bits, cell[4] ? cell[7] : -1);
      });
    });
  }
  return Int32Array.from(cells);
}

function open({ id, bytes, name }) {
  closeSession();
  ++previewToken;
  progress(id, 'converting and reporting');
  session = new kavrin.Session(bytes, name);
  const description = JSON.parse(session.describe());
  const playable = session.playable();
  const patternCount = session.patternCount();
  progress(id, 'finding every marked cell');
  // The module's own patterns, even of a module kavrin refuses: how many the file holds.
  const cells = description.kind === 'mod' && description.file && !description.file.error
    ? markedCells(playable ? patternCount : 0) : new Int32Array(0);
  const timeline = playable ? session.timeline(RATE) : new Int32Array(0);
  const kv = playable ? session.kv() : new Uint8Array(0);
  return {
    result: { description, playable, patternCount, timeline, kv, cells, changeKinds },
    transfer: [timeline.buffer, kv.buffer, cells.buffer],
  };
}

// The conversion kavrin --adapt makes, asked for when the page first needs it: its report
// (as kvinfo --mod --adapt), kavrin's words, the KV file, and the adapted report's marked
// cells, five numbers each as in open's.
function adapt({ id, cells }) {
  if (!session) return { result: null };
  progress(id, 'converting as kavrin --adapt does');
  const description = JSON.parse(session.describeAdapted());
  if (!description) return { result: null };
  const kv = session.kvAdapted();
  const kinds = session.adaptedCellKinds();
  // A dropped effect stays dropped: which one it is comes from the plain cells.
  const unplayed = new Map();
  for (let k = 0; k < cells.length; k += 5) unplayed.set((cells[k] * 64 + cells[k + 1]) * 4 + cells[k + 2] - 1, cells[k + 4]);
  const marked = [];
  const end = Math.min(kinds.length, session.patternCount() * 256);  // the song's patterns, as open's
  for (let index = 0; index < end; ++index) {
    const bits = kinds[index];
    if ((bits & ~changeKinds.played) === 0) continue;
    const channel = index % 4;
    const row = Math.floor(index / 4) % 64;
    const pattern = Math.floor(index / 256);
    marked.push(pattern, row, channel + 1, bits, unplayed.has(index) ? unplayed.get(index) : -1);
  }
  const adaptedCells = Int32Array.from(marked);
  return {
    result: { description, kv, cells: adaptedCells },
    transfer: [kv.buffer, adaptedCells.buffer],
  };
}

// The preview from a frame on: the blocks come as asked for, each tagged with the start
// it belongs to, so that the page can drop those of a start it has left.
function startPreview({ frame, token, adapted = false }) {
  previewToken = token;
  if (!session) return { result: false };
  const started = adapted ? session.startAdaptedPreview(RATE, frame) : session.startPreview(RATE, frame);
  if (!started) return { result: false };
  return { result: true };
}

function render({ token, frames }) {
  if (token !== previewToken || !session) return { result: { token, blocks: [], end: false, stale: true } };
  const blocks = [];
  let end = false;
  for (let done = 0; done < frames;) {
    const samples = session.renderPreview(PREVIEW_BLOCK);
    if (samples.length === 0) {
      end = true;
      break;
    }
    const block = new Float32Array(samples.length);
    for (let k = 0; k < samples.length; ++k) block[k] = samples[k] / 32768;
    blocks.push(block);
    done += samples.length / 2;
  }
  return { result: { token, blocks, end }, transfer: blocks.map((block) => block.buffer) };
}

function wav({ id, adapted = false }) {
  progress(id, 'rendering the whole preview');
  const bytes = !session ? new Uint8Array(0) : adapted ? session.adaptedWav(RATE) : session.wav(RATE);
  return { result: bytes, transfer: [bytes.buffer] };
}

const OPS = {
  kinds: () => ({ result: changeKinds }),
  open,
  adapt,
  pattern: ({ number, adapted = false }) =>
    ({ result: JSON.parse(adapted ? session.adaptedPattern(number) : session.pattern(number)) }),
  startPreview,
  render,
  wav,
};

// One request at a time, in the order sent: a render after a start sees that start.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const request = event.data;
  queue = queue.then(async () => {
    try {
      await ready;
      const { result, transfer = [] } = OPS[request.op](request);
      postMessage({ id: request.id, result }, transfer);
    } catch (error) {
      postMessage({ id: request.id, error: error && error.message ? error.message : String(error) });
      // A failure inside the library may leave its instance unusable: start a fresh one.
      closeSession();
      ready = startLibrary();
    }
  });
};
