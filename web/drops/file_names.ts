// File names and sizes as the user and the host see them. Names that come
// from another device are cleaned exactly as the host cleans them before
// writing, so a receiver can check a `begin` against the offer's list and a
// name can never reach outside the received-files folder.

import { RULES } from "../generated/contract";

const RESERVED = /^(con|prn|aux|nul|conin\$|conout\$|com[0-9¹²³]|lpt[0-9¹²³])$/;

function trimDotsAndSpaces(s: string): string {
  return s.replace(/^[. ]+|[. ]+$/g, "");
}

export function cleanFileName(raw: string): string {
  let name = raw.slice(Math.max(raw.lastIndexOf("/"), raw.lastIndexOf("\\")) + 1);
  name = name.replace(/[\u0000-\u001f\u007f<>:"|?*]/g, "_");
  name = trimDotsAndSpaces(name);
  name = trimDotsAndSpaces(Array.from(name).slice(0, RULES.fileNameMaxCodePoints).join(""));
  const head = name.split(".")[0].replace(/ +$/, "").replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (RESERVED.test(head)) name = "_" + name;
  return name || "file";
}

const TYPES: Readonly<Record<string, string>> = {
  pdf: "application/pdf",
  zip: "application/zip",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  heic: "image/heic",
  mp4: "video/mp4",
  mov: "video/quicktime",
  mp3: "audio/mpeg",
  m4a: "audio/mp4",
  txt: "text/plain",
  csv: "text/csv",
  doc: "application/msword",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
};

export const OCTET_STREAM = "application/octet-stream";

/** The type of a file dropped on the window, from its extension. */
export function typeForName(name: string): string {
  const ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  return Object.prototype.hasOwnProperty.call(TYPES, ext) ? TYPES[ext] : OCTET_STREAM;
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

export function sizeText(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${Math.round(bytes / KB)} KB`;
  if (bytes < GB) {
    const mb = bytes / MB;
    return `${mb < 10 ? mb.toFixed(1) : Math.round(mb)} MB`;
  }
  return `${(bytes / GB).toFixed(1)} GB`;
}
