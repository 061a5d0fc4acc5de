// The page (web/dist/qeltool.html), opened from disk in Debian's Chromium,
// headless, driven by playwright-core: over the table, what it shows is
// what the native qeltool says, byte for byte; the picture on each canvas
// is the pixels of the icon source; its downloads are the command's
// files; it is used from the keyboard, names every control and reads at
// 320 pixels wide; and the browser sees no request but file:, data: and
// blob:. A screenshot of a few icons is left in web/dist/screenshot.png.
//
// The browser: CHROMIUM, else chromium-headless-shell or chromium on PATH.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { accessSync, constants, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";

import { unzipSync } from "fflate";
import { chromium } from "playwright-core";

import createQeltool from "../dist/qeltool.mjs";
import {
  buildTable, interfaceOptions, libraryFormatCases, libraryFormats, messageOf, mismatches, nativeQeltool, readsOf, root,
  skipOf, web,
} from "./table.mjs";

function browserPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium-headless-shell", "chromium"]) {
    for (const dir of (process.env.PATH || "").split(delimiter)) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  }
  throw new Error("no Chromium here: apt-get install chromium-headless-shell, or set CHROMIUM");
}

const pageUrl = pathToFileURL(join(web, "dist", "qeltool.html")).href;
const table = buildTable();
const images = table.cases.filter((c) => c.kind === "image");
const sources = table.cases.filter((c) => c.kind === "icon source");
// Each file once, as the table first has it (no background, its name):
// the files the page is given.
const firsts = new Map();
for (const c of table.cases) {
  if (!firsts.has(c.file) && !(c.kind === "image" && c.extras !== "")) firsts.set(c.file, c);
}
const chosen = [...firsts.values()];
let browser;
let context;
let page;
// Every request the browser saw for the page, as playwright and as the
// DevTools protocol tell them.
const requests = [];

before(async () => {
  browser = await chromium.launch({
    executablePath: browserPath(),
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1000, height: 900 } });
  context.on("request", (r) => requests.push(r.url()));
  page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  cdp.on("Network.requestWillBeSent", (e) => requests.push(e.request.url));
  page.on("pageerror", (e) => assert.fail(`the page threw: ${e.message}`));
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "yes", null, { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  table.remove();
});

const outcome = (r) => ({ status: r.status, message: r.message, line: r.line });
const nodeModule = await createQeltool();
// What a card says of a refusal: the command's message, but where the
// library gives a code the page's own fix, by its controls (none for the
// limit of pixels, which no control sets), after what was found.
function cardWords(reply) {
  if (reply.code === "NotOpaque") {
    return `${reply.found}; tick “Put pixels that are not opaque on a colour” under Options to put ${reply.count === 1 ? "it" : "them"} on one`;
  }
  return reply.code === "TooManyPixels" ? reply.found : reply.message;
}
// The card's outcome for an image of the table, as the module says it.
function cardOutcome(c) {
  const r = nodeModule.convert(c.bytes, interfaceOptions(c));
  return { status: c.convert.status, message: r.ok ? "" : cardWords(r), line: c.convert.line };
}

// Runs the cases through window.qeltool in the page, some at a time.
async function inPage(cases, job) {
  const replies = [];
  for (let i = 0; i < cases.length; i += 40) {
    const batch = cases.slice(i, i + 40).map((c) => ({ ...c, bytes: c.bytes.toString("base64"), palette: c.palette?.toString("base64") }));
    replies.push(...(await page.evaluate(job, batch)));
  }
  return replies;
}

test("window.qeltool gives the command's texts, messages and statuses", async () => {
  const replies = await inPage(images, (batch) =>
    batch.map((c) => {
      const decoded = (text) => Uint8Array.from(atob(text), (ch) => ch.charCodeAt(0));
      const bytes = decoded(c.bytes);
      const options = { ...c.options, file: c.file, ...(c.palette ? { palette: decoded(c.palette) } : {}) };
      const converted = qeltool.convert(bytes, options);
      const explained = qeltool.explain(bytes, options);
      return { converted, explained };
    }),
  );
  const found = mismatches(images, (c) => {
    const { converted, explained } = replies[images.indexOf(c)];
    return [
      ["convert text", converted.text, c.convert.text],
      ["convert outcome", outcome(converted), { status: c.convert.status, message: c.convert.message, line: c.convert.line }],
      ["explain text", explained.text, c.explain.text],
      ["explain status", explained.ok ? (explained.converts ? 0 : 1) : explained.status, c.explain.status],
    ];
  });
  assert.deepEqual(found, []);
});

test("window.qeltool unpacks icon sources to the command's bytes", async () => {
  const replies = await inPage(sources, (batch) =>
    batch.map((c) => {
      const bytes = Uint8Array.from(atob(c.bytes), (ch) => ch.charCodeAt(0));
      const unpacked = {};
      for (const format of ["png", "bmp"]) {
        const r = qeltool.unpack(bytes, format);
        unpacked[format] = { ...r, bytes: btoa(Array.from(r.bytes, (b) => String.fromCharCode(b)).join("")) };
      }
      return unpacked;
    }),
  );
  const found = mismatches(sources, (c) =>
    ["png", "bmp"].flatMap((format) => {
      const r = replies[sources.indexOf(c)][format];
      const want = c.unpack[format];
      return [
        [`${format} bytes`, new Uint8Array(Buffer.from(r.bytes, "base64")), new Uint8Array(want.bytes)],
        [`${format} outcome`, outcome(r), { status: want.status, message: want.message, line: want.line }],
      ];
    }),
  );
  assert.deepEqual(found, []);
});

// What each card shows, read from the page as a person sees it.
async function cards() {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll(".card"), (card) => ({
      file: card.dataset.file,
      kind: card.dataset.kind,
      status: Number(card.dataset.status),
      bytes: card.dataset.bytes === undefined ? null : Number(card.dataset.bytes),
      message: card.querySelector(".message")?.textContent ?? "",
      line: Number((card.querySelector(".where")?.textContent ?? "line 0").match(/\d+/)[0]),
      explain: card.querySelector("pre.explain")?.textContent ?? null,
      made: card.querySelector("input.name")?.placeholder ?? null,
      source: card.querySelector("details.source")?.hidden ? "" : card.querySelector("pre.source")?.textContent ?? null,
      whole: Array.from(card.querySelectorAll("pre"), (pre) => pre.dataset.whole),
    })),
  );
}

test("the files chosen are shown as the command says them, picture and all", async () => {
  await page.setInputFiles("#files", chosen.map((c) => join(c.dir, c.file)));
  await page.waitForFunction((n) => document.querySelectorAll(".card").length === n && document.documentElement.dataset.busy === "no",
    chosen.length, { timeout: 120000 });

  const check = async (byFile, want) => {
    const shown = await cards();
    assert.equal(shown.length, chosen.length);
    const found = mismatches(shown.map((s) => ({ ...s, label: s.file })), (s) => want(s, byFile.get(s.file)));
    assert.deepEqual(found, []);
  };
  const asImage = (s, c) => [
    ["kind", s.kind, "image"],
    ["outcome", { status: s.status, message: s.message, line: s.line }, cardOutcome(c)],
    ["explain", s.explain, c.explain.text],
    ["icon source", s.source, c.convert.text],
    ["size", s.bytes, Buffer.byteLength(c.convert.text, "latin1")],
    ["name made", s.made, c.convert.status === 0 ? c.name : s.made],
    ["shown whole", s.whole, ["yes", "yes"]],
  ];
  const asIconSource = (s, c) => [
    ["kind", s.kind, "icon source"],
    ["outcome", { status: s.status, message: s.message, line: s.line }, { status: c.unpack.png.status, message: c.unpack.png.message, line: c.unpack.png.line }],
    ["text", s.source, new TextDecoder("utf-8", { ignoreBOM: true }).decode(c.bytes)],
  ];
  await check(firsts, (s, c) => (c.kind === "image" ? asImage(s, c) : asIconSource(s, c)));

  // The canvas holds, pixel for pixel, what the icon source holds.
  const canvases = await page.evaluate(() =>
    Array.from(document.querySelectorAll('.card[data-kind="image"][data-status="0"]'), (card) => {
      const canvas = card.querySelector("canvas");
      const drawn = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const embedded = qeltool.pixels(card.querySelector("pre.source").textContent);
      const same = drawn.length === embedded.rgba.length && drawn.every((v, i) => v === embedded.rgba[i]);
      return { file: card.dataset.file, same, hidden: canvas.hidden, size: [canvas.width, canvas.height], embedded: [embedded.width, embedded.height] };
    }),
  );
  assert.ok(canvases.length > 150);
  assert.deepEqual(canvases.filter((c) => !c.same || c.hidden || c.size.join() !== c.embedded.join()), []);

  // The background, chosen: every image converted again on it.
  const onBackground = new Map(firsts);
  for (const c of images) if (c.extras === "background" && c.background === "336699") onBackground.set(c.file, c);
  await page.check("#use-background");
  await page.fill("#background", "#336699");
  await page.dispatchEvent("#background", "change");
  await check(onBackground, (s, c) => (c.kind === "image" ? asImage(s, c) : asIconSource(s, c)));
  await page.uncheck("#use-background");

  // The key colour, chosen: each image the table has with --key FF00FF
  // alone, as the command converts it.
  const keyed = new Map();
  for (const c of images) if (c.extras === "key" && c.options.key === "FF00FF") keyed.set(c.file, c);
  assert.ok(keyed.size >= 4);
  await page.check("#use-key");
  await page.fill("#key", "#ff00ff");
  await page.dispatchEvent("#key", "change");
  const shownKeyed = (await cards()).filter((s) => keyed.has(s.file));
  assert.equal(shownKeyed.length, keyed.size);
  assert.deepEqual(mismatches(shownKeyed.map((s) => ({ ...s, label: s.file })), (s) => asImage(s, keyed.get(s.file))), []);
  await page.uncheck("#use-key");
});

test("downloads are the command's files", async () => {
  const save = async (selector) => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
    return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
  };
  const bmp = images.find((c) => c.file === "pal8.bmp" && c.extras === "");
  const one = await save('.card[data-file="pal8.bmp"] button.save');
  assert.equal(one.name, "pal8.qel");
  assert.equal(one.bytes.toString("latin1"), bmp.convert.text);

  const source = sources.find((c) => c.file === "crlf.qel");
  for (const format of ["png", "bmp"]) {
    const image = await save(`.card[data-file="crlf.qel"] button.save-${format}`);
    assert.equal(image.name, `crlf.${format}`);
    assert.deepEqual(new Uint8Array(image.bytes), new Uint8Array(source.unpack[format].bytes));
  }

  // The .zip: what `qeltool convert -o DIR --manifest icons` writes for
  // the images that convert, in the order of their cards.
  const zip = await save("#download-all");
  assert.equal(zip.name, "icons.zip");
  const got = Object.fromEntries(
    Object.entries(unzipSync(new Uint8Array(zip.bytes))).map(([name, bytes]) => [name, Buffer.from(bytes).toString("utf8")]),
  );
  const converted = (await cards()).filter((s) => s.kind === "image" && s.status === 0);
  const paths = converted.map((s) => {
    const c = images.find((i) => i.file === s.file && i.extras === "");
    return join(c.dir, c.file);
  });
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-zip-"));
  try {
    const native = spawnSync(nativeQeltool(), ["convert", "-o", folder, "--manifest", "icons", ...paths], { encoding: "utf8" });
    assert.equal(native.status, 0, native.stderr);
    const want = Object.fromEntries(
      readdirSync(folder).map((name) => [name, readFileSync(join(folder, name), "utf8")]),
    );
    assert.equal(Object.keys(got).length, converted.length + 2);
    assert.deepEqual(got, want);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

// Two files of one set that would meet, as `qeltool convert -o DIR`
// refuses them: said on both cards, in the command's words, and no .zip
// offered until one is renamed; then the .zip is what -o writes.
test("a clash in the set is refused on both cards, and no .zip is offered", async () => {
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-clash-"));
  const clashing = await context.newPage();
  try {
    const image = readFileSync(join(root, "tests", "data", "pngsuite", "basn2c08.png"));
    const files = ["folder-music.png", "folder_music.png"].map((name) => join(folder, name));
    for (const file of files) writeFileSync(file, image);
    const native = spawnSync(nativeQeltool(), ["convert", "-o", join(folder, "out"), "--", ...files.map((f) => f.slice(folder.length + 1))],
      { cwd: folder, encoding: "utf8" });
    assert.equal(native.status, 2);
    const said = messageOf(native.stderr, "folder_music.png").message;
    assert.equal(said, "gives the icon name folder_music, as folder-music.png does; rename one of them");

    await clashing.goto(pageUrl);
    await clashing.waitForFunction(() => document.documentElement.dataset.ready === "yes");
    await clashing.setInputFiles("#files", files);
    await clashing.waitForFunction(() => document.querySelectorAll(".card").length === 2 && document.documentElement.dataset.busy === "no");
    const shown = () => clashing.evaluate(() => ({
      cards: Array.from(document.querySelectorAll(".card"), (card) => ({
        file: card.dataset.file,
        status: card.dataset.status,
        message: card.querySelector(".message")?.textContent ?? "",
        save: card.querySelector("button.save").disabled,
      })),
      zip: document.getElementById("download-all").disabled,
    }));
    const refused = { status: "2", message: `folder_music.png: ${said}`, save: true };
    assert.deepEqual(await shown(), {
      cards: [{ file: "folder-music.png", ...refused }, { file: "folder_music.png", ...refused }],
      zip: true,
    });

    // A name typed for one: both convert, and the .zip is the set's.
    const name = clashing.locator('.card[data-file="folder_music.png"] input.name');
    await name.fill("music");
    await name.press("Tab");
    const mended = await shown();
    assert.deepEqual(mended.cards.map((c) => [c.status, c.message, c.save]), [["0", "", false], ["0", "", false]]);
    assert.equal(mended.zip, false);
    const [download] = await Promise.all([clashing.waitForEvent("download"), clashing.click("#download-all")]);
    const zipped = unzipSync(new Uint8Array(readFileSync(await download.path())));
    assert.deepEqual(Object.keys(zipped), ["folder-music.qel", "music.qel", "icons.h", "icons.c"]);
    const one = spawnSync(nativeQeltool(), ["convert", "folder-music.png", "-"], { cwd: folder, encoding: "latin1" });
    assert.equal(Buffer.from(zipped["folder-music.qel"]).toString("latin1"), one.stdout);
  } finally {
    await clashing.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

test("every control has a name a screen reader reads, and the keyboard reaches it", async () => {
  const unnamed = await page.evaluate(() =>
    Array.from(document.querySelectorAll("input, button, canvas, pre, summary"))
      .filter((e) => {
        if (e.matches("input")) return e.labels.length === 0 && !e.getAttribute("aria-label");
        if (e.matches("canvas")) return e.getAttribute("role") !== "img" || !e.getAttribute("aria-label");
        return e.textContent.trim() === "" && !e.getAttribute("aria-label") && !e.matches("pre");
      })
      .map((e) => e.outerHTML.slice(0, 80)),
  );
  assert.deepEqual(unnamed, []);

  // From the top, Tab reaches the file picker, the options, a card's name,
  // its download and its texts; Enter on the download saves the file.
  // (A click on the heading starts the Tab order there, as it does for a person.)
  await page.click("h1");
  const reached = [];
  for (let i = 0; i < 18; ++i) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => {
      const e = document.activeElement;
      return e.id || e.className || e.tagName.toLowerCase();
    }));
  }
  for (const want of ["files", "use-background", "background", "use-key", "key", "card-0-name", "save", "summary"]) {
    assert.ok(reached.includes(want), `Tab reaches ${want}: ${reached.join(" ")}`);
  }
  assert.equal(reached[0], "files");
  while ((await page.evaluate(() => document.activeElement.className)) !== "save") await page.keyboard.press("Shift+Tab");
  const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
  assert.match(download.suggestedFilename(), /\.qel$/);
});

test("the colour controls: every card as the module makes it with them, picture and all, and a refusal shown", async () => {
  const module = await createQeltool();
  // What the page shows, and each canvas's pixels (null when hidden).
  const shown = async () => {
    const pixels = await page.evaluate(() =>
      Array.from(document.querySelectorAll(".card"), (card) => {
        const canvas = card.querySelector("canvas");
        if (canvas.hidden) return null;
        const drawn = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        return btoa(Array.from(drawn, (b) => String.fromCharCode(b)).join(""));
      }),
    );
    return (await cards()).map((s, i) => ({ ...s, label: s.file, pixels: pixels[i] }));
  };
  // Every card against the module under Node.js, given the same options.
  const check = async (options) => {
    const found = mismatches(await shown(), (s) => {
      const c = firsts.get(s.file);
      const drawn = module.pixels(c.bytes, options);
      const picture = ["picture", s.pixels, drawn.ok && drawn.width > 0 && drawn.height > 0 ? Buffer.from(drawn.rgba).toString("base64") : null];
      if (c.kind === "icon source") {
        return [["kind", s.kind, "icon source"], ["outcome", { status: s.status, message: s.message, line: s.line }, outcome(drawn)], picture];
      }
      const converted = module.convert(c.bytes, { ...options, file: c.file });
      const explained = module.explain(c.bytes, { ...options, file: c.file });
      return [
        ["kind", s.kind, "image"],
        ["outcome", { status: s.status, message: s.message, line: s.line }, { ...outcome(converted), message: converted.ok ? "" : cardWords(converted) }],
        ["explain", s.explain, explained.ok ? explained.text : explained.message],
        ["icon source", s.source, converted.text],
        picture,
      ];
    });
    assert.deepEqual(found, []);
  };
  const setColours = async (count) => {
    await page.fill("#colours", String(count));
    await page.dispatchEvent("#colours", "change");
  };
  const cardOf = async (file) => (await shown()).find((s) => s.file === file);
  const choosePalette = async (path, name) => {
    if (path) await page.setInputFiles("#palette", path);
    else await page.click("#clear-palette");
    await page.waitForFunction((said) => document.getElementById("palette-name").textContent === said,
      name ? `${name} chosen.` : "None chosen.");
  };
  const photo = "basn2c16.png";
  const before = await cardOf(photo);
  assert.ok(before.pixels && before.status === 0);

  // Off until asked for; typing a count asks for it: 16 colours, then 2
  // dithered.
  assert.equal(await page.isChecked("#use-colours"), false);
  await setColours(16);
  assert.equal(await page.isChecked("#use-colours"), true);
  await check({ colours: 16 });
  const sixteen = await cardOf(photo);
  assert.notEqual(sixteen.pixels, before.pixels);
  assert.match(sixteen.explain, /^qeltool convert --colours 16: reduces it to at most 16 colours$/m);
  await page.check("#dither");
  await setColours(2);
  await check({ colours: 2, dither: true });

  // A palette file, with the count and without it.
  const paletteFile = join(root, "tests", "data", "expected", "pal4.qel");
  const palette = readFileSync(paletteFile);
  await choosePalette(paletteFile, "pal4.qel");
  await setColours(16);
  await check({ colours: 16, dither: true, palette, paletteFile: "pal4.qel" });
  assert.match((await cardOf(photo)).explain,
    /^qeltool convert --palette pal4\.qel: maps each pixel to the nearest of the palette's 12 entries, dithered, and writes that palette as it is$/m);
  await page.uncheck("#use-colours");
  await page.uncheck("#dither");
  await check({ palette, paletteFile: "pal4.qel" });

  // Refused, in the command's words: a palette larger than the count, a
  // count outside 2 to 256, a file with no palette.
  await page.check("#use-colours");
  await setColours(4);
  const tooMany = await cardOf(photo);
  const more = "--palette pal4.qel has 12 entries, more than --colours 4";
  assert.deepEqual([tooMany.status, tooMany.message, tooMany.explain, tooMany.pixels], [2, more, more, null]);
  await choosePalette(null);
  await setColours(1);
  await check({ colours: 1 });
  for (const file of [photo, "pal4.qel"]) {
    const refused = await cardOf(file);
    assert.deepEqual([refused.status, refused.message], [2, "--colours takes a number of colours from 2 to 256, not 1"]);
  }
  // A count left empty is refused, as the command refuses --colours with
  // no number, in the page's words, on every image's card; nothing is
  // offered to download.
  await setColours("");
  const emptied = "the count of colours is empty: type one from 2 to 256 in “Colours”, or untick “Fewer colours”";
  for (const s of (await shown()).filter((s) => s.kind === "image")) {
    assert.deepEqual([s.file, s.status, s.message, s.explain, s.source], [s.file, 2, emptied, emptied, ""]);
  }
  assert.equal(await page.isDisabled("#download-all"), true);
  const rgb = join(root, "tests", "data", "expected", "rgb24.qel");
  await choosePalette(rgb, "rgb24.qel");
  await page.uncheck("#use-colours");
  await check({ palette: readFileSync(rgb), paletteFile: "rgb24.qel" });
  const none = await cardOf(photo);
  assert.deepEqual([none.status, none.message],
    [2, "--palette rgb24.qel has no palette: give an indexed PNG, a BMP of 1, 4 or 8 bits, or an icon source of the indexed form"]);

  // Let go, every card is as it was.
  await choosePalette(null);
  await check({});
  assert.deepEqual(await cardOf(photo), before);
});


test("a size typed in the page gives each card the command's bytes with --size", async () => {
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-size-"));
  const setSize = async (text) => {
    await page.fill("#size", text);
    await page.dispatchEvent("#size", "change");
  };
  try {
    const before = await cards();
    await setSize(" 12x8 ");
    const scaled = await cards();
    let compared = 0;
    const found = mismatches(scaled.map((s) => ({ ...s, label: s.file })), (s) => {
      const c = firsts.get(s.file);
      if (c.kind !== "image") return [];
      writeFileSync(join(folder, c.file), c.bytes);
      const native = spawnSync(nativeQeltool(), ["convert", "--size", "12x8", c.file, "-"], { cwd: folder, encoding: "latin1" });
      if (native.status === 0) compared += 1;
      return [
        ["status", s.status, native.status],
        ["icon source", s.source, native.status === 0 ? native.stdout : ""],
      ];
    });
    assert.deepEqual(found, []);
    assert.ok(compared > 0, "no card converted with --size");
    assert.ok(scaled.some((s) => /^qeltool convert --size 12x8: scales it to fit 12 x 8: \d+ x \d+, Mitchell filter; converts it, to the direct-colour form$/m.test(s.explain ?? "")));
    // Emptied, every card is as it was.
    await setSize("");
    assert.deepEqual(await cards(), before);
  } finally {
    await setSize("");
    rmSync(folder, { recursive: true, force: true });
  }
});

test("the page reads at 320 pixels wide, with nothing to scroll sideways", async () => {
  await page.setViewportSize({ width: 320, height: 800 });
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    view: document.documentElement.clientWidth,
    widest: Math.max(...Array.from(document.querySelectorAll(".card, section, header"), (e) => e.getBoundingClientRect().right)),
  }));
  assert.ok(widths.page <= widths.view, `the page is ${widths.page} pixels wide in ${widths.view}`);
  assert.ok(widths.widest <= widths.view, `something reaches ${widths.widest} pixels in ${widths.view}`);
  await page.setViewportSize({ width: 1000, height: 900 });
});

test("at 320 and 360 pixels wide every control sits with its label", async () => {
  for (const width of [320, 360, 1000]) {
    await page.setViewportSize({ width, height: 800 });
    // Each control of the options and its label: a checkbox's on its line
    // (their boxes share a height), after it; a field's before it on its
    // line, or just above it.
    const apart = await page.evaluate(() =>
      Array.from(document.querySelectorAll(".options input:not([type=file])"), (control) => {
        const label = document.querySelector(`label[for="${control.id}"]`);
        const c = control.getBoundingClientRect();
        const l = label.getBoundingClientRect();
        const oneLine = l.top < c.bottom && c.top < l.bottom;
        // A field's label may stand just above it instead.
        const sits = control.type === "checkbox" ? oneLine && l.left >= c.right
          : (oneLine && l.right <= c.left) || (l.bottom <= c.top + 1 && c.top - l.bottom < 16);
        return sits ? null : `${control.id}: label at ${Math.round(l.left)},${Math.round(l.top)}, control at ${Math.round(c.left)},${Math.round(c.top)}`;
      }).filter((fault) => fault !== null),
    );
    assert.deepEqual(apart, [], `at ${width} pixels`);
  }
  await page.setViewportSize({ width: 1000, height: 900 });
});

test("a screenshot with a few icons", async () => {
  const shot = await context.newPage();
  await shot.goto(pageUrl);
  await shot.waitForFunction(() => document.documentElement.dataset.ready === "yes");
  const files = [
    join(root, "examples", "badge.png"),
    join(root, "tests", "data", "pngsuite", "basn3p08.png"),
    join(root, "examples", "arrow.bmp"),
    join(root, "tests", "data", "expected", "pal4.qel"),
    join(root, "tests", "data", "bmpsuite", "b", "badrle.bmp"),
  ];
  await shot.setInputFiles("#files", files);
  await shot.waitForFunction(() => document.querySelectorAll(".card").length === 5 && document.documentElement.dataset.busy === "no");
  // One name typed; the others made from the file names.
  const palette = shot.locator('.card[data-file="basn3p08.png"] input.name');
  await palette.fill("palette");
  await palette.press("Tab");
  // Eight colours, dithered: the palette PNG's picture as convert writes it, and explain's colours.
  await shot.check("#use-colours");
  await shot.fill("#colours", "8");
  await shot.check("#dither");
  await shot.dispatchEvent("#colours", "change");
  await shot.locator('.card[data-file="basn3p08.png"] details.explain summary').click();
  await shot.locator('.card[data-file="arrow.bmp"] details.source summary').click();
  await shot.screenshot({ path: join(web, "dist", "screenshot.png"), fullPage: true });
  await shot.close();
  assert.ok(readFileSync(join(web, "dist", "screenshot.png")).length > 1000);
});

// A page of its own, given these files; its cards once shown.
async function pageWith(paths) {
  const opened = await context.newPage();
  opened.on("pageerror", (e) => assert.fail(`the page threw: ${e.message}`));
  await opened.goto(pageUrl);
  await opened.waitForFunction(() => document.documentElement.dataset.ready === "yes");
  if (paths.length) {
    await opened.setInputFiles("#files", paths);
    await opened.waitForFunction((n) => document.querySelectorAll(".card").length === n && document.documentElement.dataset.busy === "no",
      paths.length, { timeout: 60000 });
  }
  return opened;
}

test("the picker offers what the module reads, and an SVG file's card says why the page does not draw it", async () => {
  const folder = mkdtempSync(join(tmpdir(), "qeltool-web-svg-"));
  const svg = join(folder, "logo.svg");
  writeFileSync(svg, '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>\n');
  const opened = await pageWith([svg]);
  try {
    const reads = readsOf(nodeModule.formats);
    const extensions = { BMP: [".bmp"], PNG: [".png"], GIF: [".gif"], JPEG: [".jpg", ".jpeg"], WebP: [".webp"], QOI: [".qoi"] };
    const shown = await opened.evaluate(() => ({
      label: document.querySelector('label[for="files"]').textContent,
      header: document.querySelector("header p").textContent.replace(/\s+/g, " "),
      accept: document.getElementById("files").accept,
      note: document.getElementById("svg-note").hidden ? null : document.getElementById("svg-note").textContent.replace(/\s+/g, " "),
      described: document.getElementById("files").getAttribute("aria-describedby"),
    }));
    const and = reads.length > 1 ? `${reads.slice(0, -1).join(", ")} and ${reads.at(-1)}` : reads[0];
    assert.deepEqual(shown, {
      label: `Choose ${reads.join(", ")} or icon source files`,
      header: `${and} images into icon source files, and icon source files back into images. Everything happens in this page, on this machine: it sends nothing anywhere, and it gives the same bytes as the qeltool command.`,
      accept: [...reads.flatMap((k) => extensions[k]), ".svg", ".qel", ".h"].join(","),
      note: "SVG is drawn by the qeltool command only: it draws SVG with librsvg, which this page does not have.",
      described: "svg-note",
    });
    const card = await opened.evaluate(() => {
      const c = document.querySelector(".card");
      return { file: c.dataset.file, status: c.dataset.status, said: c.querySelector(".outcome").textContent, explain: c.querySelector("pre.explain").textContent,
        source: c.querySelector("details.source").hidden, save: c.querySelector("button.save").disabled };
    });
    const explained = nodeModule.explain(readFileSync(svg), { file: "logo.svg" });
    assert.deepEqual(card, {
      file: "logo.svg",
      status: "1",
      said: "Refused: SVG is drawn by the qeltool command only: it draws SVG with librsvg, which this page does not have",
      explain: explained.ok ? explained.text : explained.message,
      source: true,
      save: true,
    });
    // The kind is told by the bytes, not the name: a BMP named .svg converts.
    const named = join(folder, "arrow.svg");
    writeFileSync(named, readFileSync(join(root, "examples", "arrow.bmp")));
    await opened.setInputFiles("#files", [named]);
    await opened.waitForFunction(() => document.querySelectorAll(".card").length === 2 && document.documentElement.dataset.busy === "no");
    const other = opened.locator('.card[data-file="arrow.svg"]');
    assert.deepEqual([await other.getAttribute("data-status"), await other.locator(".outcome").textContent()],
      ["0", (() => {
        const made = nodeModule.convert(readFileSync(named), { file: "arrow.svg" });
        return `Converted: ${Buffer.byteLength(made.text)} bytes of icon source; an array of ${made.icon.bytes} bytes in the program.`;
      })()]);
  } finally {
    await opened.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

// The formats read through a library, each once both the native qeltool
// and the module read it: each file's card as the command says it,
// picture and all.
for (const format of libraryFormats) {
  test(`${format.kind} files are shown as the command says them, picture and all`, { skip: skipOf(format, nodeModule.formats) }, async () => {
    const made = libraryFormatCases(format);
    const plain = made.cases.filter((c) => c.extras === "");
    const opened = await pageWith(plain.map((c) => join(c.dir, c.file)));
    try {
      const shown = await opened.evaluate(() =>
        Array.from(document.querySelectorAll(".card"), (card) => {
          const canvas = card.querySelector("canvas");
          const drawn = canvas.hidden ? null : btoa(Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data, (b) => String.fromCharCode(b)).join(""));
          return {
            file: card.dataset.file,
            status: Number(card.dataset.status),
            message: card.querySelector(".message")?.textContent ?? "",
            explain: card.querySelector("pre.explain")?.textContent ?? null,
            source: card.querySelector("details.source")?.hidden ? "" : card.querySelector("pre.source")?.textContent ?? null,
            caption: card.querySelector(".caption").textContent,
            drawn,
          };
        }),
      );
      assert.deepEqual(shown.map((s) => s.file), plain.map((c) => c.file));
      const found = mismatches(plain, (c) => {
        const s = shown[plain.indexOf(c)];
        const picture = nodeModule.pixels(c.bytes);
        const embedded = c.convert.status === 0 ? nodeModule.pixels(c.convert.text) : null;
        return [
          ["outcome", { status: s.status, message: s.message, line: 0 }, cardOutcome(c)],
          ["explain", s.explain, c.explain.text],
          ["icon source", s.source, c.convert.text],
          ["caption", s.caption, picture.ok ? `${format.kind}, ${picture.width} × ${picture.height}` : ""],
          ["picture", s.drawn, picture.ok && picture.width > 0 && picture.height > 0 ? Buffer.from(picture.rgba).toString("base64") : null],
          ["what convert embeds", embedded ? s.drawn : null, embedded ? Buffer.from(embedded.rgba).toString("base64") : null],
        ];
      });
      assert.deepEqual(found, []);
    } finally {
      await opened.close();
      made.remove();
    }
  });
}

// Last, when every other test has run: all that the browser was asked for.
test("the browser saw no request but file:, data: and blob:", () => {
  assert.ok(requests.some((url) => url === pageUrl));
  assert.deepEqual(requests.filter((url) => !/^(file|data|blob):/.test(url)), []);
});

test("the page's policy refuses every request to the network", async () => {
  const probe = await context.newPage();
  const blocked = [];
  const cdp = await context.newCDPSession(probe);
  await cdp.send("Network.enable");
  cdp.on("Network.loadingFailed", (e) => blocked.push(e.blockedReason));
  await probe.goto(pageUrl);
  await probe.waitForFunction(() => document.documentElement.dataset.ready === "yes");
  const said = await probe.evaluate(async () => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
    const fetched = await fetch("http://127.0.0.1:9/").then(() => "fetched", () => "refused");
    const image = new Image();
    await new Promise((done) => {
      image.onerror = done;
      image.onload = done;
      image.src = "http://127.0.0.1:9/icon.png";
    });
    const style = document.createElement("link");
    style.rel = "stylesheet";
    style.href = "http://127.0.0.1:9/style.css";
    document.head.append(style);
    await new Promise((done) => setTimeout(done, 200));
    return { fetched, violations: violations.sort() };
  });
  await probe.close();
  assert.deepEqual(said, { fetched: "refused", violations: ["connect-src", "img-src", "style-src-elem"] });
  assert.ok(blocked.length > 0 && blocked.every((reason) => reason === "csp"), blocked.join());
});
