// The reply editor: title, messages with follow-ups and the variable bar,
// the live "In the Keyboard" preview, folder, shortcut and pin.
import { html, nothing } from "lit-html";
import { ref, createRef, type Ref } from "lit-html/directives/ref.js";
import { countPhrase } from "../text/format";
import { newId, titleFromText } from "../text/ids";
import { folderColor, newFolder, shortcutProblem, SHORTCUT_MAX, TITLE_MAX, FOLDER_NAME_MAX } from "./library";
import { deleteReplies, duplicateReplies, libraryChanged } from "./library_actions";
import type { Reply } from "./library_doc";
import { defaultFolderId } from "./library_view";
import { app, saveLibrary } from "../shell/state";
import { whenSaved } from "../storage/store";
import { askLine, confirmSheet, sheet } from "../ui/sheet";
import { icons } from "./library_icons";
import { toast } from "../ui/toast";
import {
  CHOICE_HELP, choiceToken, fillInToken, insertToken, questionsHint, renderChips, replyQuestions, VARIABLE_BAR,
} from "./variables";
import { folderChips, pinSwitch } from "./library_parts";

const NBSP = "\u00a0";

interface Form {
  title: string;
  messages: string[];
  folderId: string;
  shortcut: string;
  pinned: boolean;
}

function formOf(reply: Reply | null, text: string): Form {
  if (!reply) return { title: "", messages: [text], folderId: defaultFolderId(), shortcut: "", pinned: false };
  return {
    title: reply.title,
    messages: [reply.text, ...(reply.more ?? [])],
    folderId: reply.folderId,
    shortcut: reply.shortcut ?? "",
    pinned: !!reply.pinned,
  };
}

/** Asks whether to drop unsaved changes; true means drop them. */
export async function confirmDiscard(): Promise<boolean> {
  const answer = await confirmSheet({
    title: "Discard Your Changes?",
    buttons: [
      { act: "discard", label: "Discard", tone: "danger" },
      { act: "keep", label: "Keep Editing", tone: "plain" },
    ],
  });
  return answer === "discard";
}

/** Asks for a folder name and adds the folder; answers it, or null when cancelled. */
export async function askNewFolder() {
  const name = await askLine({ title: "New Folder", placeholder: "Folder Name", button: "Add", maxLength: FOLDER_NAME_MAX });
  if (!name) return null;
  const folder = newFolder(app.lib, name);
  saveLibrary();
  libraryChanged();
  return folder;
}

/** The Folder chips of both editors: choosing one, or making a new one and choosing it. */
export function folderField(form: { folderId: string }, update: () => void) {
  return html`<fieldset class="editor-field folder-field">
    <legend class="field-label">Folder</legend>
    ${folderChips(form.folderId, (id) => {
      form.folderId = id;
      update();
    }, async () => {
      const folder = await askNewFolder();
      if (folder) {
        form.folderId = folder.id;
        update();
      }
    })}
  </fieldset>`;
}

type Place = { index: number; start: number; end: number };

/**
 * Where the variable bar inserts: the message fields and the selection last
 * seen in one of them. A sheet that asks for a fill-in's name takes the
 * focus away, so the place is remembered, not read when the answer comes.
 */
class MessageCursor {
  private fields: Ref<HTMLTextAreaElement>[] = [];
  private last: Place | null = null;

  constructor(private form: Form, private update: () => void) {}

  field(i: number): Ref<HTMLTextAreaElement> {
    return (this.fields[i] ??= createRef<HTMLTextAreaElement>());
  }

  focus(i: number): void {
    this.fields[i]?.value?.focus();
  }

  /** An event handler that remembers the selection of message `i`. */
  remember = (i: number) => (e: Event) => {
    const el = e.target as HTMLTextAreaElement;
    this.last = { index: i, start: el.selectionStart ?? el.value.length, end: el.selectionEnd ?? el.value.length };
  };

  /** Message `i` went away: a place in it or after it is no longer good. */
  removed(i: number): void {
    if (this.last && this.last.index >= i) this.last = null;
  }

  /** Where an insertion goes now: the focused field's selection, else the remembered one, else the end of the first message. */
  target(): Place {
    const last = this.last;
    const index = last && last.index < this.form.messages.length ? last.index : 0;
    const el = this.fields[index]?.value;
    const value = this.form.messages[index] ?? "";
    if (el && document.activeElement === el) {
      return { index, start: el.selectionStart ?? value.length, end: el.selectionEnd ?? value.length };
    }
    if (last && last.index === index) {
      return { index, start: Math.min(last.start, value.length), end: Math.min(last.end, value.length) };
    }
    return { index, start: value.length, end: value.length };
  }

  insert(token: string, at = this.target()): void {
    const { index } = at;
    const el = this.fields[index]?.value;
    const out = insertToken(this.form.messages[index] ?? "", at.start, at.end, token);
    this.form.messages[index] = out.value;
    this.update();
    if (el) {
      el.value = out.value;
      el.focus();
      el.setSelectionRange(out.caret, out.caret);
    }
    this.last = { index, start: out.caret, end: out.caret };
  }

  refocus(at: Place): void {
    const el = this.fields[at.index]?.value;
    if (!el) return;
    el.focus();
    el.setSelectionRange(at.start, at.end);
    this.last = at;
  }

  /** A press on the variable bar: a token at once, or a fill-in or choice asked for first. */
  async barPress(what: string): Promise<void> {
    if (what !== "fill" && what !== "choice") {
      this.insert(what);
      return;
    }
    const at = this.target();
    const answer =
      what === "fill"
        ? await askLine({ title: "Fill-In", placeholder: "Name", button: "Insert", maxLength: 30 })
        : await askLine({ title: "Choice", placeholder: "Size: S | M | L", button: "Insert", maxLength: 40 });
    if (answer === null) {
      this.refocus(at);
      return;
    }
    const token = what === "fill" ? fillInToken(answer) : choiceToken(answer);
    if (!token) {
      this.refocus(at);
      if (what === "choice") toast(CHOICE_HELP);
      return;
    }
    this.insert(token, at);
  }
}

/**
 * Writes the form into the library; answers the saved reply, or null when
 * the form is not ready (the field to fix gets the focus).
 */
function saveForm(form: Form, editing: Reply | null, cursor: MessageCursor, shortcutField: Ref<HTMLInputElement>): Reply | null {
  const messages = form.messages.map((m) => m.replace(/\s+$/, ""));
  if (!messages[0]!.trim()) {
    toast("Write the message first");
    cursor.focus(0);
    return null;
  }
  if (shortcutProblem(app.lib, form.shortcut, editing?.id)) {
    shortcutField.value?.focus();
    return null;
  }
  const more = messages.slice(1).filter((m) => m.trim());
  const shortcut = form.shortcut.trim();
  const now = Date.now();
  const target = editing ?? ({ id: newId(), kind: "text", createdAt: now } as Reply);
  target.title = form.title.trim() || titleFromText(messages[0]!);
  target.text = messages[0]!;
  if (more.length) target.more = more;
  else delete target.more;
  if (shortcut) target.shortcut = shortcut;
  else delete target.shortcut;
  if (form.pinned) target.pinned = true;
  else delete target.pinned;
  target.folderId = form.folderId;
  target.updatedAt = now;
  // An edited example is the user's own reply now.
  delete target.starter;
  if (!editing) app.lib.replies.unshift(target);
  saveLibrary();
  libraryChanged();
  return target;
}

/** One message field with its counter, its Remove button and, on the first, the variable bar. */
function messageField(form: Form, cursor: MessageCursor, update: () => void, text: string, i: number) {
  const several = form.messages.length > 1;
  const label = several ? "Message " + (i + 1) : "Message";
  const id = "reply-msg-" + i;
  return html`<div class="msg-block" data-index=${i}>
    <div class="msg-head">
      <label class="field-label" for=${id}>${label}</label>
      <span class="msg-count">${countPhrase([...text].length, "character", "characters")}</span>
      ${i > 0
        ? html`<button type="button" class="icon-btn small" aria-label=${"Remove Message " + (i + 1)} title=${"Remove Message " + (i + 1)}
            @click=${() => {
              form.messages.splice(i, 1);
              cursor.removed(i);
              update();
            }}>${icons.close()}</button>`
        : nothing}
    </div>
    ${i === 0
      ? html`<div class="var-bar" role="toolbar" aria-label="Insert a Variable">
          ${VARIABLE_BAR.map(
            (b) => html`<button type="button" class="var-btn"
              @pointerdown=${(e: Event) => e.preventDefault()} @mousedown=${(e: Event) => e.preventDefault()}
              @click=${() => void cursor.barPress(b.insert)}>${b.label}</button>`,
          )}
        </div>`
      : nothing}
    <textarea ${ref(cursor.field(i))} id=${id} class="text-field msg-field" rows=${i === 0 ? 5 : 3}
      placeholder=${i === 0 ? "What should Lirra say?" : "Typed on the next tap"} .value=${text}
      @input=${(e: Event) => {
        form.messages[i] = (e.target as HTMLTextAreaElement).value;
        cursor.remember(i)(e);
        update();
      }}
      @focus=${cursor.remember(i)} @blur=${cursor.remember(i)} @select=${cursor.remember(i)} @keyup=${cursor.remember(i)} @click=${cursor.remember(i)}></textarea>
  </div>`;
}

/** "In the Keyboard": the reply as the keyboard's key will show it, and the questions it asks. */
function keyboardPreview(form: Form) {
  const messages = form.messages;
  const several = messages.length > 1;
  const filled = messages.map((m, i) => ({ m, i })).filter((x) => x.m.trim());
  const questions = replyQuestions(messages);
  const title = form.title.trim() || titleFromText(messages[0] ?? "");
  return html`<section class="kb-preview" aria-labelledby="kb-preview-h">
    <h3 id="kb-preview-h" class="card-title">In the Keyboard</h3>
    ${filled.length
      ? html`<div class="preview-key" style=${`--edge: var(--fc-${folderColor(app.lib, form.folderId)})`}>
          <div class="preview-key-head">
            <span class="preview-key-title">${title}</span>
            ${several ? html`<span class="badge">${messages.length} Messages</span>` : nothing}
          </div>
          ${filled.map(
            (x) => html`<div class="preview-msg">
              ${several ? html`<span class="preview-tap">Tap ${x.i + 1}</span>` : nothing}
              <p class="preview-text">${renderChips(x.m)}</p>
            </div>`,
          )}
        </div>
        ${questions.length ? html`<p class="hint">${questionsHint(questions)}</p>` : nothing}`
      : html`<p class="hint">Type a message and it shows up here the way the keyboard will type${NBSP}it.</p>`}
  </section>`;
}

function shortcutField(form: Form, editing: Reply | null, field: Ref<HTMLInputElement>, update: () => void) {
  const problem = shortcutProblem(app.lib, form.shortcut, editing?.id);
  return html`<div class="editor-field">
    <label class="field-label" for="reply-shortcut">Shortcut</label>
    <input ${ref(field)} id="reply-shortcut" class=${"text-field" + (problem ? " invalid" : "")} type="text"
      autocomplete="off" spellcheck="false" maxlength=${SHORTCUT_MAX} placeholder=";addr" .value=${form.shortcut}
      aria-describedby="reply-shortcut-hint" aria-invalid=${problem ? "true" : "false"}
      @input=${(e: Event) => {
        form.shortcut = (e.target as HTMLInputElement).value;
        update();
      }}>
    <p id="reply-shortcut-hint" class=${"hint" + (problem ? " error" : "")}>${problem ?? `Type it on Lirra’s keyboard and this reply comes${NBSP}up.`}</p>
  </div>`;
}

function editorView(form: Form, editing: Reply | null, cursor: MessageCursor, shortcut: Ref<HTMLInputElement>, update: () => void) {
  const derived = titleFromText(form.messages[0] ?? "");
  return html`
    <div class="tray-head">
      <h2 class="tray-title">${editing ? "Edit Reply" : "New Reply"}</h2>
      <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
    </div>
    <div class="editor-field">
      <label class="field-label" for="reply-title">Title</label>
      <input id="reply-title" class="text-field" type="text" autocomplete="off" maxlength=${TITLE_MAX}
        placeholder=${derived === "Untitled" ? "Optional" : derived} .value=${form.title}
        @input=${(e: Event) => {
          form.title = (e.target as HTMLInputElement).value;
          update();
        }}>
    </div>
    ${form.messages.map((text, i) => messageField(form, cursor, update, text, i))}
    <button type="button" class="btn plain add-msg" @click=${() => {
      form.messages.push("");
      update();
      cursor.focus(form.messages.length - 1);
    }}>Add Next Message</button>

    ${keyboardPreview(form)}

    ${folderField(form, update)}

    ${shortcutField(form, editing, shortcut, update)}

    ${pinSwitch(form.pinned, `Pinned replies come first in All and in the${NBSP}keyboard.`, (on) => {
      form.pinned = on;
      update();
    })}

    <div class="tray-actions editor-actions">
      <button type="button" class="btn primary" data-act="save">Save</button>
      <button type="button" class="btn plain" data-act="close">Cancel</button>
      ${editing
        ? html`<span class="actions-gap"></span>
            <button type="button" class="btn plain" data-act="duplicate">Duplicate</button>
            <button type="button" class="btn danger-outline" data-act="delete">Delete</button>`
        : nothing}
    </div>`;
}

/** Opens the editor for a reply, or for a new one (optionally with its first text). */
export function openReplyEditor(reply: Reply | null, options: { text?: string } = {}): void {
  const editing = reply ? app.lib.replies.find((r) => r.id === reply.id) ?? null : null;
  const form = formOf(editing, options.text ?? "");
  const initial = JSON.stringify(form);
  const dirty = () => JSON.stringify(form) !== initial;
  const update = () => handle.update();
  const cursor = new MessageCursor(form, update);
  const shortcut = createRef<HTMLInputElement>();
  const save = () => saveForm(form, editing, cursor, shortcut);

  const handle = sheet({
    className: "editor-sheet",
    content: () => editorView(form, editing, cursor, shortcut, update),
    beforeDismiss: async () => !dirty() || (await confirmDiscard()),
    onAct: async (act) => {
      if (act === "save") {
        const saved = save();
        if (!saved) return;
        await handle.close();
        await whenSaved();
        toast(editing ? "Saved" : "Added " + saved.title);
        return;
      }
      if (act === "duplicate" && editing) {
        if (dirty() && !save()) return;
        await handle.close();
        duplicateReplies([editing.id]);
        toast("Made a copy of " + editing.title);
        return;
      }
      if (act === "delete" && editing) {
        await handle.close();
        deleteReplies([editing.id]);
      }
    },
  });
  if (!editing) cursor.focus(0);
}
