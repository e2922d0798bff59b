// How this device appears in the account's device list.
import { cachedDesktopInfo, inHost } from "../bridge/host";

export interface DeviceLabel {
  name: string;
  platform: string;
}

export function browserDeviceLabel(userAgent: string): DeviceLabel {
  const browser = /Edg\//.test(userAgent)
    ? "Edge"
    : /Firefox\//.test(userAgent)
      ? "Firefox"
      : /Chrome\/|Chromium\//.test(userAgent)
        ? "Chrome"
        : /Safari\//.test(userAgent)
          ? "Safari"
          : "Browser";
  const os = /Windows/.test(userAgent)
    ? "Windows"
    : /Android/.test(userAgent)
      ? "Android"
      : /Mac OS X|Macintosh/.test(userAgent)
        ? "Mac"
        : /Linux/.test(userAgent)
          ? "Linux"
          : "";
  return { name: os ? `${browser} on ${os}` : browser, platform: "web" };
}

export function deviceLabel(): DeviceLabel {
  const ua = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (!inHost()) return browserDeviceLabel(ua);
  const os = String(cachedDesktopInfo()?.os ?? (/Mac/.test(ua) ? "mac" : /Linux/.test(ua) ? "linux" : "windows"));
  if (/mac/i.test(os)) return { name: "Lirra on Mac", platform: "mac" };
  // The desktop program on Linux says so, rather than passing for Windows.
  if (/linux/i.test(os)) return { name: "Lirra on Linux", platform: "linux" };
  return { name: "Lirra on Windows", platform: "windows" };
}
