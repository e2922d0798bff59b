import { describe, expect, test } from "vitest";
import { QR_BORDER, qrMatrix } from "./qr";

// The dark modules back as a grid, read from the path the code draws.
function modules(size: number, path: string): boolean[][] {
  const grid = Array.from({ length: size }, () => Array<boolean>(size).fill(false));
  for (const m of path.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
    const [x, y, w] = [Number(m[1]), Number(m[2]), Number(m[3])];
    for (let i = x; i < x + w; i++) grid[y][i] = true;
  }
  return grid;
}

describe("qrMatrix", () => {
  const link = `lirra:link:${"s".repeat(22)}:${"k".repeat(43)}:${"g".repeat(43)}`;

  test("keeps a light border of two modules on every side", () => {
    const { size, path } = qrMatrix(link);
    const grid = modules(size, path);
    for (let i = 0; i < size; i++) {
      for (const edge of [0, 1, size - 2, size - 1]) {
        expect(grid[edge][i]).toBe(false);
        expect(grid[i][edge]).toBe(false);
      }
    }
    // The finder pattern's dark corner starts right inside the border.
    expect(grid[QR_BORDER][QR_BORDER]).toBe(true);
    expect(grid[QR_BORDER + 6][QR_BORDER + 6]).toBe(true);
    expect(grid[QR_BORDER + 1][QR_BORDER + 1]).toBe(false);
  });

  test("a longer text makes a larger code", () => {
    expect(qrMatrix(link + link).size).toBeGreaterThan(qrMatrix(link).size);
  });
});
