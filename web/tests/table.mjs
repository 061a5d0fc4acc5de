// The table both web tests go through: PngSuite, bmpsuite's good and bad
// files, icon sources (the tests' own, ones the native qeltool makes, and
// broken ones), and files that are neither; each with what the native
// qeltool, built by CMake, says of it, byte for byte. The native command
// runs in the file's folder on its bare name, so the name the texts and
// messages give is the one the page and the module are given.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const root = dirname(web);
export const data = join(root, "tests", "data");

// The native qeltool: QELTOOL, else the README's build folder.
export function nativeQeltool() {
  const path = process.env.QELTOOL || join(root, "build", "qeltool");
  if (!existsSync(path)) {
    throw new Error(`no native qeltool at ${path}: build it (cmake -B build && cmake --build build) or set QELTOOL`);
  }
  return path;
}

// What a run of the command gave: status, standard output and error, the
// output file's bytes.
function run(args, cwd, out) {
  const r = spawnSync(nativeQeltool(), args, { cwd, encoding: "buffer" });
  if (r.error) throw r.error;
  const file = out && existsSync(out) ? readFileSync(out) : null;
  if (out) rmSync(out, { force: true });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString("utf8"), file };
}

// The message and line of a command's standard error, less the head
// "qeltool: FILE: " (or "qeltool: FILE:LINE: "), as the interface gives
// them; a usage error about what was asked has no file, and a second line.
export function messageOf(stderr, file) {
  if (stderr === "") return { message: "", line: 0 };
  const usage = "\nTry 'qeltool --help'.\n";
  if (stderr.endsWith(usage) && stderr.startsWith("qeltool: ")) {
    return { message: stderr.slice(9, -usage.length), line: 0 };
  }
  const head = `qeltool: ${file}:`;
  if (!stderr.startsWith(head) || !stderr.endsWith("\n") || stderr.indexOf("\n") !== stderr.length - 1) {
    throw new Error(`a message the table does not know the shape of: ${JSON.stringify(stderr)}`);
  }
  const rest = stderr.slice(head.length, -1);
  const numbered = /^(\d+): /.exec(rest);
  if (numbered) return { message: rest.slice(numbered[0].length), line: Number(numbered[1]) };
  if (!rest.startsWith(" ")) throw new Error(`no space after the file in ${JSON.stringify(stderr)}`);
  return { message: rest.slice(1), line: 0 };
}

// Icon sources made for the table: what the command writes, the same text
// as a C compiler still reads it, and texts that it refuses.
function iconSources(folder) {
  const made = [];
  const put = (file, text) => {
    writeFileSync(join(folder, file), text);
    made.push(file);
  };
  for (const file of ["pal1.qel", "pal4.qel", "pal8.qel", "rgb24.qel"]) {
    put(file, readFileSync(join(data, "expected", file)));
  }
  const pal4 = readFileSync(join(data, "expected", "pal4.qel"), "latin1");
  put("crlf.qel", pal4.replace(/\n/g, "\r\n"));
  put("bom-comments.qel", "\ufeff/* made by hand */\n" + pal4.replace("{\n", "{ // the palette count\n"));
  put("spliced.qel", pal4.replace("#define pal4_height", "#define pal4_\\\nheight"));
  put("cut.qel", pal4.slice(0, Math.floor(pal4.length / 2)));
  put("wrong-form.qel", pal4.replace("//qel8", "//qel24"));
  put("misnamed.qel", pal4.replace("pal4_bits", "pal4_bitz"));
  put("keyword.qel", pal4.replace(/pal4_/g, "int_"));
  put("empty.qel", "");
  put("words.qel", "This is not an icon source.\n");
  return made;
}

// The cases, with the native command's outputs: each an object with the
// file's folder and name, its bytes, its kind ("image" or "icon source"),
// and for an image the options given, the icon's name, convert's text,
// message, line and status, and explain's text and status; for an icon
// source, unpack's bytes, message, line and status for PNG and BMP.
export function buildTable() {
  const scratch = mkdtempSync(join(tmpdir(), "qeltool-web-table-"));
  const cases = [];
  // options: the interface's (name, background, const, prefix, colours,
  // dither, paletteFile: a file of the image's folder, whose bytes are the
  // interface's palette); with no name, the command makes one from the
  // file's name (OUT is -, so IN's).
  const image = (dir, file, options = {}) => {
    const colourArgs = [];
    if (options.colours !== undefined) colourArgs.push("--colours", String(options.colours));
    if (options.dither) colourArgs.push("--dither");
    if (options.paletteFile !== undefined) colourArgs.push("--palette", options.paletteFile);
    const args = [...colourArgs];
    if (options.background) args.push("--background", options.background);
    if (options.const) args.push("--const");
    if (options.prefix !== undefined) args.push("--prefix", options.prefix);
    // What the command cannot read of the palette's file is told of that file.
    const about = (stderr) =>
      options.paletteFile !== undefined && stderr.startsWith(`qeltool: ${options.paletteFile}:`) ? options.paletteFile : file;
    const out = join(scratch, "out.qel");
    const converted =
      options.name === undefined
        ? run(["convert", ...args, "--", file, "-"], dir)
        : run(["convert", ...args, "--", file, out, options.name], dir, out);
    const text = (options.name === undefined ? converted.stdout : converted.file ?? Buffer.alloc(0)).toString("latin1");
    const explained = run(["explain", ...colourArgs, ...(options.background ? ["--background", options.background] : []), "--", file], dir);
    const said = Object.entries(options).map(([key, value]) => (value === true ? key : `${key} "${value}"`));
    cases.push({
      label: `${file}${said.length ? ` with ${said.join(", ")}` : ""}`,
      kind: "image",
      dir,
      file,
      bytes: readFileSync(join(dir, file)),
      options,
      palette: options.paletteFile === undefined ? undefined : readFileSync(join(dir, options.paletteFile)),
      // The options given, by name: "" for none.
      extras: Object.keys(options).sort().join(),
      background: options.background,
      // The icon's name: given, or as the text declares it.
      name: options.name ?? /^#define (\w+)_height /m.exec(text)?.[1],
      convert: { status: converted.status, text, ...messageOf(converted.stderr, about(converted.stderr)) },
      explain: { status: explained.status, text: explained.stdout.toString("utf8"), ...messageOf(explained.stderr, about(explained.stderr)) },
    });
  };
  // Every image on no background and on 336699 (what the page's test
  // chooses), and a few on others.
  const both = (dir, file) => {
    image(dir, file);
    image(dir, file, { background: "336699" });
  };
  const pngsuite = join(data, "pngsuite");
  for (const file of readdirSync(pngsuite).filter((f) => f.endsWith(".png")).sort()) both(pngsuite, file);
  for (const folder of ["g", "b", "q"]) {
    const dir = join(data, "bmpsuite", folder);
    for (const file of readdirSync(dir).filter((f) => f.endsWith(".bmp")).sort()) both(dir, file);
  }
  both(join(root, "examples"), "arrow.bmp");
  both(join(root, "examples"), "badge.png");
  image(join(root, "examples"), "badge.png", { background: "#FFFFFF" });
  image(join(root, "examples"), "colours.bmp", { background: "#ff8000" });
  both(data, "cut-arrow.bmp");
  both(data, "arrow-see-through.png");
  // Names given, and names convert refuses, whatever the image.
  for (const name of ["arrow", "int", "9lives", "", "__x", "a".repeat(256)]) image(join(root, "examples"), "arrow.bmp", { name });
  // Names made from file names the rule changes, after a prefix or not,
  // const arrays, and what is refused of them.
  const named = join(scratch, "named");
  mkdirSync(named);
  const copies = { "48x48-logo.png": "basn3p08.png", "int.png": "basn0g08.png", "café.png": "basn2c08.png",
    "folder-pictures.png": "basn3p04.png", ".icon.png": "basn0g01.png", "time.png": "basn3p02.png" };
  for (const [copy, file] of Object.entries(copies)) {
    writeFileSync(join(named, copy), readFileSync(join(pngsuite, file)));
    both(named, copy);
  }
  image(named, "48x48-logo.png", { prefix: "ui_" });
  image(named, "int.png", { const: true });
  image(join(root, "examples"), "colours.bmp", { const: true });
  image(join(root, "examples"), "arrow.bmp", { name: "arrow", const: true });
  image(join(root, "examples"), "arrow.bmp", { prefix: "9-x" });
  image(join(root, "examples"), "arrow.bmp", { prefix: "ui_", name: "arrow" });

  // The colour options: 2, 16 and 256 colours, plain and dithered, for
  // images of each form (direct colour at 8 and 16 bits, a palette of 256
  // in a PNG and in a BMP, grey, see-through on a background); palettes
  // from an indexed PNG, a BMP and an icon source, plain and dithered, for
  // direct and indexed images; and what the command refuses of them, in
  // the order it refuses them.
  const colours = join(scratch, "colours");
  mkdirSync(colours);
  const inColours = { "basn2c16.png": join(pngsuite, "basn2c16.png"), "basn3p08.png": join(pngsuite, "basn3p08.png"),
    "basn0g08.png": join(pngsuite, "basn0g08.png"), "basn6a08.png": join(pngsuite, "basn6a08.png"),
    "basn3p04.png": join(pngsuite, "basn3p04.png"), "rgb24.bmp": join(data, "bmpsuite", "g", "rgb24.bmp"),
    "pal8.bmp": join(data, "bmpsuite", "g", "pal8.bmp"), "pal4.bmp": join(data, "bmpsuite", "g", "pal4.bmp"),
    "pal4.qel": join(data, "expected", "pal4.qel"), "rgb24.qel": join(data, "expected", "rgb24.qel") };
  for (const [name, from] of Object.entries(inColours)) writeFileSync(join(colours, name), readFileSync(from));
  writeFileSync(join(colours, "words.qel"), "This is not an icon source.\n");
  writeFileSync(join(colours, "cut.png"), readFileSync(join(pngsuite, "basn3p04.png")).subarray(0, 50));
  for (const file of ["basn2c16.png", "basn3p08.png", "basn0g08.png", "rgb24.bmp", "pal8.bmp", "basn6a08.png"]) {
    for (const count of [2, 16, 256]) {
      for (const dither of [false, true]) {
        image(colours, file, { colours: count, ...(dither ? { dither } : {}), ...(file === "basn6a08.png" ? { background: "336699" } : {}) });
      }
    }
  }
  for (const file of ["basn2c16.png", "rgb24.bmp", "basn3p08.png"]) {
    for (const paletteFile of ["basn3p04.png", "pal4.bmp", "pal4.qel"]) {
      image(colours, file, { paletteFile });
      image(colours, file, { paletteFile, dither: true });
    }
  }
  image(colours, "basn2c16.png", { paletteFile: "basn3p04.png", colours: 16 });
  for (const count of [0, 1, 257, 2.5, -3, 1000000]) image(colours, "basn2c16.png", { colours: count });
  image(colours, "basn2c16.png", { dither: true });
  image(colours, "basn2c16.png", { paletteFile: "basn3p04.png", colours: 4 });
  for (const paletteFile of ["rgb24.qel", "basn2c16.png", "words.qel", "cut.png"]) image(colours, "basn2c16.png", { paletteFile });
  // The palette's file is read before the count is held to 2 to 256.
  image(colours, "basn2c16.png", { paletteFile: "rgb24.qel", colours: 1 });
  image(colours, "basn2c16.png", { paletteFile: "pal4.qel", colours: 1, name: "9lives" });

  const sources = join(scratch, "sources");
  mkdirSync(sources);
  for (const file of ["pal1.bmp", "pal4.bmp", "rgb24.bmp", "pal8.bmp"]) {
    execFileSync(nativeQeltool(), ["convert", join(data, "bmpsuite", "g", file), join(sources, `${file}.qel`), "made"]);
  }
  execFileSync(nativeQeltool(), ["convert", join(data, "pngsuite", "basn3p02.png"), join(sources, "basn3p02.qel"), "made"]);
  const madeHere = readdirSync(sources);
  for (const file of [...madeHere, ...iconSources(sources)]) {
    const unpacked = {};
    for (const format of ["png", "bmp"]) {
      const out = join(scratch, `out.${format}`);
      const r = run(["unpack", "--", file, out], sources, out);
      unpacked[format] = { status: r.status, bytes: r.file ?? Buffer.alloc(0), ...messageOf(r.stderr, file) };
    }
    cases.push({ label: file, kind: "icon source", dir: sources, file, bytes: readFileSync(join(sources, file)), unpack: unpacked });
  }
  return { cases, scratch, remove: () => rmSync(scratch, { recursive: true, force: true }) };
}

// The options of a case as the interface takes them, with the file's name
// to make the icon's name of.
export function interfaceOptions(c) {
  return { ...c.options, file: c.file, ...(c.palette ? { palette: c.palette } : {}) };
}

// Where two texts or byte strings first differ, shortly; null when equal.
export function difference(got, want) {
  if (got === undefined || got === null) return `is missing (want ${want.length})`;
  if (got.length === want.length && got.every?.((b, i) => b === want[i])) return null;
  if (typeof got === "string" && got === want) return null;
  let at = 0;
  while (at < got.length && at < want.length && got[at] === want[at]) ++at;
  const near = (s) => (typeof s === "string" ? JSON.stringify(s.slice(at, at + 40)) : Array.from(s.slice(at, at + 12)).join(","));
  return `differ at ${at} of ${got.length} (want ${want.length}): ${near(got)} against ${near(want)}`;
}

// Every case's mismatches, as one list, so that a failure names them all.
export function mismatches(cases, check) {
  const found = [];
  for (const c of cases) {
    for (const [what, got, want] of check(c)) {
      if (typeof want === "string" || want instanceof Uint8Array) {
        const d = difference(got, want);
        if (d) found.push(`${c.label}: ${what} ${d}`);
      } else if (JSON.stringify(got) !== JSON.stringify(want)) {
        found.push(`${c.label}: ${what} ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
      }
    }
  }
  return found;
}

