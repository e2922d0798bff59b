// Limits of the drop protocol. Only chunkBytes and chunkOverhead are applied
// by this app; the others are the service's to enforce and are defined here
// so both sides read them from one place.
export const chunkBytes = 4194304; // 4 MiB of plaintext per chunk
export const chunkOverhead = 28; // 12 bytes of nonce + 16 of tag
export const filesPerDrop = 100;
export const recipients = 20;
export const manifestChars = 262144;
export const uploadMs = 86400000; // 24 hours

export const dropProtocol = Object.freeze({
  chunkBytes,
  chunkOverhead,
  filesPerDrop,
  recipients,
  manifestChars,
  uploadMs,
});
