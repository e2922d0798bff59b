// Hybrid logical clock: time stamps that follow wall time but never go
// backwards and never repeat, even when the system clock is set back or two
// changes fall in the same millisecond. Fixed-width fields make text order
// equal time order (wall time, then counter, then device id).
export const MAX_COUNTER = 36 ** 4 - 1; // 1679615, "zzzz"

const STAMP = /^(\d{13})-([0-9a-z]{4})-([\s\S]+)$/;

export function formatStamp(wall: number, counter: number, device: string): string {
  return `${String(wall).padStart(13, "0")}-${counter.toString(36).padStart(4, "0")}-${device}`;
}

export function parseStamp(stamp: string): { wall: number; counter: number; device: string } | null {
  const m = STAMP.exec(stamp);
  if (!m) return null;
  return { wall: Number(m[1]), counter: parseInt(m[2], 36), device: m[3] };
}

export class HybridClock {
  wall = 0;
  counter = 0;

  constructor(readonly device: string, private readonly now: () => number = Date.now) {}

  next(): string {
    const time = this.now();
    if (time > this.wall) {
      this.wall = time;
      this.counter = 0;
    } else {
      if (this.counter + 1 > MAX_COUNTER) throw new Error("Clock counter overflow");
      this.counter += 1;
    }
    return formatStamp(this.wall, this.counter, this.device);
  }

  observe(stamp: string): void {
    const seen = parseStamp(stamp);
    if (!seen) return;
    if (seen.wall > this.wall || (seen.wall === this.wall && seen.counter > this.counter)) {
      this.wall = seen.wall;
      this.counter = seen.counter;
    }
  }
}
