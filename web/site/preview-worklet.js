// Plays the frames the page renders with the project's renderer: blocks of interleaved
// stereo samples arrive on the port, queued, and leave 128 frames at a time. The page is
// told how far playback has come and when the queue runs low, so that it renders ahead.
const LOW_WATER_SECONDS = 0.5;
const REPORT_EVERY_QUANTA = 8;  // about 23 ms at 44,100 Hz

class KvPreviewProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.queue = [];        // Float32Array blocks, interleaved left and right
    this.offset = 0;        // frames of queue[0] already played
    this.queued = 0;        // frames waiting
    this.played = 0;        // frames played since the start
    this.ended = false;     // no more blocks will come
    this.asked = false;
    this.quanta = 0;
    // What went out in the first frames, for the page's self-check against kvplay.
    const capture = (options.processorOptions && options.processorOptions.captureFrames) || 0;
    this.capture = capture > 0 ? new Float32Array(capture * 2) : null;
    this.captured = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.block) {
        this.queue.push(message.block);
        this.queued += message.block.length / 2;
        this.asked = false;
      }
      if (message.end) this.ended = true;
    };
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const left = output[0];
    const right = output[1] || output[0];
    const frames = left.length;
    let written = 0;
    while (written < frames && this.queue.length > 0) {
      const block = this.queue[0];
      const blockFrames = block.length / 2;
      const count = Math.min(frames - written, blockFrames - this.offset);
      for (let k = 0; k < count; ++k) {
        left[written + k] = block[(this.offset + k) * 2];
        right[written + k] = block[(this.offset + k) * 2 + 1];
      }
      if (this.capture && this.captured < this.capture.length / 2) {
        const take = Math.min(count, this.capture.length / 2 - this.captured);
        this.capture.set(block.subarray(this.offset * 2, (this.offset + take) * 2), this.captured * 2);
        this.captured += take;
        if (this.captured === this.capture.length / 2) {
          this.port.postMessage({ captured: this.capture });
          this.capture = null;
        }
      }
      written += count;
      this.offset += count;
      this.queued -= count;
      if (this.offset === blockFrames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    for (let k = written; k < frames; ++k) {
      left[k] = 0;
      if (right !== left) right[k] = 0;
    }
    this.played += written;
    if (!this.ended && !this.asked && this.queued < sampleRate * LOW_WATER_SECONDS) {
      this.asked = true;
      this.port.postMessage({ need: true, played: this.played });
    }
    if (++this.quanta % REPORT_EVERY_QUANTA === 0) this.port.postMessage({ played: this.played });
    if (this.ended && this.queue.length === 0) {
      if (this.capture && this.captured > 0) {
        this.port.postMessage({ captured: this.capture.subarray(0, this.captured * 2) });
      }
      this.port.postMessage({ played: this.played, finished: true });
      return false;
    }
    return true;
  }
}

registerProcessor('kv-preview', KvPreviewProcessor);
