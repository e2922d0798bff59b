// QR codes of link codes and recovery kits, drawn as SVG so that they stay
// crisp at any size and zoom: one square per module, on the light paper
// colour with a quiet border of two modules that phone cameras need to find
// the code even on a dark screen.
import { svg, html, type TemplateResult } from "lit-html";
import { encode } from "uqr";

export const QR_LIGHT = "#f4ede0";
export const QR_DARK = "#1d1a16";
export const QR_BORDER = 2;

export interface QrMatrix {
  /** Modules per side, the border included. */
  size: number;
  /** One SVG path of every dark module, in module units. */
  path: string;
}

/**
 * Encodes the text. Medium error correction keeps a screenshot of the code
 * readable after scaling, and these texts (under 200 characters) stay small.
 */
export function qrMatrix(text: string): QrMatrix {
  const { size, data } = encode(text, { ecc: "M", border: QR_BORDER });
  let path = "";
  for (let y = 0; y < size; y++) {
    // Runs of dark modules in a row become one rectangle each.
    for (let x = 0; x < size; x++) {
      if (!data[y][x]) continue;
      let end = x;
      while (end + 1 < size && data[y][end + 1]) end++;
      path += `M${x} ${y}h${end - x + 1}v1h-${end - x + 1}z`;
      x = end;
    }
  }
  return { size, path };
}

/** The code as an image for the screen; `label` is what a screen reader says. */
export function qrCode(text: string, label: string): TemplateResult {
  const { size, path } = qrMatrix(text);
  return html`<svg class="qr-code" role="img" aria-label=${label} data-code=${text} viewBox=${`0 0 ${size} ${size}`}
    shape-rendering="crispEdges" xmlns="http://www.w3.org/2000/svg">${svg`<rect width=${size} height=${size} fill=${QR_LIGHT}></rect><path d=${path} fill=${QR_DARK}></path>`}</svg>`;
}
