// Compile-time checks of the typed bridge, verified by `tsc` (make test's
// types stage): each marked line must be an error, or tsc fails on the
// unused @ts-expect-error. Nothing here runs.
import { invoke, listen } from "./host";

export function typedBridgeChecks(): void {
  // The right names and arguments compile.
  void invoke("set_hotkey", { hotkey: "Ctrl+Shift+V" });
  void invoke("desktop_info").then((info) => info.hotkey.toUpperCase());
  void invoke("files_begin", { batch: 1, name: "a.txt", size: 3 }).then((answer) => answer.handle + 1);
  void listen("lirra://clip-too-long", (payload) => payload.chars.toFixed());
  void listen("lirra://pick-open", (payload) => payload === null);

  // @ts-expect-error a misspelt command
  void invoke("set_hotkeys", { hotkey: "Ctrl+Shift+V" });
  // @ts-expect-error a command that left the contract
  void invoke("files_show_main");
  // @ts-expect-error a wrong argument type
  void invoke("set_capture_paused", { paused: "true" });
  // @ts-expect-error a missing argument
  void invoke("set_hotkey", {});
  // @ts-expect-error an argument the command does not take
  void invoke("open_url", { url: "https://lirra.app", target: "_blank" });
  // @ts-expect-error arguments for a command that takes none
  void invoke("hide_pick", { now: true });
  // @ts-expect-error a misspelt event
  void listen("lirra://update_ready", () => {});
  // @ts-expect-error an event name without its scheme
  void listen("clip", () => {});
  // @ts-expect-error the payload of clip-too-long is an object, not a number
  void listen("lirra://clip-too-long", (payload: number) => payload);
}
