// Generates the three key sounds of the keyboard settings as short 16-bit
// mono WAV files in web/public/sounds. Everything is synthesised with a fixed
// seed, so running it again gives the same bytes:  node scripts/make-sounds.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const RATE = 44100;
const out = join(dirname(fileURLToPath(import.meta.url)), "..", "web", "public", "sounds");

function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A decaying sine partial starting at `start` seconds. */
function partial(buf, { freq, start = 0, decay, gain, glide = 0 }) {
  const from = Math.floor(start * RATE);
  let phase = 0;
  for (let i = from; i < buf.length; i++) {
    const t = (i - from) / RATE;
    const f = freq * (1 + glide * Math.exp(-t * 60));
    phase += (2 * Math.PI * f) / RATE;
    buf[i] += gain * Math.exp(-t / decay) * Math.sin(phase);
  }
}

/** A burst of noise through a one-pole filter; `bright` near 1 keeps highs, near 0 keeps lows. */
function noise(buf, { start = 0, decay, gain, bright, seed }) {
  const rand = rng(seed);
  const from = Math.floor(start * RATE);
  let low = 0;
  let prev = 0;
  for (let i = from; i < buf.length; i++) {
    const t = (i - from) / RATE;
    const white = rand() * 2 - 1;
    low += 0.3 * (white - low);
    const high = white - prev;
    prev = white;
    const sample = bright >= 0.5 ? high : low;
    buf[i] += gain * Math.exp(-t / decay) * sample;
  }
}

function finish(buf) {
  // Short fade in and out avoid clicks at the ends; then normalise to -1 dBFS.
  const fadeIn = Math.floor(0.0008 * RATE);
  const fadeOut = Math.floor(0.01 * RATE);
  for (let i = 0; i < fadeIn; i++) buf[i] *= i / fadeIn;
  for (let i = 0; i < fadeOut; i++) buf[buf.length - 1 - i] *= i / fadeOut;
  const peak = buf.reduce((m, v) => Math.max(m, Math.abs(v)), 0) || 1;
  const scale = 0.89 / peak;
  return buf.map((v) => v * scale);
}

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, v)) * 32767), i * 2));
  const head = Buffer.alloc(44);
  head.write("RIFF", 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write("WAVE", 8);
  head.write("fmt ", 12);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // mono
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write("data", 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

const sounds = {
  // A deep, damped press: a low body that drops in pitch under a soft puff of noise.
  "thock-key.wav": () => {
    const b = new Float64Array(Math.floor(0.11 * RATE));
    partial(b, { freq: 150, decay: 0.022, gain: 1, glide: 0.6 });
    partial(b, { freq: 420, decay: 0.008, gain: 0.35 });
    noise(b, { decay: 0.006, gain: 0.5, bright: 0.2, seed: 7 });
    return b;
  },
  // A switch with a click leaf: a bright tick on the way down and a smaller one on release.
  "clicky-key.wav": () => {
    const b = new Float64Array(Math.floor(0.09 * RATE));
    noise(b, { decay: 0.0025, gain: 1, bright: 0.9, seed: 11 });
    partial(b, { freq: 3900, decay: 0.004, gain: 0.45 });
    partial(b, { freq: 900, decay: 0.01, gain: 0.25 });
    noise(b, { start: 0.038, decay: 0.002, gain: 0.55, bright: 0.9, seed: 12 });
    partial(b, { freq: 4400, start: 0.038, decay: 0.003, gain: 0.25 });
    return b;
  },
  // A type bar striking the platen: a hard hit, a metallic ring and the carriage's low knock.
  "typewriter-key.wav": () => {
    const b = new Float64Array(Math.floor(0.16 * RATE));
    noise(b, { decay: 0.004, gain: 1, bright: 0.9, seed: 23 });
    partial(b, { freq: 2270, decay: 0.03, gain: 0.22 });
    partial(b, { freq: 3140, decay: 0.022, gain: 0.16 });
    partial(b, { freq: 5200, decay: 0.012, gain: 0.1 });
    partial(b, { freq: 110, decay: 0.03, gain: 0.6, glide: 0.4 });
    noise(b, { start: 0.012, decay: 0.01, gain: 0.3, bright: 0.2, seed: 24 });
    return b;
  },
};

mkdirSync(out, { recursive: true });
for (const [name, make] of Object.entries(sounds)) {
  const bytes = wav(finish(make()));
  writeFileSync(join(out, name), bytes);
  console.log(`${name}: ${bytes.length} bytes`);
}
