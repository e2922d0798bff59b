// A reply made of several messages is pasted one message per choice: after
// the first, Quick Pick offers the following message for two minutes. The
// messages are expanded once, when the reply is first chosen, so every part
// of one conversation carries the same answers and the same time.

/** How long the rest of a reply stays offered after its last paste. */
export const SEQUENCE_MS = 120_000;

export interface MessageSequence {
  /** The reply's title, shown on the "Next" row. */
  title: string;
  replyId: string;
  /** Every message of the reply, expanded. */
  messages: string[];
  /** Index of the message the "Next" row pastes. */
  next: number;
  /** When the last message of it was pasted (ms). */
  at: number;
}

/**
 * The sequence that follows pasting the first message of a reply: none for a
 * single message (which also ends any earlier sequence).
 */
export function startSequence(replyId: string, title: string, messages: readonly string[], now: number): MessageSequence | null {
  return messages.length > 1 ? { replyId, title, messages: [...messages], next: 1, at: now } : null;
}

/** Whether the sequence should be offered now: it has a message left and its last paste was under two minutes ago. */
export function sequenceActive(seq: MessageSequence | null, now: number): seq is MessageSequence {
  return !!seq && seq.next < seq.messages.length && now - seq.at < SEQUENCE_MS;
}

/**
 * Takes the next message: answers the text to paste and the sequence that
 * stands once it was pasted (null when no message is left).
 */
export function takeNext(seq: MessageSequence, now: number): { text: string; after: MessageSequence | null } {
  const text = seq.messages[seq.next] ?? "";
  const next = seq.next + 1;
  return { text, after: next < seq.messages.length ? { ...seq, next, at: now } : null };
}
