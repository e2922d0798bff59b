// A full storage must not keep the app from opening: the documents stay in
// memory and the next save tries again.
export function saveAtStart(what: string, save: () => unknown): void {
  try {
    Promise.resolve(save()).catch((err) => console.warn("[lirra] " + what + " failed at start", err));
  } catch (err) {
    console.warn("[lirra] " + what + " failed at start", err);
  }
}
