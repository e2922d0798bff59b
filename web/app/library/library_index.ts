// The Library's search index: every reply's search texts folded once and kept
// until that reply changes, and how many replies each scope holds. A search
// keystroke in a library of thousands then only compares strings; it neither
// folds texts again nor counts the folders again.
//
// The index follows the library by looking, not by being told: `sync` walks
// the list and refolds only the replies that are new or whose searched fields
// changed (edits assign new strings and arrays, so a changed field is a
// different value). Adding, deleting, moving and editing in place, by this
// window or by a sync from another device, all come out right without every
// editing path having to report to it.
import type { Reply } from "./library_doc";
import { foldText } from "../text/search_text";

/** The searched fields of a reply, folded. */
export interface IndexEntry {
  reply: Reply;
  /** Title, text and shortcut folded and joined by NUL, a character no query holds. */
  main: string;
  /** Each follow-up folded. */
  more: string[];
  // What the folded forms were made from, so an edit in place is noticed.
  title: string;
  text: string;
  shortcut: string | undefined;
  moreFrom: string[] | undefined;
}

/** How many replies each scope of the Library holds. */
export interface ScopeCounts {
  all: number;
  pinned: number;
  pictures: number;
  /** By folder id. */
  folders: Map<string, number>;
}

function fresh(entry: IndexEntry | undefined, r: Reply): entry is IndexEntry {
  return !!entry && entry.title === r.title && entry.text === r.text && entry.shortcut === r.shortcut && entry.moreFrom === r.more;
}

function fold(r: Reply): IndexEntry {
  return {
    reply: r,
    main: foldText(r.title ?? "") + "\u0000" + foldText(r.text ?? "") + "\u0000" + foldText(r.shortcut ?? ""),
    more: (r.more ?? []).map(foldText),
    title: r.title,
    text: r.text,
    shortcut: r.shortcut,
    moreFrom: r.more,
  };
}

export class ReplyIndex {
  // One entry per reply object; an entry goes when its reply is collected.
  private byReply = new WeakMap<Reply, IndexEntry>();
  // The entries in the order of the list last synced, for the quick walk.
  private list: readonly Reply[] = [];
  private entries: IndexEntry[] = [];
  private counts: ScopeCounts | null = null;
  /** Goes up whenever a sync found the list or any entry changed. */
  generation = 0;
  // What the counts were made from (pins and folders change in place).
  private counted: { reply: Reply; pinned: boolean; kind: string; folderId: string }[] = [];

  /** The entry of one reply, folded now when it is new or changed. */
  entry(r: Reply): IndexEntry {
    const hit = this.byReply.get(r);
    if (fresh(hit, r)) return hit;
    const made = fold(r);
    this.byReply.set(r, made);
    return made;
  }

  /**
   * Brings the index up to the list: the entries in its order, refolding
   * only new or changed replies. Answers the entries, aligned with `replies`.
   */
  sync(replies: readonly Reply[]): readonly IndexEntry[] {
    const same = replies === this.list && replies.length === this.entries.length;
    const out = same ? this.entries : new Array<IndexEntry>(replies.length);
    let changed = !same;
    for (let i = 0; i < replies.length; i++) {
      const r = replies[i]!;
      const known = same ? out[i] : undefined;
      if (known && known.reply === r && fresh(known, r)) continue;
      out[i] = this.entry(r);
      changed = true;
    }
    if (changed) this.generation++;
    this.list = replies;
    this.entries = out;
    return out;
  }

  // What recent queries matched, while the list and its texts stay as they
  // were: backing up over a typed letter shows what was found before, and
  // typing on searches only what the shorter query found.
  private found = new Map<string, Hits>();
  private foundGeneration = -1;

  /**
   * Every reply of the list synced last that matches a normalised query, in
   * list order: its position and, when only a follow-up matched, which one.
   */
  find(query: string): Hits {
    if (this.foundGeneration !== this.generation) {
      this.found.clear();
      this.foundGeneration = this.generation;
    }
    const known = this.found.get(query);
    if (known) {
      // Most recently used last, so the oldest goes first when the cache is full.
      this.found.delete(query);
      this.found.set(query, known);
      return known;
    }
    // A query holding an earlier one can only match what that one matched.
    // Checking reply by reply pays only while that is well under the whole
    // list; one scan of the joined texts is as quick as checking all of it.
    let base: Hits | null = null;
    for (const [earlier, hits] of this.found) {
      if (query.includes(earlier) && (!base || hits.index.length < base.index.length)) base = hits;
    }
    if (base && base.index.length > this.entries.length / 2) base = null;
    const hits = base ? this.narrow(base, query) : this.scan(query);
    this.found.set(query, hits);
    if (this.found.size > REMEMBERED_QUERIES) this.found.delete(this.found.keys().next().value!);
    return hits;
  }

  /**
   * The whole list searched. The folded texts are searched joined into one
   * string (one per kind of field), so a search is a few string scans rather
   * than one per reply.
   */
  private scan(query: string): Hits {
    const joined = this.joinedTexts();
    const n = this.entries.length;
    // 0: no match, 1: title, text or shortcut, 2 + k: follow-up k only.
    if (this.marks.length !== n) this.marks = new Int32Array(n);
    const found = this.marks;
    found.fill(0);
    let count = 0;
    // Matches come in list order, so each one's reply is found by walking on
    // from the last one's: one pass over the starts in all, however many match.
    for (let at = joined.main.indexOf(query), i = 0; at >= 0; ) {
      i = ownerFrom(joined.mainStarts, at, i);
      found[i] = 1;
      count++;
      at = joined.main.indexOf(query, joined.mainStarts[i + 1]!);
    }
    for (let at = joined.more.indexOf(query), i = 0; at >= 0; ) {
      i = ownerFrom(joined.moreStarts, at, i);
      if (!found[i]) {
        found[i] = 2 + followUpAt(this.entries[i]!, at - joined.moreStarts[i]!);
        count++;
      }
      at = joined.more.indexOf(query, joined.moreStarts[i + 1]!);
    }
    const hits: Hits = { index: new Int32Array(count), more: new Int32Array(count) };
    for (let i = 0, k = 0; k < count; i++) {
      if (!found[i]) continue;
      hits.index[k] = i;
      hits.more[k++] = found[i]! - 2;
    }
    return hits;
  }

  /** The replies an earlier query (held in `query`) matched, searched again for `query`. */
  private narrow(base: Hits, query: string): Hits {
    const index = new Int32Array(base.index.length);
    const more = new Int32Array(base.index.length);
    let count = 0;
    for (let k = 0; k < base.index.length; k++) {
      const i = base.index[k]!;
      const entry = this.entries[i]!;
      // Where the earlier query did not match, neither does this one: a
      // follow-up match starts at the first follow-up that held the earlier one.
      let m = base.more[k]! < 0 && entry.main.includes(query) ? -1 : -2;
      for (let f = Math.max(0, base.more[k]!); m === -2 && f < entry.more.length; f++) if (entry.more[f]!.includes(query)) m = f;
      if (m === -2) continue;
      index[count] = i;
      more[count++] = m;
    }
    return { index: index.slice(0, count), more: more.slice(0, count) };
  }

  /** Scratch marks of a scan, one per reply, kept between scans. */
  private marks = new Int32Array(0);

  private joined: Joined | null = null;

  private joinedTexts(): Joined {
    if (this.joined?.generation === this.generation) return this.joined;
    const n = this.entries.length;
    const mainStarts = new Int32Array(n + 1);
    const moreStarts = new Int32Array(n + 1);
    const mains: string[] = [];
    const mores: string[] = [];
    let mainAt = 0;
    let moreAt = 0;
    for (let i = 0; i < n; i++) {
      const e = this.entries[i]!;
      mainStarts[i] = mainAt;
      moreStarts[i] = moreAt;
      // Each reply's texts end with NUL, so no match runs into the next reply.
      mains.push(e.main, "\u0000");
      mainAt += e.main.length + 1;
      for (const m of e.more) {
        mores.push(m, "\u0000");
        moreAt += m.length + 1;
      }
    }
    mainStarts[n] = mainAt;
    moreStarts[n] = moreAt;
    this.joined = { generation: this.generation, main: mains.join(""), mainStarts, more: mores.join(""), moreStarts };
    return this.joined;
  }

  /**
   * Folds the replies a slice at a time between other work, so the first
   * search of a big library is as quick as the later ones. Answers a
   * function that stops it.
   */
  warm(replies: readonly Reply[], slice = 400): () => void {
    let i = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      const end = Math.min(replies.length, i + slice);
      for (; i < end; i++) this.entry(replies[i]!);
      if (i < replies.length) timer = setTimeout(step, 0);
      // Last, what a search scans: the list in its order and its texts joined.
      else timer = setTimeout(() => {
        this.sync(replies);
        this.joinedTexts();
        // One search for a letter nearly every text holds, thrown away: the
        // engine compiles the scan now, not on the user's first keystroke.
        this.scan("e");
      }, 0);
    };
    timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }

  /** How many replies each scope holds; counted again only when the list, a pin, a kind or a folder changed. */
  scopeCounts(replies: readonly Reply[], isPicture: (r: Reply) => boolean): ScopeCounts {
    // A reply's pin, kind and folder change in place; the last seen values notice them.
    const seen = this.counted;
    let changed = !this.counts || replies.length !== seen.length;
    for (let i = 0; !changed && i < replies.length; i++) {
      const r = replies[i]!;
      const s = seen[i]!;
      changed = s.reply !== r || s.pinned !== !!r.pinned || s.kind !== r.kind || s.folderId !== r.folderId;
    }
    if (!changed) return this.counts!;
    const counts: ScopeCounts = { all: replies.length, pinned: 0, pictures: 0, folders: new Map() };
    this.counted = replies.map((r) => ({ reply: r, pinned: !!r.pinned, kind: r.kind, folderId: r.folderId }));
    for (const r of replies) {
      if (r.pinned) counts.pinned++;
      if (isPicture(r)) counts.pictures++;
      counts.folders.set(r.folderId, (counts.folders.get(r.folderId) ?? 0) + 1);
    }
    this.counts = counts;
    return counts;
  }
}

/** How many queries' matches are kept (typing a word and backing up over it). */
const REMEMBERED_QUERIES = 8;

/** What a query matched: positions in the list, and for each the follow-up that matched, or -1 for the title, text or shortcut. */
export interface Hits {
  index: Int32Array;
  more: Int32Array;
}

interface Joined {
  generation: number;
  main: string;
  /** Where each reply's texts start in `main`, and one more entry for the end. */
  mainStarts: Int32Array;
  more: string;
  moreStarts: Int32Array;
}

/** The reply whose part of a joined string holds the position `at`, looked for from reply `from` on. */
function ownerFrom(starts: Int32Array, at: number, from: number): number {
  let i = from;
  while (starts[i + 1]! <= at) i++;
  return i;
}

/** Which follow-up of a reply holds the position `at` of its joined follow-ups. */
function followUpAt(entry: IndexEntry, at: number): number {
  let end = 0;
  for (let k = 0; k < entry.more.length; k++) {
    end += entry.more[k]!.length + 1;
    if (at < end) return k;
  }
  return entry.more.length - 1;
}

/** The index of the one library this page shows. */
export const replyIndex = new ReplyIndex();
