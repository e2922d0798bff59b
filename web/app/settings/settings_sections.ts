// Places in the Settings tab and Diagnostics that other features fill in:
// received files (after "This Computer"), sync, and sharing. A feature
// registers a renderer for its slot from its own module; the Settings tab
// draws whatever is registered, in slot order, and nothing otherwise.
import type { TemplateResult } from "lit-html";

export type SettingsSlot =
  /** Groups right after "This Computer", shown with it (received files). */
  | "computer"
  /** The sync section, between "This Computer" and "Sharing". */
  | "sync"
  /** The "Sharing" section. */
  | "sharing"
  /** Diagnostics, beside the sync server setting. */
  | "diagnostics";

export type SectionRenderer = () => TemplateResult | null;

const slots = new Map<SettingsSlot, SectionRenderer[]>();

export function registerSettingsSection(slot: SettingsSlot, render: SectionRenderer): void {
  const list = slots.get(slot) ?? [];
  list.push(render);
  slots.set(slot, list);
}

/** The registered parts of a slot, rendered now (a renderer may answer null to show nothing). */
export function renderSlot(slot: SettingsSlot): TemplateResult[] {
  const out: TemplateResult[] = [];
  for (const render of slots.get(slot) ?? []) {
    try {
      const part = render();
      if (part) out.push(part);
    } catch (err) {
      console.warn("[lirra] settings section failed", slot, err);
    }
  }
  return out;
}

// Whether sync is on (an identity is stored). The sync feature tells; until
// it does, the app is local only and the wording says so.
let syncOn: () => boolean = () => false;

export function setSyncOnCheck(check: () => boolean): void {
  syncOn = check;
}

export function syncIsOn(): boolean {
  try {
    return syncOn();
  } catch {
    return false;
  }
}
