// The npm package (web/dist/qeltool-VERSION.tgz) as a user meets it:
// installed with no network into a scratch project, with npm's cache a
// new one there too, it holds its files, says what package.json says
// (its version the project's), imports by its name under Node.js, and
// gives for every job the native qeltool's bytes, texts, messages and
// statuses (QELTOOL, as the other tests); its command, qeltool-js, writes
// the files, prints the texts and ends with the statuses of the native
// command, its messages the command's under its own name.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { cpSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, test } from "node:test";

import { buildTable, interfaceOptions, mismatches, nativeQeltool, root, web } from "./table.mjs";

const version = /^project\(mkqel VERSION ([0-9.]+)/m.exec(readFileSync(join(root, "CMakeLists.txt"), "utf8"))[1];
const tarball = join(web, "dist", `qeltool-${version}.tgz`);
const scratch = mkdtempSync(join(tmpdir(), "qeltool-npm-"));
after(() => rmSync(scratch, { recursive: true, force: true }));

// The scratch project, and the package installed into it offline.
const project = join(scratch, "project");
mkdirSync(project);
writeFileSync(join(project, "package.json"), JSON.stringify({ name: "scratch", private: true, type: "module" }));
cpSync(tarball, join(project, `qeltool-${version}.tgz`));
const installed = spawnSync("npm", ["install", `./qeltool-${version}.tgz`, "--offline", "--no-audit", "--no-fund",
  "--cache", join(scratch, "npm-cache")], { cwd: project, encoding: "utf8" });
const here = join(project, "node_modules", "qeltool");
// Imported by its name, from the scratch project.
writeFileSync(join(project, "load.mjs"), 'export { default } from "qeltool";\n');
const createQeltool = installed.status === 0 ? (await import(pathToFileURL(join(project, "load.mjs")).href)).default : null;
const qeltool = createQeltool ? await createQeltool() : null;

test("the tarball installs offline and holds the module, its WebAssembly, its types, its README and its command", () => {
  assert.equal(installed.status, 0, installed.stderr);
  assert.deepEqual(readdirSync(here).sort(), ["LICENSE", "README.md", "bin", "package.json", "qeltool.d.ts", "qeltool.mjs", "qeltool.wasm"]);
  assert.deepEqual(readdirSync(join(here, "bin")), ["qeltool-js.mjs"]);
  const wasm = readFileSync(join(here, "qeltool.wasm"));
  assert.deepEqual([...wasm.subarray(0, 4)], [0, 0x61, 0x73, 0x6d]);
  // The module reads its WebAssembly from beside it, none in base64 within.
  assert.ok(readFileSync(join(here, "qeltool.mjs"), "utf8").length < wasm.length / 4);
  assert.equal(readFileSync(join(here, "qeltool.d.ts"), "utf8"), readFileSync(join(web, "npm", "qeltool.d.ts"), "utf8"));
  assert.match(readFileSync(join(here, "LICENSE"), "utf8"), /^MIT License\n\nCopyright \(c\) 2026 The mkqel developers\n\nPermission is hereby granted/);
  const made = spawnSync(join(project, "node_modules", ".bin", "qeltool-js"), ["--version"], { encoding: "utf8" });
  assert.equal(made.status, 0, made.stderr);
});

test("package.json names it, its version the project's, and its exports, files, command, engines and licence", () => {
  const manifest = JSON.parse(readFileSync(join(here, "package.json"), "utf8"));
  const native = spawnSync(nativeQeltool(), ["--version"], { encoding: "utf8" }).stdout.split("\n")[0];
  assert.equal(native, `qeltool ${manifest.version}`);
  assert.equal(manifest.version, version);
  assert.equal(manifest.name, "qeltool");
  assert.equal(manifest.type, "module");
  assert.deepEqual(manifest.exports["."], { types: "./qeltool.d.ts", default: "./qeltool.mjs" });
  assert.deepEqual([...manifest.files].sort(), ["LICENSE", "README.md", "bin/qeltool-js.mjs", "qeltool.d.ts", "qeltool.mjs", "qeltool.wasm"]);
  assert.deepEqual(manifest.bin, { "qeltool-js": "bin/qeltool-js.mjs" });
  assert.deepEqual(manifest.engines, { node: ">=20" });
  assert.equal(manifest.license, "MIT");
});

test("imported by its name, it gives the native qeltool's texts, bytes, messages and statuses for every job", (t) => {
  assert.ok(qeltool, "the package did not install");
  const table = buildTable();
  t.after(() => table.remove());
  const outcome = (r) => ({ status: r.status, message: r.message, line: r.line });
  const images = table.cases.filter((c) => c.kind === "image");
  const found = mismatches(images, (c) => {
    const r = qeltool.convert(c.bytes, interfaceOptions(c));
    const e = qeltool.explain(c.bytes, interfaceOptions(c));
    const checks = [
      ["text", r.text, c.convert.text],
      ["outcome", outcome(r), { status: c.convert.status, message: c.convert.message, line: c.convert.line }],
      ["explain", e.text, c.explain.text],
      ["explain status", e.ok ? (e.converts ? 0 : 1) : e.status, c.explain.status],
    ];
    if (r.ok) checks.push(["pixels", new Uint8Array(qeltool.pixels(c.bytes, interfaceOptions(c)).rgba), new Uint8Array(qeltool.pixels(r.text).rgba)]);
    return checks;
  });
  found.push(...mismatches(table.cases.filter((c) => c.kind === "icon source"), (c) => ["png", "bmp"].flatMap((format) => {
    const r = qeltool.unpack(c.bytes, format);
    return [[`${format} bytes`, r.bytes, new Uint8Array(c.unpack[format].bytes)],
      [`${format} outcome`, outcome(r), { status: c.unpack[format].status, message: c.unpack[format].message, line: c.unpack[format].line }]];
  })));
  assert.deepEqual(found, []);
  assert.ok(images.length > 300);
  // A set with its manifest, as convert -o DIR --manifest writes it.
  const folder = join(scratch, "set");
  const files = ["arrow.bmp", "colours.bmp", "badge.png"];
  const native = spawnSync(nativeQeltool(), ["convert", "--background", "FFFFFF", "-o", folder, "--manifest", "icons",
    ...files.map((f) => join(root, "examples", f))], { encoding: "latin1" });
  assert.equal(native.status, 0, native.stderr);
  const done = qeltool.convertSet(files.map((file) => ({ file, bytes: readFileSync(join(root, "examples", file)) })),
    { background: "FFFFFF", manifest: "icons" });
  assert.equal(done.status, 0);
  assert.deepEqual(Object.fromEntries(done.written.map((w) => [w.file, w.text])),
    Object.fromEntries(readdirSync(folder).map((f) => [f, readFileSync(join(folder, f), "latin1")])));
  assert.equal(qeltool.planSet(files).files.map((f) => f.out).join(" "), "arrow.qel colours.qel badge.qel");
  const replies = files.map((file) => qeltool.convert(readFileSync(join(root, "examples", file)), { file, background: "FFFFFF" }));
  const manifest = qeltool.manifest(replies.map((r) => r.name));
  assert.deepEqual([manifest.h, manifest.c], [readFileSync(join(folder, "icons.h"), "latin1"), readFileSync(join(folder, "icons.c"), "latin1")]);
  assert.equal(qeltool.kind(readFileSync(join(root, "examples", "badge.png"))), "PNG");
});

// A run of a command in a new folder of its own that holds the files given:
// its status, what it printed, and every file the folder then holds.
function runIn(name, command, args, files, input) {
  const folder = join(scratch, "runs", name);
  mkdirSync(folder, { recursive: true });
  for (const [file, bytes] of Object.entries(files)) writeFileSync(join(folder, file), bytes);
  const r = spawnSync(command, args, { cwd: folder, input, encoding: "buffer" });
  if (r.error) throw r.error;
  const held = {};
  const walk = (dir, at) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = at ? `${at}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(join(dir, entry.name), path);
      else if (!(path in files)) held[path] = readFileSync(join(dir, entry.name)).toString("latin1");
    }
  };
  walk(folder, "");
  return { status: r.status, stdout: r.stdout.toString("latin1"), stderr: r.stderr.toString("utf8"), files: held };
}

test("qeltool-js writes, prints and tells what the native qeltool does, job by job", async () => {
  assert.ok(qeltool, "the package did not install");
  const bin = join(project, "node_modules", ".bin", "qeltool-js");
  const example = (file) => readFileSync(join(root, "examples", file));
  const arrowQel = spawnSync(nativeQeltool(), ["convert", join(root, "examples", "arrow.bmp"), "-", "arrow"]).stdout;
  const given = {
    "arrow.bmp": example("arrow.bmp"), "colours.bmp": example("colours.bmp"), "badge.png": example("badge.png"),
    "see.png": readFileSync(join(root, "tests", "data", "arrow-see-through.png")), "arrow.qel": arrowQel,
    "cut.bmp": readFileSync(join(root, "tests", "data", "cut-arrow.bmp")), "words.txt": "not an image\n",
    "broken.qel": "#define x_height 1\n", "pal4.qel": readFileSync(join(root, "tests", "data", "expected", "pal4.qel")),
    "48x48-logo.png": example("badge.png"),
  };
  const runs = [
    ["convert", "arrow.bmp"], ["convert", "arrow.bmp", "out.qel"], ["convert", "arrow.bmp", "out.qel", "given"],
    ["convert", "arrow.bmp", "-"], ["convert", "48x48-logo.png"], ["convert", "--prefix", "ui_", "arrow.bmp"],
    ["convert", "--const", "colours.bmp", "c.qel"], ["convert", "--background", "336699", "see.png"],
    ["convert", "--background=#FFFFFF", "--colours", "4", "--dither", "badge.png"], ["convert", "--palette", "pal4.qel", "badge.png", "--background", "FFFFFF"],
    ["convert", "--size", "5x5", "--filter", "box", "badge.png", "--background", "FFFFFF"], ["convert", "--frame", "1", "arrow.bmp"],
    ["convert", "-"], ["convert", "-", "-"], ["convert"], ["explain"], ["unpack", "arrow.qel"],
    ["convert", "see.png"], ["convert", "cut.bmp"], ["convert", "words.txt"], ["convert", "missing.bmp"],
    ["convert", "arrow.bmp", "out.qel", "int"], ["convert", "--colours", "1", "arrow.bmp"], ["convert", "--background", "red", "arrow.bmp"],
    ["convert", "--palette", "words.txt", "badge.png"], ["convert", "--prefix", "ui_", "arrow.bmp", "out.qel", "named"],
    ["convert", "-o", "icons", "--manifest", "icons", "arrow.bmp", "colours.bmp"],
    ["convert", "-o", "icons", "arrow.bmp", "see.png", "colours.bmp"], ["convert", "-o", "icons", "--manifest", "icons", "arrow.bmp", "see.png"],
    ["convert", "-o", "icons", "arrow.bmp", "arrow.qel"], ["convert", "-oicons", "--output-dir=more", "colours.bmp"],
    ["explain", "arrow.bmp"], ["explain", "see.png"], ["explain", "--background", "FFFFFF", "see.png"], ["explain", "words.txt"],
    ["explain", "arrow.qel"], ["explain", "--colours", "2", "badge.png"],
    ["unpack", "arrow.qel", "back.png"], ["unpack", "arrow.qel", "back.bmp"], ["unpack", "arrow.qel", "BACK.PNG"],
    ["unpack", "arrow.qel", "-"], ["unpack", "broken.qel", "back.png"], ["unpack", "arrow.qel", "back.gif"], ["unpack", "words.txt", "back.bmp"],
  ];
  const found = [];
  for (const args of runs) {
    const label = args.join(" ");
    const native = runIn(`native ${label}`, nativeQeltool(), args, given);
    const js = runIn(`js ${label}`, bin, args, given);
    const nativeSaid = native.stderr.replace(/^qeltool: /gm, "qeltool-js: ").replaceAll("Try 'qeltool --help'.", "Try 'qeltool-js --help'.");
    for (const [what, got, want] of [["status", js.status, native.status], ["stdout", js.stdout, native.stdout],
      ["stderr", js.stderr, nativeSaid], ["files", JSON.stringify(js.files), JSON.stringify(native.files)]]) {
      if (got !== want) found.push(`${label}: ${what} ${JSON.stringify(got).slice(0, 300)}, not ${JSON.stringify(want).slice(0, 300)}`);
    }
  }
  assert.deepEqual(found, []);
  // Standard input, as the native command reads it.
  const piped = runIn("js piped", bin, ["convert", "-", "-", "piped"], {}, example("arrow.bmp"));
  assert.deepEqual([piped.status, piped.stdout], [0, spawnSync(nativeQeltool(), ["convert", "-", "-", "piped"], { input: example("arrow.bmp") }).stdout.toString("latin1")]);
  // What the module does not do is refused as a usage error.
  for (const args of [["show", "arrow.bmp"], ["convert", "-j", "2", "-o", "x", "arrow.bmp"], ["convert", "--max-pixels", "9", "arrow.bmp"], ["frobnicate"]]) {
    const r = runIn(`js ${args.join(" ")}`, bin, args, given);
    assert.equal(r.status, 2, args.join(" "));
    assert.match(r.stderr, /^qeltool-js: .*\nTry 'qeltool-js --help'\.\n$/);
    assert.deepEqual(r.files, {});
  }
  // A pipe as OUT is given the text, and stays a pipe.
  const pipe = join(scratch, "runs", "pipe");
  assert.equal(spawnSync("mkfifo", [pipe]).status, 0);
  const reader = spawn("cat", [pipe]);
  let read = "";
  reader.stdout.on("data", (chunk) => (read += chunk));
  const ended = new Promise((resolve) => reader.on("close", resolve));
  assert.equal(spawnSync(bin, ["convert", join(root, "examples", "arrow.bmp"), pipe, "arrow"]).status, 0);
  // A file put in the pipe's place leaves the reader waiting for a writer.
  const stillPipe = lstatSync(pipe).isFIFO();
  if (!stillPipe) reader.kill();
  await ended;
  assert.ok(stillPipe, "the pipe was replaced by a file");
  assert.equal(read, arrowQel.toString("latin1"));
  const version = runIn("js version", bin, ["--version"], {});
  assert.equal(version.stdout, `qeltool-js ${JSON.parse(readFileSync(join(here, "package.json"), "utf8")).version}\n${qeltool.formats}`);
});
