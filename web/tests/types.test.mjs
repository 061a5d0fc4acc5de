// The npm package's types (web/npm/qeltool.d.ts) against the module
// itself, with no TypeScript compiler: every call of the interface is
// typed and nothing else is; every option of the library's table
// (src/front/options.cpp) and of api.js is typed on each call that takes
// it, with its type, and no option is typed that none takes; every key of
// every reply, as the calls give them, ok or refused, is typed, and each
// key typed as always there is there; the codes, whom a refusal is about,
// and the filters are those the library has.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import createQeltool from "../dist/qeltool.mjs";
import { root, web } from "./table.mjs";

const typings = readFileSync(join(web, "npm", "qeltool.d.ts"), "utf8").replace(/\/\*\*[^]*?\*\/|\/\/.*$/gm, "");
const qeltool = await createQeltool();

// Each interface's members, its own and those it extends: name -> {type, optional}.
function interfaces() {
  const found = {};
  for (const m of typings.matchAll(/export interface (\w+)(?: extends ([\w, ]+))? \{([^]*?)\n\}/g)) {
    const members = {};
    // One member a line: NAME[?]: TYPE; or NAME(ARGUMENTS): REPLY;
    for (const line of m[3].split("\n").map((l) => l.trim()).filter((l) => l.endsWith(";"))) {
      const member = /^(?:readonly )?(\w+)(\?)?(?:: (.*)|(\(.*));$/.exec(line);
      if (member) members[member[1]] = { type: member[3] ?? member[4], optional: !!member[2], line };
    }
    found[m[1]] = { extends: m[2] ? m[2].split(",").map((s) => s.trim()) : [], own: members };
  }
  const all = (name) => {
    const i = found[name];
    assert.ok(i, `no interface ${name} in qeltool.d.ts`);
    return Object.assign({}, ...i.extends.map(all), i.own);
  };
  return { names: Object.keys(found), all };
}
const types = interfaces();
// The string literals of `export type NAME = "a" | "b"`.
function literals(name) {
  const m = new RegExp(`export type ${name} = ([^;]*);`).exec(typings);
  assert.ok(m, `no type ${name} in qeltool.d.ts`);
  return [...m[1].matchAll(/"([^"]*)"/g)].map((x) => x[1]).sort();
}

test("every call and property of the interface is typed, and nothing else", () => {
  const typed = types.all("Qeltool");
  assert.deepEqual(Object.keys(typed).sort(), Object.keys(qeltool).sort());
  for (const [key, value] of Object.entries(qeltool)) {
    const isCall = typed[key].line.startsWith(`${key}(`);
    assert.equal(isCall, typeof value === "function", `${key}: ${typed[key].line}`);
  }
  assert.match(typings, /export default function createQeltool\(settings\?: Settings\): Promise<Qeltool>;/);
});

// The rows of the library's table: each module name, the jobs that take
// it, and how its value is given.
function tableRows() {
  const source = readFileSync(join(root, "src", "front", "options.cpp"), "utf8");
  const reading = /constexpr unsigned kReading = ([^;]*);/.exec(source)[1];
  const rows = [];
  for (const m of source.matchAll(/\{(?:nullptr|"[^"]*"), (?:nullptr|"[^"]*"), (nullptr|"(\w+)"), ([\w |]+), OptionValue::(\w+),/g)) {
    if (m[1] === "nullptr") continue;
    const jobs = m[3].replace("kReading", reading).split("|").map((j) => j.trim());
    rows.push({ key: m[2], jobs, value: m[4] });
  }
  assert.ok(rows.length >= 10, "the table's rows were not found in options.cpp");
  return rows;
}

test("every option of the table and of api.js is typed on each call that takes it, with its type", () => {
  const byJob = { kConvertJob: ["ConvertOptions", "SetOptions"], kExplainJob: ["ExplainOptions"], kPictureJob: ["PixelsOptions"], kShowJob: [] };
  const kindOf = { None: "boolean", Number: "number", Text: "string", File: "Input" };
  const wanted = {};
  const want = (iface, key, type) => (wanted[iface] ??= {})[key] = type;
  for (const row of tableRows()) {
    for (const job of row.jobs) for (const iface of byJob[job]) want(iface, row.key, kindOf[row.value]);
  }
  // The module's own names, as api.js gives their kinds and bindings.cpp reads them.
  const api = readFileSync(join(web, "api.js"), "utf8");
  const own = Object.fromEntries([...(/const kinds = \{([^}]*)\.\.\.wasm\.optionKinds\(\)/.exec(api)[1]).matchAll(/(\w+): "(\w+)"/g)]
    .map((m) => [m[1], m[2]]));
  assert.deepEqual(Object.keys(own).sort(), ["file", "folder", "manifest", "name", "paletteFile"]);
  want("ConvertOptions", "name", own.name);
  want("ConvertOptions", "file", own.file);
  want("ExplainOptions", "file", own.file);
  want("SetOptions", "manifest", own.manifest);
  want("SetOptions", "folder", own.folder);
  for (const iface of ["ConvertOptions", "ExplainOptions", "PixelsOptions", "SetOptions"]) want(iface, "paletteFile", own.paletteFile);
  want("ManifestOptions", "name", "string");
  want("ManifestOptions", "const", "boolean");
  // The kinds the module itself gives agree with the table's.
  for (const [key, kind] of Object.entries(qeltool.optionKinds)) {
    const row = tableRows().find((r) => r.key === key);
    assert.equal(kind, row ? { None: "boolean", Number: "number", Text: "string", File: "bytes" }[row.value] : own[key], key);
  }
  for (const [iface, keys] of Object.entries(wanted)) {
    const typed = types.all(iface);
    assert.deepEqual(Object.keys(typed).sort(), Object.keys(keys).sort(), iface);
    for (const [key, kind] of Object.entries(keys)) {
      assert.ok(typed[key].optional, `${iface}.${key} is optional`);
      const type = typed[key].type.replace(/ \| null$/, "");
      // A text whose values the library lists may be typed as their union.
      const fits = type === kind || (kind === "string" && /^"[^"]*"( \| "[^"]*")*$/.test(type));
      assert.ok(fits, `${iface}.${key} is typed ${type}, not ${kind}`);
    }
  }
});

test("the filters, the codes and whom a refusal is about are the library's", () => {
  const resize = readFileSync(join(root, "src", "image", "resize.h"), "utf8");
  const filters = [...(/kFilterNames\[\] = \{([^;]*)\};/.exec(resize)[1]).matchAll(/"([^"]+)"/g)].map((m) => m[1]).sort();
  const typed = [...types.all("ReadingOptions").filter.type.matchAll(/"([^"]+)"/g)].map((m) => m[1]).sort();
  assert.deepEqual(typed, filters);
  const bindings = readFileSync(join(web, "bindings.cpp"), "utf8");
  const codes = [...(/const char \*codeName[^]*?\n\}/.exec(bindings)[0]).matchAll(/return "(\w*)";/g)].map((m) => m[1]);
  assert.deepEqual(literals("Code"), [...new Set(["", ...codes])].sort());
  assert.deepEqual(literals("About"), ["input", "output", "request"]);
});

// Each call's replies, ok and refused, by the interface that types them.
function replies() {
  const root_ = (file) => readFileSync(join(root, file));
  const arrow = root_("examples/arrow.bmp");
  const see = root_("tests/data/arrow-see-through.png");
  const words = new TextEncoder().encode("not an image");
  const converted = qeltool.convert(arrow, { name: "arrow" });
  const sets = [qeltool.convertSet([{ file: "a.bmp", bytes: arrow }, { file: "b.png", bytes: see }], { manifest: "icons" }),
    qeltool.convertSet([{ file: "a.bmp", bytes: arrow }, { file: "a.png", bytes: arrow }]),
    qeltool.convertSet([{ file: "a.bmp", bytes: arrow }], { manifest: "icons" })];
  const plans = [qeltool.planSet(["a.bmp", "a.png"]), qeltool.planSet(["a.bmp", { file: "b.bmp", name: "b" }]), qeltool.planSet(["a.bmp"], { colours: 1 })];
  return {
    ConvertReply: [converted, qeltool.convert(words, { file: "x" }), qeltool.convert(arrow, { name: "int" })],
    ExplainReply: [qeltool.explain(arrow), qeltool.explain(words), qeltool.explain(arrow, { background: "red" })],
    UnpackReply: [qeltool.unpack(converted.text, "png"), qeltool.unpack("x", "bmp"), qeltool.unpack("x", "gif")],
    PixelsReply: [qeltool.pixels(see), qeltool.pixels(words), qeltool.pixels(arrow, { checker: 0 })],
    ManifestReply: [qeltool.manifest(["arrow"]), qeltool.manifest([converted, converted])],
    Icon: [converted.icon],
    SetReply: sets,
    PlanReply: [...plans, ...sets.map((s) => s.plan)],
    SetStep: [...sets.flatMap((s) => s.results), ...plans.flatMap((p) => p.refused)],
    PlannedFile: plans.flatMap((p) => p.files),
  };
}

test("every key of every reply is typed, and each typed as always there is there", () => {
  const all = replies();
  for (const [iface, list] of Object.entries(all)) {
    const typed = types.all(iface);
    assert.ok(list.length > 0 && list.some((r) => !("ok" in r) || r.ok) && (iface in { Icon: 1, PlannedFile: 1 } || list.some((r) => !r.ok)), iface);
    for (const reply of list) {
      assert.deepEqual(Object.keys(reply).filter((key) => !(key in typed)), [], `${iface}: untyped keys`);
      const missing = Object.entries(typed).filter(([key, t]) => !t.optional && !(key in reply)).map(([key]) => key);
      assert.deepEqual(missing, [], `${iface}: typed keys missing from ${JSON.stringify(reply).slice(0, 200)}`);
    }
    // A key typed but never given is no key of the reply; but for the
    // bytes of a text longer than a string holds, which robust.test.mjs
    // makes (545 MB of it).
    const seen = new Set(list.flatMap((r) => Object.keys(r)));
    if (iface === "ConvertReply") seen.add("bytes");
    assert.deepEqual(Object.keys(typed).filter((key) => !seen.has(key)), [], `${iface}: typed keys no reply gives`);
  }
  // The values as typed: the statuses, the codes, whom each is about.
  const codes = literals("Code");
  for (const reply of [...all.ConvertReply, ...all.ExplainReply, ...all.UnpackReply, ...all.PixelsReply, ...all.SetStep]) {
    assert.ok([0, 1, 2].includes(reply.status) && codes.includes(reply.code) && literals("About").includes(reply.about));
  }
  assert.ok(all.UnpackReply[0].bytes instanceof Uint8Array && all.PixelsReply[0].rgba instanceof Uint8ClampedArray);
  assert.ok(["indexed", "direct"].includes(all.Icon[0].form));
});
