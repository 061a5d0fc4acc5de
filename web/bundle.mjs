// Puts web/dist/ together from the module emscripten built (its JavaScript
// and its WebAssembly):
//   qeltool.mjs   the module's JavaScript, its WebAssembly in base64, and
//                 api.js: an ES module for Node.js and for pages, whose
//                 default export is the factory;
//   qeltool.html  page/index.html with page/style.css and page/main.js
//                 (with qeltool.mjs and fflate, bundled by esbuild) inside
//                 it, under a Content-Security-Policy that names the exact
//                 script and style by their SHA-256: nothing else runs,
//                 and nothing may be fetched from anywhere;
//   npm/          the npm package's files, which build.sh packs into
//                 qeltool-VERSION.tgz: the module with its WebAssembly in
//                 qeltool.wasm beside it, and web/npm/'s files.
//
//   node web/bundle.mjs path/to/qeltool-wasm.js web/dist SOURCES
//
// (qeltool-wasm.wasm beside qeltool-wasm.js)
//
// SOURCES: where build.sh unpacked the libraries; the licences of those
// compiled into the WebAssembly (licences.txt beside qeltool-wasm.js, one
// name a line, as web/CMakeLists.txt writes it) go in both files, with
// fflate's in the page.
import { build } from "esbuild";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
// Each library's texts, by its name in licences.txt: what, and the file
// under SOURCES (for a header copied from this machine's package, that
// package's copyright file).
const licences = {
  libpng: [["libpng, compiled into the WebAssembly:", "libpng/LICENSE"]],
  zlib: [["zlib, compiled into the WebAssembly:", "zlib/LICENSE"]],
  giflib: [["giflib, compiled into the WebAssembly:", "giflib/COPYING"]],
  "libjpeg-turbo": [
    ["libjpeg-turbo, compiled into the WebAssembly:", "libjpeg-turbo/LICENSE.md"],
    ["libjpeg-turbo's README.ijg, which holds the IJG License:", "libjpeg-turbo/README.ijg"],
  ],
  libwebp: [
    ["libwebp, compiled into the WebAssembly:", "libwebp/COPYING"],
    ["libwebp's grant of patent rights:", "libwebp/PATENTS"],
  ],
  qoi: [["qoi.h, compiled into the WebAssembly (Debian's copyright file of libqoi-dev):", "libqoi-dev/copyright"]],
  stb: [["stb_image_resize.h, compiled into the WebAssembly (Debian's copyright file of libstb-dev):", "libstb-dev/copyright"]],
};
const linked = read(join(dirname(glue), "licences.txt")).split("\n").filter((name) => name !== "");
const libraries = linked
  .map((name) => {
    if (!licences[name]) throw new Error(`no licence known for ${name}, which licences.txt names`);
    return licences[name].map(([what, path]) => licence(what, join(sources, path))).join("");
  })
  .join("");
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

// The npm package's folder, dist/npm/ (build.sh packs it): the module
// with its WebAssembly beside it in qeltool.wasm, read when the factory
// runs, and the files of npm/ (the types, the README, the command on
// files), package.json with the project's version, and the licence.
const npm = join(dist, "npm");
rmSync(npm, { recursive: true, force: true });
mkdirSync(join(npm, "bin"), { recursive: true });
const fromFile = `
// The WebAssembly's bytes, from qeltool.wasm beside this file: read from
// disk under Node.js, fetched elsewhere.
async function qeltoolWasmFile() {
  const url = new URL("qeltool.wasm", import.meta.url);
  if (typeof process === "object" && typeof process.versions?.node === "string") {
    const { readFile } = await import("node:fs/promises");
    return new Uint8Array(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(\`qeltool: cannot fetch \${url} (\${response.status})\`);
  return new Uint8Array(await response.arrayBuffer());
}
`;
writeFileSync(join(npm, "qeltool.mjs"), [module.slice(0, module.indexOf("\nconst qeltoolWasmBinary = ")), fromFile,
  read(join(web, "api.js"))].join(""));
copyFileSync(glue.replace(/\.js$/, ".wasm"), join(npm, "qeltool.wasm"));
chmodSync(join(npm, "qeltool.wasm"), 0o644);
for (const file of ["qeltool.d.ts", "README.md", "bin/qeltool-js.mjs"]) copyFileSync(join(web, "npm", file), join(npm, file));
chmodSync(join(npm, "bin", "qeltool-js.mjs"), 0o755);
const version = /^project\(mkqel VERSION ([0-9.]+)/m.exec(read(join(web, "..", "CMakeLists.txt")))?.[1];
if (!version) throw new Error("no project(mkqel VERSION ...) in CMakeLists.txt");
const manifest = JSON.parse(read(join(web, "npm", "package.json")));
manifest.version = version;
manifest.files.push("qeltool.wasm");
writeFileSync(join(npm, "package.json"), `${JSON.stringify(manifest, null, 2)}\n`);
// The project's licence from doc/copyright, its paragraph "License: MIT",
// and those of the libraries in the WebAssembly, which qeltool.mjs holds.
const copyright = read(join(web, "..", "doc", "copyright"));
const holder = /^Copyright: (.*)$/m.exec(copyright)[1];
const mit = copyright.slice(copyright.indexOf("\nLicense: MIT\n ") + 14).split("\n")
  .map((line) => (line === " ." ? "" : line.slice(1))).join("\n").trim();
writeFileSync(join(npm, "LICENSE"), `MIT License\n\nCopyright (c) ${holder}\n\n${mit}\n\n` +
  "The libraries compiled into qeltool.wasm are under their own licences, whose texts are at the start of qeltool.mjs.\n");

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
