// A stable JSON text of a value for change detection: object members sorted
// by key, absent members left out, no white space. Only its stability on one
// device matters, since digests never leave the device.
export function canonicalJson(value: unknown): string {
  if (value === undefined) return "null";
  if (value === null || typeof value !== "object") return JSON.stringify(value) ?? "null";
  if (Array.isArray(value)) return "[" + value.map(canonicalJson).join(",") + "]";
  // Keys in code-unit order (the default sort), built in one pass: this runs
  // for every record a commit looks at.
  const object = value as Record<string, unknown>;
  let out = "{";
  for (const key of Object.keys(object).sort()) {
    const member = object[key];
    if (member === undefined) continue;
    if (out.length > 1) out += ",";
    out += JSON.stringify(key) + ":" + canonicalJson(member);
  }
  return out + "}";
}
