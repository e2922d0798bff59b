// The maker's endpoints and this build's version text, from the product's
// identity in contract/product.json: the host's build takes its version and
// its open_url prefixes (site and support address) from the same file.
import { PRODUCT } from "../../generated/contract";

export const APP_VERSION: string = PRODUCT.version;
export const SITE_URL = `https://${PRODUCT.siteDomain}`;
export const SUPPORT_MAIL: string = PRODUCT.supportMail;

/** How the platform is named in texts: the system, the computer and where Lirra waits. */
export function platformWords(os: string | undefined): { system: string; computer: string; tray: string } {
  if (os === "macos" || os === "mac" || os === "darwin") return { system: "Mac", computer: "Mac", tray: "menu bar" };
  if (os === "windows") return { system: "Windows", computer: "Computer", tray: "tray" };
  return { system: "Linux", computer: "Computer", tray: "tray" };
}

/** The mail to support, with the version and system in the subject and below the space for the message. */
export function supportMailUrl(system: string): string {
  const subject = `Lirra Support (${APP_VERSION}, ${system})`;
  const body = `\n\n\nLirra ${APP_VERSION} on ${system}`;
  return `mailto:${SUPPORT_MAIL}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
