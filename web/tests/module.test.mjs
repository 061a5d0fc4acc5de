// The module (web/dist/qeltool.mjs) under Node.js, over the table: every
// text, message, line, status and byte it gives is the native qeltool's,
// and the pixels it gives for a canvas are those the icon source holds.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";

import createQeltool from "../dist/qeltool.mjs";
import {
  buildTable, interfaceOptions, libraryFormatCases, libraryFormats, messageOf, mismatches, nativeFormats, nativeQeltool,
  readsOf, root, skipOf, web,
} from "./table.mjs";

const table = buildTable();
after(() => table.remove());
const qeltool = await createQeltool();
const images = table.cases.filter((c) => c.kind === "image");
const sources = table.cases.filter((c) => c.kind === "icon source");

const outcome = (r) => ({ status: r.status, message: r.message, line: r.line });

test("the table covers every kind of input", () => {
  assert.ok(table.cases.length >= 60);
  assert.ok(images.some((c) => c.convert.status === 0) && images.some((c) => c.convert.status === 1));
  assert.ok(images.some((c) => c.convert.status === 2));
  assert.ok(sources.some((c) => c.unpack.png.status === 0) && sources.some((c) => c.unpack.png.line > 1));
});

test("convert gives the command's text, message, line and status", () => {
  const found = mismatches(images, (c) => {
    const r = qeltool.convert(c.bytes, interfaceOptions(c));
    return [
      ["text", r.text, c.convert.text],
      ["name", r.ok ? r.name : c.name, c.name],
      ["outcome", outcome(r), { status: c.convert.status, message: c.convert.message, line: c.convert.line }],
      ["ok", r.ok, c.convert.status === 0],
    ];
  });
  assert.deepEqual(found, []);
});

test("explain gives the command's text, and says whether convert converts", () => {
  const found = mismatches(images, (c) => {
    const r = qeltool.explain(c.bytes, interfaceOptions(c));
    return [
      ["text", r.text, c.explain.text],
      ["status", r.ok ? (r.converts ? 0 : 1) : r.status, c.explain.status],
    ];
  });
  assert.deepEqual(found, []);
  // With no file name, the text calls it "-", as for standard input.
  const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
  const piped = spawnSync(nativeQeltool(), ["explain", "-"], { input: arrow, encoding: "utf8" });
  assert.equal(qeltool.explain(arrow).text, piped.stdout);
});

test("unpack gives the command's PNG and BMP bytes, message, line and status", () => {
  const found = mismatches(sources, (c) =>
    ["png", "bmp"].flatMap((format) => {
      const r = qeltool.unpack(c.bytes, format);
      return [
        [`${format} bytes`, r.bytes, new Uint8Array(c.unpack[format].bytes)],
        [`${format} outcome`, outcome(r), { status: c.unpack[format].status, message: c.unpack[format].message, line: c.unpack[format].line }],
      ];
    }),
  );
  assert.deepEqual(found, []);
});

test("pixels are the pixels of the icon source convert writes", () => {
  const converted = images.filter((c) => c.convert.status === 0);
  const found = mismatches(converted, (c) => {
    const picture = qeltool.pixels(c.bytes, interfaceOptions(c));
    const embedded = qeltool.pixels(c.convert.text);
    return [
      ["picture", [picture.ok, picture.width, picture.height], [true, embedded.width, embedded.height]],
      ["rgba", new Uint8Array(picture.rgba), new Uint8Array(embedded.rgba)],
      ["format", picture.format, c.file.endsWith(".png") ? "PNG" : "BMP"],
      ["embedded format", embedded.format, "icon source"],
    ];
  });
  assert.deepEqual(found, []);
  assert.ok(converted.length > 200);
});

test("an icon source's pixels are those of the PNG and the BMP it unpacks to", () => {
  const found = mismatches(
    sources.filter((c) => c.unpack.png.status === 0),
    (c) => {
      const picture = qeltool.pixels(c.bytes);
      const png = qeltool.pixels(c.unpack.png.bytes);
      const bmp = qeltool.pixels(c.unpack.bmp.bytes);
      return [
        ["from PNG", new Uint8Array(png.rgba), new Uint8Array(picture.rgba)],
        ["from BMP", new Uint8Array(bmp.rgba), new Uint8Array(picture.rgba)],
        ["sizes", [png.width, png.height, bmp.width, bmp.height], [picture.width, picture.height, picture.width, picture.height]],
      ];
    },
  );
  assert.deepEqual(found, []);
});

test("pixels that are not opaque are drawn on the checkerboard, or on the background", () => {
  // A grey and alpha PNG whose first pixel is see-through.
  const bytes = readFileSync(join(root, "tests", "data", "arrow-see-through.png"));
  assert.equal(qeltool.convert(bytes, { name: "a" }).status, 1);
  const board = qeltool.pixels(bytes, { checker: 2 });
  const small = qeltool.pixels(bytes, { checker: 1 });
  const white = qeltool.pixels(bytes, { background: "FFFFFF" });
  for (const p of [board, small, white]) {
    assert.ok(p.ok);
    assert.ok(p.rgba.every((v, i) => i % 4 !== 3 || v === 255));
  }
  assert.notDeepEqual(board.rgba, small.rgba);
  // With no size, about eight squares across: 4 pixels for 32.
  const wide = readFileSync(join(root, "tests", "data", "pngsuite", "basn4a08.png"));
  assert.deepEqual(qeltool.pixels(wide).rgba, qeltool.pixels(wide, { checker: 4 }).rgba);
  assert.notDeepEqual(qeltool.pixels(wide).rgba, qeltool.pixels(wide, { checker: 8 }).rgba);
  assert.deepEqual(white.rgba, qeltool.pixels(qeltool.convert(bytes, { name: "a", background: "FFFFFF" }).text).rgba);
  assert.deepEqual(outcome(qeltool.pixels(bytes, { checker: 0 })), {
    status: 2,
    message: "checker takes a size of 1 to 65536 pixels",
    line: 0,
  });
});

test("the colour options: the command's reduced texts, its refusals, and pixels of the same", () => {
  const coloured = images.filter((c) => ["colours", "dither", "paletteFile"].some((o) => o in c.options));
  const done = coloured.filter((c) => c.convert.status === 0);
  // Rows that change the pixels, from counts and from each kind of palette.
  assert.ok(done.filter((c) => c.options.colours === 2 && c.convert.text !== qeltool.convert(c.bytes, { file: c.file, background: c.background }).text).length >= 10);
  for (const palette of ["basn3p04.png", "pal4.bmp", "pal4.qel"]) {
    assert.ok(done.some((c) => c.options.paletteFile === palette && c.options.dither));
  }
  // Every refusal, by convert, explain and pixels, in the command's words.
  const refused = coloured.filter((c) => c.explain.status !== 0);
  assert.ok(refused.length >= 14);
  const found = mismatches(refused, (c) => {
    const drawn = qeltool.pixels(c.bytes, interfaceOptions(c));
    return [["pixels outcome", outcome(drawn), { status: c.explain.status, message: c.explain.message, line: c.explain.line }],
      ["pixels", drawn.rgba.length, 0]];
  });
  assert.deepEqual(found, []);
  // The pixels of a reduction have at most the colours asked for.
  const photo = readFileSync(join(root, "tests", "data", "pngsuite", "basn2c16.png"));
  for (const colours of [2, 16]) {
    const p = qeltool.pixels(photo, { colours, dither: true });
    const seen = new Set();
    for (let i = 0; i < p.rgba.length; i += 4) seen.add(p.rgba.slice(i, i + 3).join());
    assert.equal(seen.size, colours);
  }
});

test("a palette is bytes, as every file is, and the colour options have their types", () => {
  const photo = readFileSync(join(root, "tests", "data", "pngsuite", "basn2c16.png"));
  const source = readFileSync(join(root, "tests", "data", "expected", "pal4.qel"));
  const want = qeltool.convert(photo, { name: "p", palette: source, paletteFile: "pal4.qel" });
  assert.ok(want.ok);
  for (const palette of [new Uint8Array(source).buffer, source.toString("latin1"), new DataView(new Uint8Array(source).buffer)]) {
    assert.equal(qeltool.convert(photo, { name: "p", palette, paletteFile: "pal4.qel" }).text, want.text);
  }
  // Unnamed, the palette is called "-", as the command calls standard input.
  const native = spawnSync(nativeQeltool(), ["explain", "--palette", "-", join(root, "tests", "data", "pngsuite", "basn2c16.png")], { input: source, encoding: "utf8" });
  assert.equal(qeltool.explain(photo, { file: join(root, "tests", "data", "pngsuite", "basn2c16.png"), palette: source }).text, native.stdout);
  assert.throws(() => qeltool.convert(photo, { name: "p", colours: "16" }), /^TypeError: qeltool's option colours is a number, not "16"$/);
  assert.throws(() => qeltool.explain(photo, { dither: "yes" }), /^TypeError: qeltool's option dither is a boolean, not "yes"$/);
  assert.throws(() => qeltool.pixels(photo, { palette: 16 }), /^TypeError: qeltool's option palette is the bytes of a file/);
  assert.throws(() => qeltool.convert(photo, { name: "p", palette: [1, 2] }), TypeError);
  assert.throws(() => qeltool.convert(photo, { name: "p", paletteFile: 3 }), /option paletteFile is a string/);
  // A switch is true or false, and nothing else.
  for (const [option, value] of [["const", 0], ["const", "false"], ["dither", 1], ["dither", "true"]]) {
    assert.throws(() => qeltool.convert(photo, { name: "p", [option]: value }),
      new RegExp(`^TypeError: qeltool's option ${option} is a boolean, not ${JSON.stringify(JSON.stringify(value)).slice(1, -1)}$`));
  }
  assert.equal(qeltool.convert(photo, { name: "p", const: false }).text, qeltool.convert(photo, { name: "p" }).text);
});

test("convertSet writes what convert -o DIR writes, and tells what it tells, clashes and failures too", () => {
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-set-"));
  try {
    const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
    const see = readFileSync(join(root, "tests", "data", "arrow-see-through.png"));
    const files = {
      "arrow.bmp": arrow, "a-b.bmp": arrow, "a_b.bmp": arrow, "Arrow.png": arrow, "int.bmp": arrow,
      "colours.bmp": readFileSync(join(root, "examples", "colours.bmp")), "see.png": see,
    };
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
    const sets = [
      [["arrow.bmp", "colours.bmp", "int.bmp"], { manifest: "icons" }],
      [["arrow.bmp", "colours.bmp"], { manifest: "icons", const: true, prefix: "ui_" }],
      [["arrow.bmp", "see.png", "colours.bmp"], { manifest: "icons" }],
      [["see.png", "colours.bmp"], { manifest: "icons", background: "336699", colours: 2, dither: true }],
      [["arrow.bmp", "a-b.bmp", "Arrow.png", "a_b.bmp"], { manifest: "icons" }],
      [["arrow.bmp"], { manifest: "int" }],
      [["arrow.bmp"], { colours: 1 }],
      [["arrow.bmp", "see.png", "colours.bmp"], { manifest: "icons", key: "FF00FF" }],
    ];
    for (const [names, options] of sets) {
      const out = join(folder, "out");
      const args = ["convert", "-o", "out"];
      if (options.manifest) args.push("--manifest", options.manifest);
      if (options.const) args.push("--const");
      if (options.prefix) args.push("--prefix", options.prefix);
      if (options.background) args.push("--background", options.background);
      if (options.colours) args.push("--colours", String(options.colours));
      if (options.dither) args.push("--dither");
      if (options.key) args.push("--key", options.key);
      const native = spawnSync(nativeQeltool(), [...args, ...names], { cwd: folder, encoding: "latin1" });
      const written = existsSync(out) ? readdirSync(out).sort() : [];
      const want = Object.fromEntries(written.map((name) => [name, readFileSync(join(out, name), "latin1")]));
      rmSync(out, { recursive: true, force: true });
      const done = qeltool.convertSet(names.map((file) => ({ file, bytes: files[file] })), options);
      const label = names.join(" ");
      assert.equal(done.status, native.status, label);
      assert.deepEqual(Object.fromEntries(done.written.map((w) => [w.file, w.text])), want, label);
      // The command's lines, the folder "out/" aside: each result that is not ok.
      const lines = done.results.filter((r) => !r.ok).map((r) => r.about === "request"
        ? `qeltool: ${r.message}\nTry 'qeltool --help'.\n` : `qeltool: ${r.file}: ${r.message}\n`);
      // And the line that ends a set where files failed, about the folder.
      if (done.summary !== "") lines.push(`qeltool: out: ${done.summary}\n`);
      assert.equal(lines.join(""), native.stderr.replaceAll("out/", ""), label);
    }
    // The plan alone: where each goes, its name, and each clash with the file it meets.
    const plan = qeltool.planSet(["a-b.bmp", "a_b.bmp", { file: "c.png", name: "given" }]);
    assert.deepEqual(plan.files, [
      { file: "a-b.bmp", out: "a-b.qel", name: "a_b" },
      { file: "a_b.bmp", out: "a_b.qel", name: "a_b" },
      { file: "c.png", out: "given.qel", name: "given" },
    ]);
    assert.deepEqual(plan.refused.map((r) => [r.code, r.index, r.other, r.status, r.message]),
      [["Clash", 1, 0, 2, "gives the icon name a_b, as a-b.bmp does; rename one of them"]]);
    assert.equal(qeltool.planSet(["a.bmp", "b.bmp"]).ok, true);
    assert.throws(() => qeltool.convertSet(["a.bmp"]), TypeError);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("manifest gives each icon's key as convert tells it", () => {
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-key-"));
  try {
    const files = ["arrow-see-through.png", "basn6a08.png", "basn2c08.png"].map((file) =>
      join(root, "tests", "data", file === "arrow-see-through.png" ? "" : "pngsuite", file));
    const native = spawnSync(nativeQeltool(), ["convert", "--key", "FF00FF", "-o", folder, "--manifest", "icons", ...files], { encoding: "utf8" });
    assert.equal(native.status, 0, native.stderr);
    const replies = files.map((file) => qeltool.convert(readFileSync(file), { file: file.replace(/.*\//, ""), key: "FF00FF" }));
    assert.deepEqual(replies.map((r) => [r.icon.key, r.icon.keyIndex]), [[0xff00ff, 0], [0xff00ff, -1], [-1, -1]]);
    const got = qeltool.manifest(replies, { name: "icons" });
    assert.equal(got.h, readFileSync(join(folder, "icons.h"), "utf8"));
    assert.equal(got.c, readFileSync(join(folder, "icons.c"), "utf8"));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("manifest gives the texts of --manifest, for icons converted here or as convert tells them", () => {
  // The plain images that convert, some of each kind, in the table's order.
  const set = images.filter((c) => c.extras === "" && c.convert.status === 0).filter((_, i) => i % 7 === 0);
  assert.ok(set.length > 20);
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-manifest-"));
  try {
    for (const constant of [false, true]) {
      const native = spawnSync(nativeQeltool(), ["convert", ...(constant ? ["--const"] : []), "-o", folder, "--manifest", "icons",
        ...set.map((c) => join(c.dir, c.file))], { encoding: "utf8" });
      assert.equal(native.status, 0, native.stderr);
      const replies = set.map((c) => qeltool.convert(c.bytes, { file: c.file, const: constant }));
      const want = { ok: true, status: 0, message: "", h: readFileSync(join(folder, "icons.h"), "utf8"), c: readFileSync(join(folder, "icons.c"), "utf8") };
      const got = qeltool.manifest(replies, { name: "icons", const: constant });
      assert.deepEqual({ ok: got.ok, status: got.status, message: got.message, h: got.h, c: got.c }, want);
      // By the names of icons converted here, and each icon source's file named as -o names it.
      assert.deepEqual(qeltool.manifest(replies.map((r) => r.name), { const: constant }).c, want.c);
      for (const r of replies) assert.equal(readFileSync(join(folder, r.icon.file), "latin1"), r.text);
      for (const file of readdirSync(folder)) rmSync(join(folder, file));
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  // Two icons of one name: the command's refusal.
  const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
  const one = qeltool.convert(arrow, { name: "arrow" });
  assert.deepEqual(outcome(qeltool.manifest([one, one])), { status: 2, message: "two icons declare arrow_height; give one of them another name", line: 0 });
  assert.throws(() => qeltool.manifest(["never_converted"]), /no icon named never_converted was converted here/);
});

test("bytes come as a Uint8Array, a Buffer, an ArrayBuffer or another typed array", () => {
  const buffer = readFileSync(join(root, "examples", "colours.bmp"));
  const want = qeltool.convert(buffer, { name: "colours" }).text;
  const copy = new Uint8Array(buffer);
  assert.equal(qeltool.convert(copy, { name: "colours" }).text, want);
  assert.equal(qeltool.convert(copy.buffer, { name: "colours" }).text, want);
  // A view into the middle of a larger buffer gives only its own bytes.
  const larger = new Uint8Array(copy.length + 8);
  larger.set(copy, 4);
  assert.equal(qeltool.convert(new DataView(larger.buffer, 4, copy.length), { name: "colours" }).text, want);
  // An icon source as a string.
  assert.deepEqual(qeltool.unpack(want, "bmp").bytes, qeltool.unpack(new TextEncoder().encode(want), "bmp").bytes);
  assert.throws(() => qeltool.convert(42, { name: "x" }), TypeError);
  assert.throws(() => qeltool.convert(buffer, "x"), TypeError);
  assert.throws(() => qeltool.convert(buffer, { name: 42 }), /option name is a string, not 42/);
  assert.throws(() => qeltool.pixels(buffer, { checker: "4" }), TypeError);
});

test("what is asked wrongly is a usage error, in the command's words", () => {
  const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
  for (const colour of ["12345", "#GG0000", "red"]) {
    const native = spawnSync(nativeQeltool(), ["convert", "--background", colour, "-", "-", "a"], { input: arrow, encoding: "utf8" });
    assert.equal(native.status, 2);
    for (const r of [qeltool.convert(arrow, { name: "a", background: colour }), qeltool.explain(arrow, { background: colour })]) {
      assert.deepEqual(outcome(r), { status: 2, ...messageOf(native.stderr, "-") });
    }
  }
  assert.deepEqual(outcome(qeltool.unpack("x", "gif")), { status: 2, message: 'unpack writes "png" or "bmp", not "gif"', line: 0 });
});

test("an option the library does not take yet is refused, not passed over", () => {
  const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
  const missing = ["colours", "palette", "dither"].filter((o) => !qeltool.options.includes(o));
  for (const option of missing) {
    const r = qeltool.convert(arrow, { name: "a", [option]: option === "colours" ? 4 : true });
    assert.deepEqual(outcome(r), { status: 2, message: `${option}: this build of the library has no such option yet`, line: 0 });
    assert.equal(r.text, "");
  }
  // Options given as off are not asked for.
  assert.equal(qeltool.convert(arrow, { name: "a", dither: false, const: undefined, colours: null }).status, 0);
});

test("the formats are those the native qeltool names, SVG aside", () => {
  // The command draws SVG with librsvg, which is not built for the module.
  const native = nativeFormats();
  const reads = readsOf(native).filter((kind) => kind !== "SVG");
  assert.deepEqual(readsOf(qeltool.formats), reads);
  // The module says it was built without SVG, as a native build without
  // librsvg says.
  assert.match(qeltool.formats, /^reads: .* \(built without (.* and )?SVG support\)$/m);
  assert.equal(qeltool.formats.split("\n")[1], native.split("\n")[1]);
  assert.deepEqual(qeltool.options.slice(0, 2), ["name", "background"]);
});

// Each case of an image against the module: convert's text, name and
// outcome, explain's, and for what converts, pixels that are those of the
// icon source written, read as `kind`.
function againstModule(cases, kind) {
  return mismatches(cases, (c) => {
    const r = qeltool.convert(c.bytes, interfaceOptions(c));
    const e = qeltool.explain(c.bytes, interfaceOptions(c));
    const checks = [
      ["text", r.text, c.convert.text],
      ["name", r.ok ? r.name : c.name, c.name],
      ["outcome", outcome(r), { status: c.convert.status, message: c.convert.message, line: c.convert.line }],
      ["explain text", e.text, c.explain.text],
      ["explain status", e.ok ? (e.converts ? 0 : 1) : e.status, c.explain.status],
      ["kind", qeltool.kind(c.bytes), kind],
    ];
    if (c.convert.status === 0) {
      const picture = qeltool.pixels(c.bytes, interfaceOptions(c));
      const embedded = qeltool.pixels(c.convert.text);
      checks.push(["picture", [picture.ok, picture.format, picture.width, picture.height], [true, kind, embedded.width, embedded.height]],
        ["rgba", new Uint8Array(picture.rgba), new Uint8Array(embedded.rgba)]);
    }
    return checks;
  });
}

// The formats read through a library, each once both the native qeltool
// and the module read it, on files made for it.
for (const format of libraryFormats) {
  test(`${format.kind} files: the module converts and explains them as the native qeltool does, pixels and all`,
    { skip: skipOf(format, qeltool.formats) }, () => {
      const made = libraryFormatCases(format);
      try {
        assert.deepEqual(againstModule(made.cases, format.kind), []);
        assert.ok(made.cases.some((c) => c.convert.status === 0) && made.cases.some((c) => c.convert.status === 1));
      } finally {
        made.remove();
      }
    });
}

test("the files of a format that neither reads yet are refused by the module in the native qeltool's words", (t) => {
  const unread = libraryFormats.filter((f) => !readsOf(nativeFormats()).includes(f.kind) && !readsOf(qeltool.formats).includes(f.kind));
  if (unread.length === 0) return t.skip("both read GIF, JPEG, WebP and QOI files");
  for (const format of unread) {
    const made = libraryFormatCases(format);
    try {
      assert.deepEqual(againstModule(made.cases, format.kind), []);
      assert.ok(made.cases.every((c) => c.convert.status === 1 && c.convert.message.startsWith(`is a ${format.kind} image, which qeltool does not read;`)));
    } finally {
      made.remove();
    }
  }
});

test("kind tells the kind of image of the first bytes, read or not", () => {
  const arrow = readFileSync(join(root, "examples", "arrow.bmp"));
  const png = readFileSync(join(root, "tests", "data", "pngsuite", "basn0g01.png"));
  for (const [bytes, kind] of [[arrow, "BMP"], [png, "PNG"], ["GIF89a", "GIF"], ["\xff\xd8\xff", ""],
    [new Uint8Array([0xff, 0xd8, 0xff, 0xe0]), "JPEG"], ["RIFF\0\0\0\0WEBPVP8 ", "WebP"], ["qoif", "QOI"],
    ['<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>', "SVG"], ["<svg/>", "SVG"],
    [readFileSync(join(root, "tests", "data", "expected", "pal4.qel")), ""], ["", ""], ["qoi", ""]]) {
    assert.equal(qeltool.kind(bytes), kind, JSON.stringify(String(bytes).slice(0, 12)));
  }
  // The first 4096 bytes tell it, as the command tells it: "<svg" and the
  // byte that ends its name ending at the 4096th byte, or one past it.
  const declared = (spaces) => Buffer.concat([Buffer.from('<?xml version="1.0"?>'), Buffer.alloc(spaces, 32), Buffer.from("<svg/>")]);
  assert.equal(qeltool.kind(declared(4096 - 21 - 5)), "SVG");
  assert.equal(qeltool.kind(declared(4096 - 21 - 4)), "");
});

test("the module is an ES module whose default export is the factory", async () => {
  const text = readFileSync(join(web, "dist", "qeltool.mjs"), "utf8");
  assert.match(text, /^export default async function createQeltool/m);
  const second = await createQeltool();
  assert.notEqual(second, qeltool);
  assert.equal(second.convert(readFileSync(join(root, "examples", "arrow.bmp")), { name: "arrow" }).status, 0);
});
