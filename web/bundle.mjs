// Puts web/dist/ together from the module emscripten built (its JavaScript
// and its WebAssembly):
//   qeltool.mjs   the module's JavaScript, its WebAssembly in base64, and
//                 api.js: an ES module for Node.js and for pages, whose
//                 default export is the factory;
//   qeltool.html  page/index.html with page/style.css and page/main.js
//                 (with qeltool.mjs and fflate, bundled by esbuild) inside
//                 it, under a Content-Security-Policy that names the exact
//                 script and style by their SHA-256: nothing else runs,
//                 and nothing may be fetched from anywhere.
//
//   node web/bundle.mjs path/to/qeltool-wasm.js web/dist SOURCES
//
// (qeltool-wasm.wasm beside qeltool-wasm.js)
//
// SOURCES: where build.sh unpacked libpng, zlib and libjpeg-turbo, whose licences go in
// both files with fflate's.
import { build } from "esbuild";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = dirname(fileURLToPath(import.meta.url));
const [glue, dist, sources] = process.argv.slice(2);
if (!glue || !dist || !sources) {
  console.error("usage: node web/bundle.mjs path/to/qeltool-wasm.js web/dist SOURCES");
  process.exit(2);
}
const read = (path) => readFileSync(path, "utf8");

// emscripten's code asks Node.js for `require` and `__dirname`, which an
// ES module has not: it is given them, and a browser never runs this.
const forNode = `let require, __dirname;
if (typeof process === "object" && typeof process.versions?.node === "string") {
  const { createRequire } = await import("node:module");
  require = createRequire(import.meta.url);
  __dirname = new URL(".", import.meta.url).pathname;
}
`;
const licence = (what, path) => `/*\n${what}\n\n${read(path).trim().replace(/\*\//g, "* /")}\n*/\n`;
const libraries =
  licence("libpng, compiled into the WebAssembly:", join(sources, "libpng", "LICENSE")) +
  licence("zlib, compiled into the WebAssembly:", join(sources, "zlib", "LICENSE")) +
  licence("libjpeg-turbo, compiled into the WebAssembly:", join(sources, "libjpeg-turbo", "LICENSE.md")) +
  licence("The Independent JPEG Group's software, in libjpeg-turbo:", join(sources, "libjpeg-turbo", "README.ijg"));
// The WebAssembly, in base64, for api.js to give the factory.
const binary = readFileSync(glue.replace(/\.js$/, ".wasm")).toString("base64");
const module = [
  "// qeltool's library in WebAssembly, and its JavaScript interface (see the README).\n",
  libraries,
  forNode,
  read(glue),
  `\nconst qeltoolWasmBinary = "${binary}";\n`,
  read(join(web, "api.js")),
].join("");
writeFileSync(join(dist, "qeltool.mjs"), module);

// The page's script: main.js with everything it imports, one ES module.
const bundled = await build({
  entryPoints: [join(web, "page", "main.js")],
  bundle: true,
  format: "esm",
  target: "es2022",
  minify: true,
  write: false,
  external: ["node:module"],
  alias: { qeltool: join(dist, "qeltool.mjs") },
  logLevel: "warning",
  // emscripten's code looks for CommonJS names with typeof, which is safe here.
  logOverride: { "commonjs-variable-in-esm": "silent" },
});
const script =
  libraries + licence("fflate, bundled into this page:", join(web, "node_modules", "fflate", "LICENSE")) +
  bundled.outputFiles[0].text;
const style = read(join(web, "page", "style.css"));
// Inside an element of raw text only its end tag (and "<!--" in a script)
// means anything to the HTML parser.
if (/<\/script|<!--/i.test(script)) throw new Error("the script holds </script or <!--");
if (/<\/style/i.test(style)) throw new Error("the style holds </style");

const sha = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
const policy = [
  "default-src 'none'",
  // WebAssembly compiled from the bytes the script holds; no eval.
  `script-src ${sha(script)} 'wasm-unsafe-eval'`,
  `style-src ${sha(style)}`,
  // Pictures the page makes, and the downloads it offers.
  "img-src data: blob:",
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");
const page = read(join(web, "page", "index.html"))
  .replace("{{policy}}", () => policy)
  .replace("{{style}}", () => style)
  .replace("{{script}}", () => script);
writeFileSync(join(dist, "qeltool.html"), page);
