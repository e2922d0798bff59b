// The errors of moving files. Each has a short `code` that callers branch on;
// the user sees a fixed sentence chosen from it, never the error itself.

export type TransferCode = "closed" | "cancelled" | "hash" | "protocol" | "sink";
export type DirectCode = "unsupported" | "key-changed" | "offline" | "rate" | "unknown" | "declined" | "cancelled" | "transfer" | "timeout" | "ice";
export type DropCode = "cancelled" | "key" | "manifest" | "hash";

/** A failure of the data-channel protocol, with the files the receiver confirmed so far. */
export class TransferError extends Error {
  override name = "TransferError";
  constructor(readonly code: TransferCode, readonly confirmed: number[] = [], message: string = code) {
    super(message);
  }
}

/** The one failure of a direct transfer attempt; `confirmed` lists the files that arrived intact. */
export class DirectError extends Error {
  override name = "DirectError";
  constructor(readonly code: DirectCode, readonly confirmed: number[] = [], message: string = code) {
    super(message);
  }
}

export class DropError extends Error {
  override name = "DropError";
  constructor(readonly code: DropCode) {
    super(code);
  }
}

export function isTransferError(err: unknown): err is TransferError {
  return err instanceof TransferError;
}

export function isDirectError(err: unknown): err is DirectError {
  return err instanceof DirectError;
}

export function isDropError(err: unknown): err is DropError {
  return err instanceof DropError;
}
