// qeltool's JavaScript interface, over the WebAssembly module that
// bindings.cpp exports: its factory (qeltoolWasm) and its bytes in base64
// (qeltoolWasmBinary; in the npm package, qeltoolWasmFile, which reads
// them) come before this in qeltool.mjs and in the page.
// The default export is the factory of the interface:
//
//   import createQeltool from "./qeltool.mjs";
//   const qeltool = await createQeltool();
//   const { ok, text, message } = qeltool.convert(bytes, { name: "logo" });
//
// Every call takes bytes as a Uint8Array (a Node.js Buffer is one), an
// ArrayBuffer or another typed array; an icon source may be a string too.
// Every call gives an object with ok, status (what the command's status
// would be: 0, 1, or 2 for a usage error), message (the command's message
// without its "qeltool: FILE: " head; "" when ok), found and code (what
// the library found, without the command's fix, and the refusal's code,
// such as "NotOpaque", by which a page words the fix in its own terms; ""
// for none) and line (the line of an icon source a refusal is about, 0 for
// none), and what the call makes.

const utf8 = new TextEncoder();
const text = new TextDecoder("utf-8");
// An icon source's text is ASCII (digits, punctuation and C identifiers,
// which the library holds to ASCII), so in Node.js its bytes become a
// string as Latin-1 through a Buffer, several times faster than a
// TextDecoder reads UTF-8 (the string is a copy); elsewhere the decoder.
const asciiText =
  typeof Buffer === "function"
    ? (b) => Buffer.from(b.buffer, b.byteOffset, b.length).toString("latin1")
    : (b) => text.decode(b);

function asBytes(data) {
  if (typeof data === "string") return utf8.encode(data);
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError("qeltool takes bytes: a Uint8Array, an ArrayBuffer or a typed array");
}

// The options as the module reads them: an object whose texts are
// strings, whose numbers are numbers and whose switches are true or false,
// else a TypeError. `kinds` is the library's table of options (its
// optionKinds()), with the names the module alone reads.
// A value as a message quotes it, whatever it is (JSON has no BigInt).
function shown(value) {
  if (typeof value === "bigint") return `${value}n`;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

// A string as UTF-8 takes it: a surrogate without its pair is U+FFFD, as
// TextEncoder makes it, rather than bytes that take in what follows.
const wellFormed = (s) =>
  typeof s.toWellFormed === "function" ? s.toWellFormed() : s.replace(/\p{Cs}/gu, "\ufffd");

// Only the object's own options count (nothing put on Object.prototype),
// each copied into an object of no prototype; the library refuses any it
// does not take for the job, by the table's names.
function asOptions(options, kinds) {
  if (options === undefined || options === null) return {};
  if (typeof options !== "object") throw new TypeError("qeltool's options are an object");
  const own = Object.create(null);
  for (const key of Object.keys(options)) {
    const value = options[key];
    own[key] = typeof value === "string" ? wellFormed(value) : value;
  }
  for (const [key, kind] of Object.entries(kinds)) {
    const value = own[key];
    if (kind === "bytes" || value === undefined || value === null || typeof value === kind) continue;
    throw new TypeError(`qeltool's option ${key} is a ${kind}, not ${shown(value)}`);
  }
  // The palette's file as bytes, as the other bytes are taken; the
  // binding reads a Uint8Array.
  const palette = own.palette;
  if (palette === undefined || palette === null || palette instanceof Uint8Array) return own;
  if (typeof palette !== "string" && !(palette instanceof ArrayBuffer) && !ArrayBuffer.isView(palette)) {
    throw new TypeError(
      `qeltool's option palette is the bytes of a file (a Uint8Array, an ArrayBuffer, a typed array or an icon source's text), not ${shown(palette)}`,
    );
  }
  own.palette = asBytes(palette);
  return own;
}

// A set's files: each {file, bytes, name} (bytes as every call takes them;
// name, when given, the icon's whole), or for a plan alone, a file's name.
function asSetFiles(files, withBytes) {
  if (!Array.isArray(files)) throw new TypeError("qeltool's set is an array of files");
  return files.map((f) => {
    const given = typeof f === "string" && !withBytes ? { file: f } : f;
    if (given === null || typeof given !== "object" || typeof given.file !== "string") {
      throw new TypeError(`qeltool's set takes files as {file, bytes, name}, not ${shown(f)}`);
    }
    if (given.name !== undefined && given.name !== null && typeof given.name !== "string") {
      throw new TypeError(`qeltool's set names an icon with a string, not ${shown(given.name)}`);
    }
    const file = { file: wellFormed(given.file), name: wellFormed(given.name ?? "") };
    if (withBytes) file.bytes = asBytes(given.bytes);
    return file;
  });
}

// An icon source's text as a string, or, where it is longer than a
// string of this engine holds (V8's hold 2^29 - 24 characters: a
// 6,700 x 6,700 direct-colour icon's text is longer), as its bytes, with
// text null; a copy that cannot be had is a refusal, as the library's own.
function textOrBytes(b) {
  try {
    return { text: asciiText(b) };
  } catch {
    // Node.js says ERR_STRING_TOO_LONG, a browser a RangeError.
  }
  try {
    return { text: null, bytes: b.slice() };
  } catch (e) {
    if (!(e instanceof RangeError)) throw e;
    return { ok: false, status: 1, message: `out of memory (${b.length} bytes)`, found: `out of memory (${b.length} bytes)`, code: "" };
  }
}

// The WebAssembly's bytes, given to emscripten's factory so that it
// fetches nothing: in base64 in qeltool.mjs and the page, or in the npm
// package, read from qeltool.wasm beside the module (qeltoolWasmFile).
async function wasmBytes() {
  if (typeof qeltoolWasmFile === "function") return qeltoolWasmFile();
  if (typeof Buffer === "function") return new Uint8Array(Buffer.from(qeltoolWasmBinary, "base64"));
  const binary = atob(qeltoolWasmBinary);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// settings: passed on to emscripten's factory (print, printErr, ...).
export default async function createQeltool(settings = {}) {
  const wasm = await qeltoolWasm({ ...settings, wasmBinary: await wasmBytes() });
  const kinds = { name: "string", file: "string", paletteFile: "string", manifest: "string", folder: "string", ...wasm.optionKinds() };
  const optionsOf = (options) => asOptions(options, kinds);
  // What each icon name last converted here was, for manifest().
  const converted = new Map();

  // Runs `job` on a copy of `data` in the module's memory; the reply's
  // bytes are copied out (by `take`) before anything else runs.
  function run(job, data, argument, take) {
    const bytes = asBytes(data);
    const at = wasm._malloc(bytes.length || 1);
    if (at === 0) return { ok: false, status: 1, message: `out of memory (${bytes.length} bytes)`, line: 0 };
    try {
      wasm.HEAPU8.set(bytes, at);
      const reply = wasm[job](at, bytes.length, argument);
      const made = take(reply.bytes);
      delete reply.bytes;
      return Object.assign(reply, made);
    } finally {
      wasm._free(at);
      wasm.release();
    }
  }

  return {
    // convert(bytes, {name, file, prefix, background, const, colours,
    // dither, palette, paletteFile}): the icon source text convert writes,
    // named `name`, or else by the name rule from `file` (the name of the
    // file the bytes came from), `prefix` first. background: "RRGGBB" or
    // "#RRGGBB"; const: const arrays; colours (2 to 256), dither (true)
    // and palette (the bytes of an indexed PNG, a BMP with a palette or an
    // icon source of the indexed form, called paletteFile, "-" when not
    // given, in what is said): --colours N, --dither and --palette FILE.
    // key: "RRGGBB" or "#RRGGBB", --key: each pixel below half alpha that
    // colour, for a program to skip, every other opaque.
    // → {ok, text, message, name, icon: {name, file, width, height, form,
    // key, keyIndex, source, bytes}} (text null, and bytes its UTF-8, where
    // it is longer than a string holds), `icon` being what a manifest tells
    // of it, its file named as `qeltool convert IN` would name it (IN's
    // stem, or NAME, and .qel), and its key as a number (0xRRGGBB) with its
    // palette index, each -1 for none.
    convert(bytes, options) {
      const reply = run("convert", bytes, optionsOf(options), textOrBytes);
      if (reply.ok) converted.set(reply.name, reply.icon);
      return reply;
    },
    // explain(bytes, {file, background, colours, dither, palette,
    // paletteFile, key}): the text explain prints about the file named `file`
    // ("-" when not given), and whether convert converts it; with the
    // colour options, its colours and what convert does with them.
    // → {ok, text, converts, message}
    explain(bytes, options) {
      return run("explain", bytes, optionsOf(options), (b) => ({ text: text.decode(b) }));
    },
    // unpack(iconSource, "png" | "bmp"): the image an icon source came
    // from. → {ok, bytes, message, line}
    unpack(source, format) {
      return run("unpack", source, String(format), (b) => ({ bytes: b.slice() }));
    },
    // pixels(bytes, {background, checker, colours, dither, palette,
    // paletteFile, key}): what convert embeds (or, for an icon source, what it
    // holds) as RGBA for a canvas: a PNG's pixels that are not opaque on
    // the background, else on a checkerboard of squares `checker` pixels
    // wide (by default an eighth of the width, at least 1); with the colour
    // options, in the colours they make, as convert writes them (and show
    // draws them). format: "BMP", "PNG" or "icon source".
    // → {ok, width, height, rgba, format, message}
    pixels(bytes, options) {
      return run("picture", bytes, optionsOf(options), (b) => ({ rgba: new Uint8ClampedArray(b) }));
    },
    // manifest(names, {name, const}): the .h and .c texts of --manifest
    // NAME ("icons" when not given) for these icons, in their order: each
    // the name of one converted here (as it last was), or an icon as
    // convert's reply tells it (or that reply). → {ok, h, c, message}
    manifest(names, options) {
      const icons = Array.from(names, (icon) => {
        if (typeof icon !== "string") return icon?.icon ?? icon;
        if (!converted.has(icon)) throw new TypeError(`manifest: no icon named ${icon} was converted here`);
        return converted.get(icon);
      });
      return wasm.manifest(icons, optionsOf(options));
    },
    // planSet(files, {prefix, manifest}): the plan of `qeltool convert -o
    // DIR [--manifest NAME]` for these files (each a file's name, or
    // {file, name} with the icon's name given whole), before anything is
    // converted: → {ok, status, refused, files: [{file, out, name}]}, where
    // `refused` holds each clash (code "Clash": the later file's `index`,
    // the `other` it meets, and the command's message) or what was asked
    // wrongly.
    planSet(files, options) {
      return wasm.planSet(asSetFiles(files, false), optionsOf(options));
    },
    // convertSet(files, {manifest, folder, and convert's options but name
    // and file}): `qeltool convert -o DIR [--manifest NAME]` over these
    // files, each {file, bytes, name}: → {ok, status, plan, results,
    // written}, `results` being what the command tells (each file's, in
    // order, or the plan's refusals, when nothing is written) and
    // `written` the files DIR would then hold, [{file, text}], in the
    // order written; with `folder` (DIR), each path is within it, as the
    // command's are.
    convertSet(files, options) {
      return wasm.convertSet(asSetFiles(files, true), optionsOf(options));
    },
    // kind(bytes): the kind of image the bytes' first bytes tell ("PNG",
    // "SVG"), as the library tells it, whether or not this build reads it;
    // "" for none it knows (an icon source is no image).
    kind(bytes) {
      const first = asBytes(bytes).subarray(0, wasm.firstBytes);
      const at = wasm._malloc(first.length || 1);
      if (at === 0) return "";
      try {
        wasm.HEAPU8.set(first, at);
        return wasm.kind(at, first.length);
      } finally {
        wasm._free(at);
      }
    },
    // The convert options this build takes, and what it reads and writes.
    options: wasm.options(),
    // The type of each option's value, by its name: "string", "number",
    // "boolean", or "bytes" (the palette's file).
    optionKinds: { ...kinds },
    formats: wasm.formats(),
  };
}
