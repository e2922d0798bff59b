// Writes a flat run of text, marks and chips (see `Flat`) into an element in
// place. A search keystroke changes the marks of every key on screen; written
// this way, a key reuses its text nodes and marks, changes only the text that
// differs, and carries none of the template markers a nested template adds.
import { noChange } from "lit-html";
import { Directive, directive, PartType, type ElementPart, type PartInfo } from "lit-html/directive.js";
import type { Flat } from "./search_text";

type FlatElement = Exclude<Flat, string>;

function matches(node: ChildNode, item: FlatElement): node is HTMLElement {
  if (node.nodeType !== Node.ELEMENT_NODE || (node as Element).localName !== item.tag) return false;
  const el = node as HTMLElement;
  const attrs = item.attrs ?? [];
  if (el.attributes.length !== attrs.length) return false;
  for (const [name, value] of attrs) if (el.getAttribute(name) !== value) return false;
  return true;
}

function make(item: FlatElement): HTMLElement {
  const el = document.createElement(item.tag);
  for (const [name, value] of item.attrs ?? []) el.setAttribute(name, value);
  if (item.text) el.textContent = item.text;
  return el;
}

/** Makes the element's children the run `items`, reusing the nodes already there where they fit. */
export function writeFlat(el: Element, items: readonly Flat[]): void {
  let node = el.firstChild;
  for (const item of items) {
    if (typeof item === "string") {
      if (!item) continue;
      if (node?.nodeType === Node.TEXT_NODE) {
        if ((node as Text).data !== item) (node as Text).data = item;
        node = node.nextSibling;
      } else el.insertBefore(document.createTextNode(item), node);
    } else if (node && matches(node, item)) {
      if (node.textContent !== item.text) node.textContent = item.text;
      node = node.nextSibling;
    } else el.insertBefore(make(item), node);
  }
  while (node) {
    const next = node.nextSibling;
    node.remove();
    node = next;
  }
}

function sameItem(a: Flat, b: Flat): boolean {
  if (typeof a === "string" || typeof b === "string") return a === b;
  if (a.tag !== b.tag || a.text !== b.text) return false;
  const x = a.attrs ?? [];
  const y = b.attrs ?? [];
  return x.length === y.length && x.every(([name, value], i) => name === y[i]![0] && value === y[i]![1]);
}

function sameRun(a: readonly Flat[], b: readonly Flat[]): boolean {
  return a.length === b.length && a.every((item, i) => sameItem(item, b[i]!));
}

class FlatDirective extends Directive {
  // What this element was last given. A keystroke leaves most titles and
  // shortcuts as they were (only the texts that match change their marks);
  // comparing runs is cheaper than reading the element's text back.
  private last: readonly Flat[] | null = null;

  constructor(info: PartInfo) {
    super(info);
    if (info.type !== PartType.ELEMENT) throw new Error("flat() belongs on an element: <span ${flat(items)}></span>");
  }
  render(_items: readonly Flat[]) {
    return noChange;
  }
  override update(part: ElementPart, [items]: [readonly Flat[]]) {
    if (this.last && sameRun(this.last, items)) return noChange;
    writeFlat(part.element, items);
    this.last = items;
    return noChange;
  }
}

/** An element's whole content as a flat run, written in place on every render: `<span ${flat(items)}></span>`. */
export const flat = directive(FlatDirective);
