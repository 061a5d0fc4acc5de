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

// An image's case, with what the native command says of it (see
// buildTable): `options` as the interface takes them (name, background,
// const, prefix, colours, dither, paletteFile: a file of the image's
// folder, whose bytes are the interface's palette; frame and size, the
// reading options); with no name, the command makes one from the file's
// name (OUT is -, so IN's). `scratch`: a folder for the command's output.
export function imageCase(scratch, dir, file, options = {}) {
  const colourArgs = [];
  if (options.colours !== undefined) colourArgs.push("--colours", String(options.colours));
  if (options.dither) colourArgs.push("--dither");
  if (options.paletteFile !== undefined) colourArgs.push("--palette", options.paletteFile);
  if (options.frame !== undefined) colourArgs.push("--frame", String(options.frame));
  if (options.size !== undefined) colourArgs.push("--size", options.size);
  if (options.key !== undefined) colourArgs.push("--key", options.key);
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
  return {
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
  };
}

// The cases, with the native command's outputs: each an object with the
// file's folder and name, its bytes, its kind ("image" or "icon source"),
// and for an image the options given, the icon's name, convert's text,
// message, line and status, and explain's text and status; for an icon
// source, unpack's bytes, message, line and status for PNG and BMP.
export function buildTable() {
  const scratch = mkdtempSync(join(tmpdir(), "qeltool-web-table-"));
  const cases = [];
  const image = (dir, file, options = {}) => cases.push(imageCase(scratch, dir, file, options));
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
  // The resize: a box to fit, on its own, on a background and with colours.
  image(colours, "basn2c16.png", { size: "8x8" });
  image(colours, "basn6a08.png", { size: "10x20", background: "336699" });
  image(colours, "rgb24.bmp", { size: "7", colours: 16 });
  // The key colour: each form with alpha, 16 bits, a palette with alphas,
  // an opaque image, on a background, with colours and with a palette
  // given that lacks it, and a key the option refuses.
  for (const file of ["basn6a08.png", "basn6a16.png", "basn4a08.png", "tbbn3p08.png", "basn2c08.png"]) {
    image(pngsuite, file, { key: "FF00FF" });
  }
  image(data, "arrow-see-through.png", { key: "#00ff00" });
  image(data, "arrow-see-through.png", { key: "00FF00", background: "336699" });
  image(colours, "basn6a08.png", { key: "FF00FF", colours: 16 });
  image(colours, "basn6a08.png", { key: "FF00FF", colours: 2, dither: true });
  image(colours, "basn6a08.png", { key: "FF00FF", paletteFile: "basn3p04.png" });
  image(colours, "basn6a08.png", { key: "FF00F" });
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


// The kinds a qeltool reads, by the "reads:" line of its --version (or of
// the module's formats), icon sources aside: ["BMP", "PNG", ...].
// The kinds a --version text reads, less what it says it was built without.
export function readsOf(formats) {
  return (/^reads: (.*?)(?: \(built without [^)]*\))?$/m.exec(formats)?.[1] ?? "").split(", ")
    .filter((kind) => kind !== "icon source");
}
export function nativeFormats() {
  const version = spawnSync(nativeQeltool(), ["--version"], { encoding: "utf8" }).stdout;
  return version.slice(version.indexOf("\n") + 1);
}

// A QOI file by hand: its header, its chunks, and the end marker.
function qoi(width, height, channels, chunks) {
  const header = Buffer.alloc(14);
  header.write("qoif", 0, "latin1");
  header.writeUInt32BE(width, 4);
  header.writeUInt32BE(height, 8);
  header[12] = channels;
  header[13] = 0;
  return Buffer.concat([header, Buffer.from(chunks), Buffer.from([0, 0, 0, 0, 0, 0, 0, 1])]);
}

// The formats read through a library that a build may be without, each
// with its part in src/sources.txt, and small files of each made here, by
// ImageMagick's convert (CONVERT, else convert on PATH) or, for QOI, by
// hand, each with the options it is converted with besides none and the
// page's background: its frames, a size, colours; and each file cut short.
export const libraryFormats = [
  { kind: "GIF", part: "gif", files: [
    ["still.gif", ["-size", "12x9", "gradient:red-blue", "-colors", "16"], [{ frame: 1 }]],
    ["interlaced.gif", ["-size", "9x7", "gradient:yellow-green", "-colors", "8", "-interlace", "GIF"]],
    ["see-through.gif", ["-size", "10x10", "xc:none", "-fill", "red", "-draw", "rectangle 2,2 7,7"]],
    ["frames.gif", ["-size", "6x5", "xc:red", "(", "-size", "3x2", "xc:yellow", "-repage", "6x5+1+1", ")", "-dispose", "none", "-loop", "0"],
      [{ frame: 1 }, { frame: 2 }]],
  ] },
  { kind: "JPEG", part: "jpeg", files: [
    ["photo.jpg", ["-seed", "7", "-size", "16x12", "plasma:", "-quality", "90"], [{ size: "8x6" }, { colours: 4 }]],
    ["grey.jpeg", ["-seed", "3", "-size", "11x9", "plasma:", "-colorspace", "Gray", "-quality", "80"]],
    ["progressive.jpg", ["-seed", "5", "-size", "17x13", "plasma:", "-interlace", "Plane"]],
    ["wide.jpg", ["-seed", "9", "-size", "18x8", "plasma:", "-sampling-factor", "2x1"]],
    ["cmyk.jpg", ["-seed", "4", "-size", "8x8", "plasma:", "-colorspace", "CMYK"]],
  ] },
  { kind: "WebP", part: "webp", files: [
    ["lossy.webp", ["-seed", "7", "-size", "16x12", "plasma:", "-quality", "75"]],
    ["lossless.webp", ["-seed", "2", "-size", "9x9", "plasma:", "-define", "webp:lossless=true"]],
    ["alpha.webp", ["-size", "10x10", "xc:none", "-fill", "red", "-draw", "rectangle 2,2 7,7", "-define", "webp:lossless=true"]],
    ["lossy-alpha.webp", ["-size", "10x10", "xc:none", "-fill", "blue", "-draw", "circle 5,5 5,1", "-quality", "70"]],
    ["frames.webp", ["-delay", "10", "-size", "6x5", "xc:red", "xc:blue", "-loop", "0"], [{ frame: 1 }, { frame: 2 }]],
  ] },
  { kind: "QOI", part: "qoi", files: [
    // RGB, a difference, a luma step, a run of 3, the first pixel by its
    // index, RGB: 4 x 2.
    ["rgb.qoi", qoi(4, 2, 3, [0xfe, 200, 10, 20, 0x40 | (3 << 4) | (1 << 2) | 2, 0x80 | 40, (9 << 4) | 7, 0xc0 | 2, 11, 0xfe, 1, 2, 3]),
      [{ frame: 1 }, { size: "2x1" }]],
    // A pixel half see-through, and opaque ones.
    ["rgba.qoi", qoi(2, 2, 4, [0xff, 10, 20, 30, 128, 0xff, 250, 0, 0, 255, 0xc0 | 1])],
    ["opaque.qoi", qoi(3, 1, 4, [0xfe, 10, 20, 30, 0xc0 | 1])],
    ["huge.qoi", qoi(100000, 100000, 3, [0xfe, 1, 2, 3])],
    ["three-channels-of-five.qoi", qoi(1, 1, 5, [0xfe, 1, 2, 3])],
    ["empty-size.qoi", qoi(0, 7, 3, [])],
  ] },
];

// The cases of every file of `format`, made in a new folder, each on its
// own, on the page's background, and with its options; and each file
// cut to half its bytes. A file ImageMagick did not make throws.
export function libraryFormatCases(format) {
  const scratch = mkdtempSync(join(tmpdir(), `qeltool-web-${format.part}-`));
  try {
    const cases = [];
    for (const [file, made, more = []] of format.files) {
      if (Buffer.isBuffer(made)) {
        writeFileSync(join(scratch, file), made);
      } else {
        const r = spawnSync(process.env.CONVERT || "convert", [...made, join(scratch, file)], { encoding: "utf8" });
        if (r.error || r.status !== 0) {
          throw new Error(`ImageMagick's convert did not make ${file}: ${r.error?.message ?? r.stderr} (apt-get install imagemagick, or set CONVERT)`);
        }
      }
      const cut = `cut-${file}`;
      const bytes = readFileSync(join(scratch, file));
      writeFileSync(join(scratch, cut), bytes.subarray(0, Math.max(16, bytes.length >> 1)));
      for (const options of [{}, { background: "336699" }, ...more]) cases.push(imageCase(scratch, scratch, file, options));
      cases.push(imageCase(scratch, scratch, cut));
    }
    return { cases, dir: scratch, remove: () => rmSync(scratch, { recursive: true, force: true }) };
  } catch (error) {
    rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
}

// Why the tests of `format` are skipped: when the native qeltool or the
// module (its formats, `moduleFormats`) does not read it yet; false when
// both read it.
export function skipOf(format, moduleFormats) {
  if (!readsOf(nativeFormats()).includes(format.kind)) {
    return `the native qeltool (${nativeQeltool()}) reads no ${format.kind} files: built without its library, or before its reader`;
  }
  if (!readsOf(moduleFormats).includes(format.kind)) {
    return `the module reads no ${format.kind} files: web/CMakeLists.txt links the part ${format.part} of src/sources.txt once it is there and web/build.sh has built its library`;
  }
  return false;
}
