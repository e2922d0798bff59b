// The questions Quick Pick asks before it pastes a reply with fill-ins or
// choices: one at a time, with Back, answers kept by lower-cased label. And
// the finish: every message of the reply expanded with those answers.
import type { Clip } from "../clips/history";
import type { Reply } from "../library/library_doc";
import { latestClipText } from "./pick_rows";
import { expandReply, replyQuestions, type Answers, type Question } from "../library/variables";

export interface FillState {
  reply: Reply;
  questions: Question[];
  /** Index of the question shown. */
  step: number;
  answers: Answers;
}

/** The reply's messages: the first, then its follow-ups. */
export function replyMessages(reply: Reply): string[] {
  return [reply.text ?? "", ...(reply.more ?? [])];
}

/** The fill-in state for a reply, or null when it asks nothing. */
export function startFill(reply: Reply): FillState | null {
  const questions = replyQuestions(replyMessages(reply));
  return questions.length ? { reply, questions, step: 0, answers: {} } : null;
}

/** A typed answer: trimmed, or the label itself when left blank, so the gap still reads. */
export function answerText(question: Question, typed: string): string {
  const text = typed.trim();
  return text || question.label;
}

/**
 * Records the answer of the question shown. Answers the next state, or
 * "done" with the collected answers after the last question.
 */
export function answer(state: FillState, value: string): { next: FillState } | { done: Answers } {
  const q = state.questions[state.step]!;
  const answers = { ...state.answers, [q.label.toLowerCase()]: value };
  if (state.step + 1 >= state.questions.length) return { done: answers };
  return { next: { ...state, step: state.step + 1, answers } };
}

/** One question back; null when Back leaves the first question (to the list). */
export function back(state: FillState): FillState | null {
  return state.step > 0 ? { ...state, step: state.step - 1 } : null;
}

/** The text of every message of the reply, variables filled in. */
export function finishReply(reply: Reply, answers: Answers, clips: readonly Clip[], now: number, locale?: string): string[] {
  const clip = latestClipText(clips);
  return replyMessages(reply).map((m) => expandReply(m, answers, { clip, now, locale }).text);
}
