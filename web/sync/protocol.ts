// Numbers shared with the sync service. The client acts only on the page
// sizes; the rest are the service's lifetimes and limits, kept here so that
// the web app and the service are built against the same values.
export const PROTOCOL = {
  tokenMs: 86400000,
  linkMs: 300000,
  clockSkewMs: 300000,
  pull: 500,
  push: 100,
  bodyChars: 98304,
  fileBytes: 26214400,
  tombstoneMs: 2592000000,
  accountDaily: 5000,
} as const;

/** A session token is renewed when less than this is left of it. */
export const TOKEN_RENEW_MS = 300000;
