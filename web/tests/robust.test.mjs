// The module under what a caller may give it: options read as the command
// reads its arguments (the same spellings, the same checks, none passed
// over, own properties only), manifest() checking every field and keeping
// nothing of a call it refuses, and texts longer than a string holds.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { deflateSync } from "node:zlib";

import createQeltool from "../dist/qeltool.mjs";
import { messageOf, nativeQeltool, root } from "./table.mjs";

const qeltool = await createQeltool();
const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
const outcome = (r) => ({ ok: r.ok, status: r.status, message: r.message });

// A PNG of `width` x `height` white pixels, 8-bit RGB, in one IDAT.
function whitePng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + 3 * width, 0xff);
  row[0] = 0;
  const rows = Buffer.alloc(row.length * height);
  for (let y = 0; y < height; ++y) row.copy(rows, y * row.length);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// The command in a folder of its own, on files written there.
function native(args, files = {}) {
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-robust-"));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
    const r = spawnSync(nativeQeltool(), args, { cwd: folder, encoding: "utf8" });
    return { status: r.status, out: r.stdout, err: r.stderr };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test("every option takes the command's spellings: colors as colours, maxPixels as --max-pixels", () => {
  const photo = readFileSync(join(root, "tests", "data", "pngsuite", "basn2c16.png"));
  for (const spelling of ["colours", "colors"]) {
    const want = native(["convert", `--${spelling}`, "4", "photo.png", "-", "p"], { "photo.png": photo });
    assert.equal(want.status, 0, want.err);
    assert.equal(qeltool.convert(photo, { name: "p", [spelling]: 4 }).text, want.out);
    assert.equal(qeltool.explain(photo, { file: "photo.png", [spelling]: 4 }).text,
      native(["explain", `--${spelling}`, "4", "photo.png"], { "photo.png": photo }).out);
  }
  // The limit of pixels exactly at the image's 32 x 32 and one below it,
  // in every job that reads an image, as the command says it.
  for (const limit of [1024, 1023]) {
    const cmd = native(["convert", "--max-pixels", String(limit), "photo.png", "-", "p"], { "photo.png": photo });
    const r = qeltool.convert(photo, { name: "p", maxPixels: limit });
    assert.deepEqual(outcome(r), { ok: cmd.status === 0, status: cmd.status, message: cmd.status === 0 ? "" : messageOf(cmd.err, "photo.png").message });
    if (cmd.status === 0) assert.equal(r.text, cmd.out);
    const e = native(["explain", "--max-pixels", String(limit), "photo.png"], { "photo.png": photo });
    assert.equal(qeltool.explain(photo, { file: "photo.png", maxPixels: limit }).text, e.out);
    const p = qeltool.pixels(photo, { maxPixels: limit });
    assert.deepEqual([p.ok, p.code], limit === 1024 ? [true, ""] : [false, "TooManyPixels"]);
  }
  assert.equal(native(["convert", "--max-pixels", "1023", "photo.png", "-", "p"], { "photo.png": photo }).status, 1);
  // Its own check and message: not a count.
  for (const [value, shown] of [[0, "0"], [1.5, "1.5"], [1e21, "1e+21"], [-1, "-1"]]) {
    assert.deepEqual(outcome(qeltool.convert(photo, { name: "p", maxPixels: value })),
      { ok: false, status: 2, message: `--max-pixels takes a number of pixels, 1 to 2^62, not "${shown}"` });
  }
});

test("an option no job takes is refused by name, in every call", () => {
  const sets = [{ file: "arrow.bmp", bytes: arrow }];
  const calls = [
    ["convert", (o) => qeltool.convert(arrow, { name: "a", ...o })],
    ["explain", (o) => qeltool.explain(arrow, o)],
    ["pixels", (o) => qeltool.pixels(arrow, o)],
    ["convertSet", (o) => qeltool.convertSet(sets, o)],
    ["manifest", (o) => qeltool.manifest([qeltool.convert(arrow, { name: "a" })], o)],
  ];
  for (const [job, call] of calls) {
    for (const key of ["colour", "max_pixels", "rows", "fixes", "jobs", "Colours", "frob"]) {
      const r = call({ [key]: 1 });
      assert.equal(r.ok, false, `${job} ${key}`);
      assert.equal(r.status, 2);
      const reply = job === "convertSet" ? r.results[0] : r;
      assert.equal(reply.message, `${job} has no option ${key}`);
      assert.equal(reply.code, "BadOption");
    }
  }
  // An option left undefined asks for nothing; one of another job's is
  // that job's, as a page gives the same options to every call.
  assert.equal(qeltool.convert(arrow, { name: "a", frob: undefined }).ok, true);
  assert.equal(qeltool.explain(arrow, { name: "a", const: true }).ok, true);
  assert.equal(qeltool.pixels(arrow, { const: true, prefix: "p" }).ok, true);
});

test("options are the object's own, of their own types, each named when refused", () => {
  const want = qeltool.convert(arrow, { name: "a" });
  // What Object.prototype holds is no option of anyone's.
  for (const [key, value] of [["palette", "x"], ["colours", 2], ["const", true], ["frob", 1]]) {
    Object.prototype[key] = value;
    try {
      assert.deepEqual(qeltool.convert(arrow, { name: "a" }), want, key);
    } finally {
      delete Object.prototype[key];
    }
  }
  // A switch is true or false, a count a number: a BigInt too is named.
  for (const [key, value, shown] of [["const", 0, "0"], ["const", "false", '"false"'], ["colours", 16n, "16n"],
    ["colors", 16n, "16n"], ["maxPixels", 5n, "5n"], ["maxPixels", "5", '"5"'], ["dither", Symbol("x"), "Symbol(x)"]]) {
    assert.throws(() => qeltool.convert(arrow, { name: "a", [key]: value }),
      (e) => e instanceof TypeError && e.message.startsWith(`qeltool's option ${key} is a `) && e.message.endsWith(`, not ${shown}`),
      `${key}: ${shown}`);
  }
  // A string of a lone surrogate is taken as UTF-8 takes it, U+FFFD, and
  // a name is made of the file's name as the command makes it of that one.
  for (const [file, as] of [["\ud800.png", "\ufffd.png"], ["a\udc00b.png", "a\ufffdb.png"], ["\ud83d\ude00.png", "\ud83d\ude00.png"]]) {
    const r = qeltool.convert(arrow, { file });
    const cmd = native(["convert", as, "-"], { [as]: arrow });
    assert.equal(cmd.status, 0, cmd.err);
    assert.equal(r.text, cmd.out, file);
    assert.equal(r.icon.file, as.replace(/\.png$/, ".qel"));
  }
});

test("manifest checks every field as the command would, and throws for none", () => {
  const good = { name: "a", file: "a.qel", width: 1, height: 1, form: "indexed" };
  assert.equal(qeltool.manifest([good]).ok, true);
  const cases = [
    [{ name: 5 }, "manifest: icon 0 has no name (a string)"],
    [{ name: undefined }, "manifest: icon 0 has no name (a string)"],
    [{ name: "" }, 'icon name "" is not a C identifier'],
    [{ name: "int" }, 'icon name "int" is a C keyword'],
    [{ name: "class" }, 'icon name "class" is a C++ keyword'],
    [{ name: "__x" }, 'icon name "__x" is reserved for the compiler and its library'],
    [{ name: "time", form: "direct" }, 'icon name "time" would name the direct-colour array time, which the C standard library declares'],
    [{ name: "x[1]; int evil(void){return 0;} unsigned char y" }, 'icon name "x[1]; int evil(void){return 0;} unsigned char y" is not a C identifier'],
    [{ name: "a".repeat(256) }, `icon name "${"a".repeat(256)}" is longer than 255 characters`],
    [{ width: NaN }, "manifest: icon 0's width is NaN, not a whole number of pixels, 0 to 2147483647"],
    [{ width: -1 }, "manifest: icon 0's width is -1, not a whole number of pixels, 0 to 2147483647"],
    [{ height: -5 }, "manifest: icon 0's height is -5, not a whole number of pixels, 0 to 2147483647"],
    [{ width: 1.5 }, "manifest: icon 0's width is 1.5, not a whole number of pixels, 0 to 2147483647"],
    [{ width: 2147483648 }, "manifest: icon 0's width is 2147483648, not a whole number of pixels, 0 to 2147483647"],
    [{ height: "1" }, "manifest: icon 0's height is no number, not a whole number of pixels, 0 to 2147483647"],
    [{ form: "bogus" }, 'manifest: icon 0\'s form is "bogus", not "indexed" or "direct"'],
    [{ form: 1 }, 'manifest: icon 0\'s form is no string, not "indexed" or "direct"'],
    [{ file: 7 }, "manifest: icon 0's file is no string"],
    [{ file: "../../../etc/passwd" }, "the icon source ../../../etc/passwd lies outside the manifest's folder"],
    [{ file: "a/../../b.qel" }, "the icon source a/../../b.qel lies outside the manifest's folder"],
    [{ file: ".." }, "the icon source .. lies outside the manifest's folder"],
    [{ file: "/etc/passwd" }, "the icon source /etc/passwd lies outside the manifest's folder"],
    [{ file: "C:x.qel" }, "the icon source C:x.qel lies outside the manifest's folder"],
    [{ file: "" }, "the icon source  lies outside the manifest's folder"],
    [{ file: 'a".qel' }, 'the icon source a".qel cannot be named in an #include; rename its image'],
  ];
  for (const [fields, message] of cases) {
    const r = qeltool.manifest([good, { ...good, name: "b", file: "b.qel", ...fields }]);
    assert.deepEqual(outcome(r), { ok: false, status: 2, message: message.replace("icon 0", "icon 1") }, JSON.stringify(fields) ?? "");
    assert.equal(r.h, "");
  }
  // Fields at their limits are taken, and a file below the folder too.
  for (const fields of [{ width: 0, height: 0 }, { width: 2147483647 }, { file: "sub/a..b.qel" }, { name: "a".repeat(255) }]) {
    assert.equal(qeltool.manifest([{ ...good, ...fields }]).ok, true, JSON.stringify(fields));
  }
  for (const [icons, options, message] of [
    [[null], {}, "manifest: icon 0 is no object"],
    [[good], { name: "int" }, 'manifest name "int" is a C keyword'],
    [[good], { name: "" }, 'manifest name "" is not a C identifier'],
    [[], {}, "a manifest needs at least one icon"],
  ]) {
    assert.deepEqual(outcome(qeltool.manifest(icons, options)), { ok: false, status: 2, message });
  }
  assert.throws(() => qeltool.manifest([good], { name: 3 }), /^TypeError: qeltool's option name is a string, not 3$/);
});

test("manifest keeps nothing of a call it refuses: many calls leave the module's memory as it was", () => {
  // Each call copies 8 MiB of names before the icon it refuses: kept, 40
  // calls would take 320 MiB more.
  const long = { name: "a".repeat(8 << 20), file: "b".repeat(1 << 20), width: 1, height: 1 };
  qeltool.manifest([long, { name: 5, width: 1, height: 1 }]);
  const rss = process.memoryUsage().rss;
  for (let i = 0; i < 40; ++i) {
    const r = qeltool.manifest([long, { name: 5, width: 1, height: 1 }]);
    assert.deepEqual(outcome(r), { ok: false, status: 2, message: "manifest: icon 1 has no name (a string)" });
  }
  const grown = process.memoryUsage().rss - rss;
  assert.ok(grown < 96 << 20, `the module's memory grew by ${grown} bytes`);
  assert.equal(qeltool.convert(arrow, { name: "a" }).ok, true);
});

test("a text longer than a string holds comes as bytes; one longer than the module's memory is refused", () => {
  // 6,700 x 6,700 white pixels: the command writes 545,413,577 bytes, more
  // than V8's strings hold.
  const png = whitePng(6700, 6700);
  const r = qeltool.convert(png, { name: "w" });
  assert.equal(r.ok, true);
  assert.equal(r.text, null);
  assert.equal(r.bytes.length, 545413577);
  const cmd = spawnSync(nativeQeltool(), ["convert", "-", "-", "w"], { input: png, maxBuffer: 1 << 30 });
  assert.equal(cmd.status, 0);
  assert.equal(Buffer.compare(cmd.stdout, Buffer.from(r.bytes.buffer, r.bytes.byteOffset, r.bytes.length)), 0);
  // 13,377 x 13,377: 2.17 GB of text, more than a 32-bit memory's string
  // holds, is out of memory, as the command says it is under a limit.
  const huge = qeltool.convert(whitePng(13377, 13377), { name: "w" });
  assert.equal(huge.ok, false);
  assert.equal(huge.status, 1);
  assert.match(huge.message, /^out of memory \(\d+ bytes\)$/);
  assert.equal(huge.text, "");
  // And the module goes on.
  assert.equal(qeltool.convert(arrow, { name: "a" }).ok, true);
});
