// Order keys carry the manual order of folders and replies between devices.
// A key is a fraction in base 62 written as text, so a new key always fits
// between two others and moving one item re-sends only that item.
export const ORDER_ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const BASE = ORDER_ALPHABET.length;

function digitAt(key: string, i: number): number {
  if (i >= key.length) return 0;
  const d = ORDER_ALPHABET.indexOf(key[i]);
  if (d < 0) throw new Error("Not an order key");
  return d;
}

export function isOrderKey(key: unknown): key is string {
  return typeof key === "string" && key.length > 0 && [...key].every((c) => ORDER_ALPHABET.includes(c));
}

export function keyBetween(a?: string | null, b?: string | null): string {
  const low = a ?? "";
  let bounded = b !== undefined && b !== null;
  const high = bounded ? (b as string) : "";
  if (bounded && low >= high) throw new Error("Order keys out of order");
  let prefix = "";
  for (let i = 0; ; i++) {
    const lo = digitAt(low, i);
    const hi = bounded ? digitAt(high, i) : BASE;
    if (lo === hi) {
      if (bounded && i >= low.length && i >= high.length) throw new Error("Order keys are equal");
      prefix += ORDER_ALPHABET[lo];
      continue;
    }
    const mid = Math.floor((lo + hi) / 2);
    if (mid > lo) return prefix + ORDER_ALPHABET[mid];
    // Neighbouring digits: keep the low one and continue without an upper
    // bound, since anything longer after it stays below the upper key.
    prefix += ORDER_ALPHABET[lo];
    bounded = false;
  }
}

export function keysBetween(a: string | null | undefined, b: string | null | undefined, n: number): string[] {
  if (n <= 0) return [];
  const mid = keyBetween(a, b);
  const left = Math.floor((n - 1) / 2);
  return [...keysBetween(a, mid, left), mid, ...keysBetween(mid, b, n - 1 - left)];
}

type KnownKeys = ReadonlyMap<string, string> | Readonly<Record<string, string | undefined>>;

function lookup(known: KnownKeys, id: string): string | undefined {
  if (known instanceof Map) return known.get(id);
  return Object.prototype.hasOwnProperty.call(known, id) ? (known as Record<string, string | undefined>)[id] : undefined;
}

// Keeps the longest increasing run of known keys and gives new keys only to
// the positions in between, so a move or an insert changes as few records as
// possible. Known keys that are not order keys (damaged data) count as none.
export function assignOrderKeys(ids: readonly string[], known: KnownKeys): Map<string, string> {
  const keys = ids.map((id) => {
    const k = lookup(known, id);
    return isOrderKey(k) ? k : undefined;
  });

  // Patience method over the positions that have a key.
  const tails: number[] = [];
  const previous = new Array<number>(ids.length).fill(-1);
  keys.forEach((key, pos) => {
    if (key === undefined) return;
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if ((keys[tails[m]] as string) < key) lo = m + 1;
      else hi = m;
    }
    previous[pos] = lo > 0 ? tails[lo - 1] : -1;
    tails[lo] = pos;
  });
  const kept = new Set<number>();
  for (let p = tails.length ? tails[tails.length - 1] : -1; p >= 0; p = previous[p]) kept.add(p);

  const result = new Map<string, string>();
  let pos = 0;
  let before: string | undefined;
  while (pos < ids.length) {
    if (kept.has(pos)) {
      before = keys[pos] as string;
      result.set(ids[pos], before);
      pos++;
      continue;
    }
    let end = pos;
    while (end < ids.length && !kept.has(end)) end++;
    let fresh = fitBetween(before, end < ids.length ? keys[end] : undefined, end - pos);
    // A key another device made can leave no room below it ("0", "A00"):
    // that item then takes a new key too, and the gap reaches the next kept one.
    while (!fresh) {
      kept.delete(end);
      end++;
      while (end < ids.length && !kept.has(end)) end++;
      fresh = fitBetween(before, end < ids.length ? keys[end] : undefined, end - pos);
    }
    for (let i = pos; i < end; i++) result.set(ids[i], fresh[i - pos]);
    before = fresh[fresh.length - 1];
    pos = end;
  }
  return result;
}

// Keys strictly between two others, or null when none fits between them.
function fitBetween(a: string | undefined, b: string | undefined, n: number): string[] | null {
  try {
    return keysBetween(a, b, n);
  } catch {
    return null;
  }
}
