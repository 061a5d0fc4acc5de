// The page: files dropped or chosen, a card for each (its picture, what
// explain says, its icon source and its size, or why it is refused), the
// command's options as controls, and the downloads. All the converting is
// qeltool's library, in WebAssembly, through the same interface as
// qeltool.mjs; the page only shows what it says.
import createQeltool from "qeltool";
import { zipSync } from "fflate";

const qeltool = await createQeltool();
window.qeltool = qeltool;

const byId = (id) => document.getElementById(id);
const utf8 = new TextEncoder();
// An icon source as it is, byte-order mark and all.
const shownText = new TextDecoder("utf-8", { ignoreBOM: true });
// A text longer than this is shown cut, and given whole by its download.
const kShownText = 1 << 20;
// Small icons are drawn larger, up to this many CSS pixels across.
const kDrawn = 192;

// Every file given, in order: {file, bytes, name (typed), card, ...}.
const items = [];

function el(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === "text") e.textContent = value;
    else e.setAttribute(key, value);
  }
  e.append(...children);
  return e;
}

function taken(option) {
  return qeltool.options.includes(option);
}

// The options as the controls set them, named as the command's. The count
// goes as it is typed, and the library says what it makes of it, as the
// command does; a count left empty with "Fewer colours" ticked is refused
// here, as the command refuses --colours with no number (status 2).
function currentOptions() {
  const o = {};
  if (byId("use-background").checked) o.background = byId("background").value;
  if (taken("colours") && byId("use-colours").checked) {
    if (byId("colours").value.trim() === "") o.emptyCount = true;
    else o.colours = Number(byId("colours").value);
  }
  if (taken("dither") && byId("dither").checked) o.dither = true;
  // The size as it is typed, with the spaces around it left out.
  if (taken("size") && byId("size").value.trim() !== "") o.size = byId("size").value.trim();
  if (taken("palette") && palette) {
    o.palette = palette.bytes;
    o.paletteFile = palette.file;
  }
  if (taken("const") && byId("const").checked) o.const = true;
  if (taken("key") && byId("use-key").checked) o.key = byId("key").value;
  return o;
}
// The palette file chosen: {file, bytes}, or null.
let palette = null;

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = el("a", { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function baseName(file) {
  const dot = file.lastIndexOf(".");
  return dot > 0 ? file.slice(0, dot) : file;
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

function draw(canvas, picture) {
  canvas.hidden = !picture.ok || picture.width === 0 || picture.height === 0;
  if (canvas.hidden) return;
  canvas.width = picture.width;
  canvas.height = picture.height;
  const context = canvas.getContext("2d");
  context.putImageData(new ImageData(picture.rgba, picture.width, picture.height), 0, 0);
  const scale = Math.max(1, Math.floor(kDrawn / Math.max(picture.width, picture.height)));
  canvas.style.width = `${picture.width * scale}px`;
}

function showText(pre, text) {
  const cut = text.length > kShownText;
  pre.textContent = cut ? text.slice(0, kShownText) : text;
  pre.dataset.whole = cut ? "no" : "yes";
  pre.nextElementSibling.hidden = !cut;
}

// The kinds of image this build reads, as --version names them ("BMP",
// "PNG", ...), and whether it reads SVG: the command draws SVG with
// librsvg, which is not built for the page.
const readKinds = (/^reads: (.*?)(?: \(built without [^)]*\))?$/m.exec(qeltool.formats)?.[1] ?? "").split(", ")
  .filter((k) => k !== "icon source");
const readsSvg = readKinds.includes("SVG");
const kSvgRefusal = "SVG is drawn by the qeltool command only: it draws SVG with librsvg, which this page does not have";
// The file names each kind is picked by; .svg too, to say why it is not read.
const kExtensions = { BMP: [".bmp"], PNG: [".png"], GIF: [".gif"], JPEG: [".jpg", ".jpeg"], WebP: [".webp"],
  QOI: [".qoi"], SVG: [".svg"] };

// How to fix a refusal with a code, in terms of this page's controls,
// after what the library found; a code with no control here (the limit of
// pixels) names no fix, and one with none is said as the command says it.
// An SVG file that this page cannot draw says so, and why.
function refusalOf(reply, item) {
  if (item && reply.status === 1 && !readsSvg && qeltool.kind(item.bytes) === "SVG") return kSvgRefusal;
  if (reply.code === "NotOpaque") {
    const them = reply.count === 1 ? "it" : "them";
    return `${reply.found}; tick “Put pixels that are not opaque on a colour” under Options to put ${them} on one`;
  }
  if (reply.code === "TooManyPixels") return reply.found;
  if (reply.code === "EmptyCount") return kEmptyCount;
  return reply.message;
}
// What the page says of "Fewer colours" ticked with no count, in the
// words of its controls.
const kEmptyCount = "the count of colours is empty: type one from 2 to 256 in “Colours”, or untick “Fewer colours”";
const kEmptyCountReply = { ok: false, status: 2, line: 0, code: "EmptyCount", message: kEmptyCount, text: "" };

// The outcome line: done, or refused with where and why (of `item`'s file).
function showOutcome(card, reply, done, item) {
  const outcome = card.querySelector(".outcome");
  card.dataset.status = String(reply.status);
  outcome.replaceChildren();
  if (reply.ok) {
    outcome.append(el("span", { class: "verdict ok", text: done }));
    return;
  }
  outcome.append(el("span", { class: "verdict refused", text: "Refused: " }));
  if (reply.line) outcome.append(el("span", { class: "where", text: `line ${reply.line}: ` }));
  outcome.append(el("span", { class: "message", text: refusalOf(reply, item) }));
}

function makeCard(item) {
  const id = `card-${items.length}`;
  const heading = el("h3", { id: `${id}-heading`, text: item.file });
  const canvas = el("canvas", { role: "img", "aria-label": `${item.file}, as the icon source holds it` });
  const figure = el("figure", {}, canvas, el("figcaption", { class: "caption" }));
  const card = el("li", { class: "card", id, "aria-labelledby": heading.id, "data-file": item.file });
  const outcome = el("p", { class: "outcome" });
  const buttons = el("div", { class: "actions" });
  const facts = el("div", { class: "facts" }, outcome, buttons);
  const remove = el("button", { type: "button", class: "remove", text: "Remove" });
  remove.setAttribute("aria-label", `Remove ${item.file}`);
  remove.addEventListener("click", () => {
    items.splice(items.indexOf(item), 1);
    card.remove();
    summarise();
    byId("files").focus();
  });
  card.append(heading, el("div", { class: "body" }, figure, facts));
  item.card = card;
  item.canvas = canvas;
  item.buttons = buttons;
  item.remove = remove;
  return card;
}

function textBlock(item, summary, kind) {
  const pre = el("pre", { tabindex: "0", class: kind });
  const details = el("details", { class: kind }, el("summary", { text: summary }), pre,
    el("p", { class: "cut", text: "Shown only in part: the download holds it whole.", hidden: "" }));
  item.card.append(details);
  return pre;
}

// An image: its picture, what explain says, and its icon source.
function renderImage(item, options, picture) {
  const card = item.card;
  if (!item.nameInput) {
    const input = el("input", { type: "text", class: "name", spellcheck: "false", autocomplete: "off",
      id: `${card.id}-name` });
    input.value = item.name;
    input.addEventListener("change", () => {
      item.name = input.value;
      render(item);
      summarise();
    });
    const label = el("label", { for: input.id, text: "Icon name " });
    card.querySelector(".facts").prepend(el("p", { class: "naming" }, label, input));
    item.nameInput = input;
    item.explainText = textBlock(item, "What the file is (explain)", "explain");
    item.sourceText = textBlock(item, "Icon source", "source");
    item.save = el("button", { type: "button", class: "save" });
    item.buttons.append(item.save, item.remove);
    item.save.addEventListener("click", () => download(item.converted.icon.file, item.converted.text, "text/plain"));
  }
  const { emptyCount, ...asked } = options;
  const given = { ...asked, file: item.file };
  if (item.name !== "") given.name = item.name;
  const converted = emptyCount ? { ...kEmptyCountReply, name: item.name } : qeltool.convert(item.bytes, given);
  const explained = emptyCount ? kEmptyCountReply : qeltool.explain(item.bytes, { ...asked, file: item.file });
  item.converted = converted;
  // An empty field: the name made from the file's name.
  item.nameInput.placeholder = item.name === "" ? converted.name : "";
  card.dataset.kind = "image";
  draw(item.canvas, picture);
  const size = utf8.encode(converted.text).length;
  card.dataset.bytes = String(size);
  item.done = converted.ok
    ? `Converted: ${plural(size, "byte", "bytes")} of icon source; an array of ${plural(converted.icon.bytes, "byte", "bytes")} in the program.`
    : "";
  item.clash = null;
  showOutcome(card, converted, item.done, item);
  card.querySelector(".caption").textContent = picture.ok ? `${picture.format}, ${picture.width} × ${picture.height}` : "";
  // Refused (as what was asked, the colours), explain prints only why.
  showText(item.explainText, explained.ok ? explained.text : explained.message);
  showText(item.sourceText, converted.text);
  item.sourceText.closest("details").hidden = !converted.ok;
  item.save.textContent = converted.ok ? `Download ${converted.icon.file}` : "Download";
  item.save.disabled = !converted.ok;
}

// An icon source: its picture, and the image it came from, to download.
function renderIconSource(item, picture) {
  const card = item.card;
  if (!item.sourceText) {
    item.sourceText = textBlock(item, "Icon source", "source");
    for (const format of ["png", "bmp"]) {
      const button = el("button", { type: "button", class: `save-${format}`,
        text: `Download ${baseName(item.file)}.${format}` });
      button.addEventListener("click", () => {
        const made = qeltool.unpack(item.bytes, format);
        if (made.ok) download(`${baseName(item.file)}.${format}`, made.bytes, `image/${format}`);
      });
      item.buttons.append(button);
    }
    item.buttons.append(item.remove);
  }
  card.dataset.kind = "icon source";
  draw(item.canvas, picture);
  showOutcome(card, picture, `An icon source of ${picture.width} × ${picture.height} pixels.`);
  card.querySelector(".caption").textContent = picture.ok ? `icon source, ${picture.width} × ${picture.height}` : "";
  showText(item.sourceText, shownText.decode(item.bytes));
  for (const button of item.buttons.querySelectorAll("[class^=save-]")) button.disabled = !picture.ok;
}

function render(item) {
  const options = currentOptions();
  const { emptyCount, ...drawn } = options;
  const picture = qeltool.pixels(item.bytes, drawn);
  // Colour options refused before the file is read say nothing of what it
  // is: then it is what it was read as without them.
  if (picture.format !== "") item.format = picture.format;
  else item.format ??= qeltool.pixels(item.bytes).format;
  if (item.format === "icon source") renderIconSource(item, picture);
  else renderImage(item, options, picture);
}

// The images that convert, as the set the .zip holds: each {file, bytes,
// name}, the name as typed ("" to make one).
function setOfImages() {
  const set = items.filter((i) => i.card.dataset.kind === "image" && i.converted.ok);
  return { set, files: set.map((i) => ({ file: i.file, bytes: i.bytes, name: i.name })) };
}

// The set planned as the command plans it: a clash is said on both cards
// (the library's words, about the later file), and nothing is offered
// until it is mended; a card no longer in a clash shows its own outcome.
function planClashes() {
  const { set, files } = setOfImages();
  const plan = files.length ? qeltool.planSet(files.map(({ file, name }) => ({ file, name }))) : { refused: [] };
  const clashes = new Map();
  for (const r of plan.refused) {
    if (r.code !== "Clash") continue;
    const said = { ...r, message: `${r.file}: ${r.message}` };
    for (const index of [r.index, r.other]) if (!clashes.has(set[index])) clashes.set(set[index], said);
  }
  for (const item of set) {
    const clash = clashes.get(item) ?? null;
    if (clash === item.clash) continue;
    item.clash = clash;
    showOutcome(item.card, clash ?? item.converted, item.done, item);
    item.save.disabled = clash !== null;
  }
  return clashes.size;
}

function summarise() {
  const clashes = planClashes();
  const images = items.filter((i) => i.card.dataset.kind !== "icon source");
  const converted = images.filter((i) => i.converted.ok && !i.clash).length;
  const sources = items.length - images.length;
  const parts = [];
  if (images.length) parts.push(`${plural(images.length, "image", "images")}, ${converted} converted, ${images.length - converted} refused`);
  if (sources) parts.push(plural(sources, "icon source", "icon sources"));
  byId("summary").textContent = items.length ? `${plural(items.length, "file", "files")}: ${parts.join("; ")}.` : "No files yet.";
  byId("download-all").disabled = converted === 0 || clashes > 0;
  byId("clear").disabled = items.length === 0;
}

// One file at a time, letting the page draw between them.
let queue = Promise.resolve();
function add(files) {
  const list = Array.from(files);
  document.documentElement.dataset.busy = "yes";
  queue = queue.then(async () => {
    for (const file of list) {
      const item = { file: file.name, bytes: new Uint8Array(await file.arrayBuffer()), name: "" };
      byId("results").append(makeCard(item));
      items.push(item);
      try {
        render(item);
      } catch (error) {
        // The library itself failed (out of the memory a page may have):
        // said on the card, and the other files go on.
        showOutcome(item.card, { ok: false, status: 1, line: 0, message: String(error.message || error) });
        item.card.dataset.kind = "failed";
        item.converted = { ok: false };
      }
      summarise();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    document.documentElement.dataset.busy = "no";
  });
  return queue;
}

function renderAll() {
  for (const item of items) if (item.card.dataset.kind !== "failed") render(item);
  summarise();
}

// Every converted icon source, and the manifest of them all (icons.h and
// icons.c), in one .zip: what `qeltool convert -o DIR --manifest icons`
// writes for them, by the library's set job.
function downloadAll() {
  const { files: set } = setOfImages();
  const { emptyCount, ...options } = currentOptions();
  if (emptyCount) return summarise();
  const done = qeltool.convertSet(set, { ...options, manifest: "icons" });
  if (done.status === 2) return summarise();
  const files = {};
  for (const { file, text } of done.written) files[file] = utf8.encode(text);
  download("icons.zip", zipSync(files, { level: 6 }), "application/zip");
  const sources = plural(done.written.filter((w) => w.file.endsWith(".qel")).length, "icon source", "icon sources");
  const failed = done.results.find((r) => !r.ok);
  byId("summary").textContent = done.ok
    ? `icons.zip: ${sources} and the manifest.`
    : `icons.zip: ${sources}; no manifest (${failed.file}: ${refusalOf(failed)}).`;
}

// The options this build does not take yet are shown, and said to be so.
for (const block of document.querySelectorAll("[data-option]")) {
  if (taken(block.dataset.option)) continue;
  for (const control of block.matches("input") ? [block] : block.querySelectorAll("input")) control.disabled = true;
  if (block.classList.contains("option")) block.append(el("span", { class: "hint", text: " (not in this build yet)" }));
}

byId("files").addEventListener("change", async (e) => {
  await add(e.target.files);
  e.target.value = "";
});
for (const id of ["use-background", "background", "use-colours", "colours", "dither", "const"]) {
  byId(id).addEventListener("change", renderAll);
}
byId("size").addEventListener("change", renderAll);
for (const id of ["use-key", "key"]) byId(id).addEventListener("change", renderAll);
// Typing a count asks for fewer colours: the box is ticked as it is typed.
byId("colours").addEventListener("input", () => {
  if (!byId("use-colours").checked) byId("use-colours").checked = true;
});
// A palette chosen stays until another is, or it is let go.
function choosePalette(chosen) {
  palette = chosen;
  byId("palette-name").textContent = chosen ? `${chosen.file} chosen.` : "None chosen.";
  byId("clear-palette").disabled = !chosen;
  renderAll();
}
byId("palette").addEventListener("change", async (e) => {
  const file = e.target.files[0];
  if (!file) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  e.target.value = "";
  choosePalette({ file: file.name, bytes });
});
byId("clear-palette").addEventListener("click", () => {
  choosePalette(null);
  byId("palette").focus();
});
byId("download-all").addEventListener("click", downloadAll);
byId("clear").addEventListener("click", () => {
  items.length = 0;
  byId("results").replaceChildren();
  summarise();
});
document.addEventListener("dragover", (e) => {
  e.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", (e) => {
  if (e.relatedTarget === null) document.body.classList.remove("dragging");
});
document.addEventListener("drop", (e) => {
  e.preventDefault();
  document.body.classList.remove("dragging");
  if (e.dataTransfer.files.length) add(e.dataTransfer.files);
});

byId("formats").textContent = `This page ${qeltool.formats.trim().replace(/\n/g, "; ")}.`;
// What the picker offers: the kinds read, in words and by their file names.
const inWords = (kinds, last) => (kinds.length > 1 ? `${kinds.slice(0, -1).join(", ")} ${last} ${kinds.at(-1)}` : kinds.join(""));
byId("reads-images").textContent = inWords(readKinds, "and");
byId("reads-files").textContent = readKinds.join(", ");
byId("svg-note").hidden = readsSvg;
if (readKinds.every((k) => k in kExtensions)) {
  const picked = [...readKinds, "SVG"].flatMap((k) => kExtensions[k]);
  byId("files").accept = [...new Set([...picked, ".qel", ".h"])].join(",");
}
document.documentElement.dataset.busy = "no";
document.documentElement.dataset.ready = "yes";
