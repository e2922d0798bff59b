// Lint of the TypeScript: typescript-eslint's recommended rules, and the
// layering each folder's README states, checked on every import:
//   - no import cycles anywhere;
//   - web/sync and web/drops are pure: they never import the web app, the
//     share page or the DOM (they run in Node tests unchanged), and sync
//     never imports drops;
//   - in web/app, the frame (shell/) and the layers under every feature
//     (bridge/, storage/, text/, ui/) never import a feature folder: features
//     register their documents, screens and sheets with the frame instead;
//     the layers under the frame never import it either.
import js from "@eslint/js";
import importX, { createNodeResolver } from "eslint-plugin-import-x";
import tseslint from "typescript-eslint";

const FEATURES = ["library", "clips", "pick", "settings", "transfer", "files", "sync", "share"].map(
  (f) => `./web/app/${f}`,
);
const BASE = ["bridge", "storage", "text", "ui"].map((f) => `./web/app/${f}`);

// The DOM's globals, which the pure folders never touch.
const DOM_GLOBALS = [
  "window",
  "document",
  "navigator",
  "location",
  "localStorage",
  "sessionStorage",
  "indexedDB",
  "HTMLElement",
  "Element",
  "customElements",
  "requestAnimationFrame",
].map((name) => ({ name, message: "web/sync and web/drops run without a page: take what you need as a parameter." }));

// The layering as import-x zones. A test of web/sync may also import drops,
// to check that what sync hands over is what drops take (the STUN address).
function layerZones({ syncTest = false } = {}) {
  return [
    {
      target: "./web/sync",
      from: syncTest ? ["./web/app", "./web/share"] : ["./web/app", "./web/share", "./web/drops"],
      message: "web/sync is pure: it never imports the app, the share page or drops.",
    },
    {
      target: "./web/drops",
      from: ["./web/app", "./web/share"],
      message: "web/drops is pure: it never imports the app or the share page.",
    },
    {
      target: "./web/app/shell",
      from: FEATURES,
      message: "The frame never imports a feature: the feature registers itself with the frame.",
    },
    ...BASE.map((target) => ({
      target,
      from: [...FEATURES, "./web/app/shell"],
      message: "bridge/, storage/, text/ and ui/ are under every feature and the frame: they import neither.",
    })),
  ];
}

export default tseslint.config(
  {
    ignores: [
      "build/**",
      "build-*/**",
      "node_modules/**",
      "web/generated/**",
      "test-results/**",
      "**/*.mjs",
      "**/*.js",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.ts"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".js", ".mjs", ".json"] })],
      // The cycle check reads the imported modules too: it must parse TypeScript.
      "import-x/extensions": [".ts", ".js", ".mjs"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts"] },
    },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: layerZones(),
        },
      ],
      // Unused names are errors, except the ones spelt as deliberately unused.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
      // The file-name, search and text rules match control characters on purpose.
      "no-control-regex": "off",
      // A declared starting value names the fallback even when every path replaces it.
      "no-useless-assignment": "off",
    },
  },
  {
    // Tests and their doubles read JSON answers and poke at private shapes;
    // so do the two transports whose answers each caller checks.
    files: [
      "**/*.test.ts",
      "tests/**/*.ts",
      "service/tests/**/*.ts",
      "bench/**/*.ts",
      "web/**/test_*.ts",
      "web/sync/sync_client.ts",
      "web/drops/relay.ts",
      "web/drops/channel_protocol.ts",
    ],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["web/sync/**/*.ts", "web/drops/**/*.ts"],
    ignores: ["**/*.test.ts"],
    rules: { "no-restricted-globals": ["error", ...DOM_GLOBALS] },
  },
  {
    files: ["web/sync/**/*.test.ts"],
    rules: { "import-x/no-restricted-paths": ["error", { zones: layerZones({ syncTest: true }) }] },
  },
);
