// Numbers shared with the sync service, from contract/limits.json: the client
// acts only on the page sizes and the token lifetime; the rest are the
// service's lifetimes and limits, which the service takes as its defaults.
export { PROTOCOL } from "../generated/contract";

/** A session token is renewed when less than this is left of it. */
export const TOKEN_RENEW_MS = 300000;
