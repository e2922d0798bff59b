// The waits and sizes of a direct transfer. Both devices run the same web app,
// and the sizes are chosen for the data channels of every engine it runs in:
// a message above 256 KiB closes some channels, 64 KiB frames are safe.

export const ANSWER_WAIT_MS = 90000; // the sender waits this long for the answer
export const CHANNEL_WAIT_MS = 15000; // either side waits this long for the channel to open after the answer
export const ONLINE_QUERY_WAIT_MS = 4000; // default wait for the reply to "who"
export const POLL_STEP_MS = 500; // longest sleep between checks while waiting for a signalling message
export const DRAIN_CHECKS = 100; // the sender's wait for its send buffer to empty after the last message…
export const DRAIN_STEP_MS = 50; // …checked this often
export const CLOSE_DELAY_MS = 1000; // a peer connection is closed this long after its transfer ends

export const FRAME_BYTES = 65536; // largest binary message sent
export const READ_PIECE_BYTES = 1048576; // read from a file at a time; also the buffered-amount-low threshold
export const BUFFER_CEILING_BYTES = 4194304; // the sender pauses while more than this is queued

export const SINK_BATCH_BYTES = 1048576; // received bytes handed to the host per files_append, at least

export const DATA_CHANNEL_LABEL = "lirra-files";
