// Properties of the sync layer's small parsers and encoders on generated
// input (fast-check): what they accept reads back the same, and nothing makes
// them fail in any other way than the one they document.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { canonicalJson } from "./canonical_json";
import { formatLinkCode, parseLinkCode } from "./link_code";
import { assignOrderKeys, isOrderKey, keyBetween, keysBetween, ORDER_ALPHABET } from "./order_keys";
import { formatRecoveryCode, readRecoveryCode } from "./recovery_code";
import { SyncError } from "./sync_error";

const secret = fc.uint8Array({ minLength: 16, maxLength: 16 });

describe("recovery codes", () => {
  it("any secret reads back from its code, also typed in lower case, without dashes or with O/I/L", () => {
    fc.assert(
      fc.property(secret, fc.constantFrom("as-is", "lower", "spaced", "misread"), (s, how) => {
        let code = formatRecoveryCode(s);
        if (how === "lower") code = code.toLowerCase();
        if (how === "spaced") code = code.replace(/-/g, " ");
        if (how === "misread") code = code.replace(/0/g, "O").replace(/1/g, "l");
        expect(readRecoveryCode(code)).toEqual(s);
      }),
    );
  });

  it("any other text is refused with an Error, never anything else", () => {
    fc.assert(
      fc.property(fc.string({ maxLength: 60 }), (typed) => {
        try {
          expect(readRecoveryCode(typed)).toHaveLength(16);
        } catch (err) {
          expect(err).toBeInstanceOf(Error);
        }
      }),
    );
  });
});

const base64url = (min: number, max: number) => fc.stringMatching(new RegExp(`^[A-Za-z0-9_-]{${min},${max}}$`));
const linkCode = fc.record({ session: base64url(16, 64), sealKey: base64url(43, 43), signKey: base64url(43, 43) });

describe("link codes", () => {
  it("any code reads back from its text, also pasted with white space around it", () => {
    fc.assert(
      fc.property(linkCode, fc.constantFrom("", " ", "\n", "\t "), (code, pad) => {
        expect(parseLinkCode(pad + formatLinkCode(code) + pad)).toEqual(code);
      }),
    );
  });

  it("any other text is refused as not a link, and what is read spells the pasted text again", () => {
    const pasted = fc.oneof(
      fc.string({ maxLength: 200 }),
      // Near misses: a real code with a piece cut out, doubled or changed.
      fc.tuple(linkCode, fc.nat(), fc.nat(), fc.string({ maxLength: 3 })).map(([code, at, cut, put]) => {
        const text = formatLinkCode(code);
        const start = at % (text.length + 1);
        return text.slice(0, start) + put + text.slice(Math.min(text.length, start + (cut % 4)));
      }),
    );
    fc.assert(
      fc.property(pasted, (text) => {
        let read;
        try {
          read = parseLinkCode(text);
        } catch (err) {
          expect(err).toBeInstanceOf(SyncError);
          expect((err as SyncError).code).toBe("not-a-link");
          return;
        }
        expect(formatLinkCode(read)).toBe(text.trim());
      }),
    );
  });
});

// Keys as the app makes them: each one between two earlier ones (or at an end).
const madeKeys = fc
  .array(fc.tuple(fc.nat(), fc.nat()), { minLength: 1, maxLength: 40 })
  .map((steps) => {
    const keys: string[] = [];
    for (const [i, j] of steps) {
      const sorted = [...keys].sort();
      const at = sorted.length ? i % (sorted.length + 1) : 0;
      const low = at > 0 ? sorted[at - 1] : null;
      const high = at < sorted.length ? sorted[at] : null;
      keys.push(j % 2 && low === null && high !== null ? keyBetween(null, high) : keyBetween(low, high));
    }
    return keys;
  });

describe("order keys", () => {
  it("a key made between two others is a valid key strictly between them, and never equal to another", () => {
    fc.assert(
      fc.property(madeKeys, (keys) => {
        const sorted = [...keys].sort();
        expect(new Set(keys).size).toBe(keys.length);
        for (const k of keys) expect(isOrderKey(k)).toBe(true);
        for (let i = 0; i + 1 < sorted.length; i++) {
          const mid = keyBetween(sorted[i], sorted[i + 1]);
          expect(sorted[i]! < mid && mid < sorted[i + 1]!).toBe(true);
        }
      }),
    );
  });

  it("n keys between two are increasing and inside the bounds", () => {
    fc.assert(
      fc.property(madeKeys, fc.integer({ min: 1, max: 30 }), (keys, n) => {
        const sorted = [...keys].sort();
        const low = sorted[0]!;
        const high = sorted.length > 1 ? sorted[1]! : null;
        const made = keysBetween(low, high, n);
        expect(made).toHaveLength(n);
        const all = [low, ...made, ...(high ? [high] : [])];
        for (let i = 0; i + 1 < all.length; i++) expect(all[i]! < all[i + 1]!).toBe(true);
      }),
    );
  });

  it("assigning keys to a list gives valid keys increasing in list order, whatever keys (even damaged ones) were known", () => {
    const damaged = fc.string({ maxLength: 4 });
    fc.assert(
      fc.property(
        fc.uniqueArray(fc.string({ minLength: 1, maxLength: 3 }), { maxLength: 25 }),
        fc.array(fc.option(fc.oneof(fc.stringMatching(/^[0-9A-Za-z]{1,4}$/), damaged)), { maxLength: 25 }),
        (ids, given) => {
          const known = new Map<string, string>();
          ids.forEach((id, i) => {
            const k = given[i];
            if (k) known.set(id, k);
          });
          const keys = assignOrderKeys(ids, known);
          const inOrder = ids.map((id) => keys.get(id) ?? known.get(id)!);
          for (const k of inOrder) expect(isOrderKey(k)).toBe(true);
          for (let i = 0; i + 1 < inOrder.length; i++) expect(inOrder[i]! < inOrder[i + 1]!).toBe(true);
        },
      ),
    );
  });

  it("the alphabet is in the order strings compare", () => {
    expect([...ORDER_ALPHABET].sort().join("")).toBe(ORDER_ALPHABET);
  });
});

describe("canonical JSON", () => {
  it("any JSON value reads back equal, and member order does not change the text", () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        const text = canonicalJson(value);
        expect(JSON.parse(text)).toEqual(JSON.parse(JSON.stringify(value)));
        const shuffled = JSON.parse(JSON.stringify(value), (_k, v) =>
          v && typeof v === "object" && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).reverse()) : v,
        );
        expect(canonicalJson(shuffled)).toBe(text);
      }),
    );
  });
});
