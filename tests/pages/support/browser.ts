// Launches Debian's Chromium through playwright-core (never a downloaded browser).
import { chromium, type Browser } from "playwright-core";

export const CHROMIUM = process.env.LIRRA_CHROMIUM ?? "/usr/bin/chromium";

export function launchChromium(): Promise<Browser> {
  const args = [
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
  ];
  // Chromium refuses to run as root with its sandbox on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: CHROMIUM, args, headless: true });
}
