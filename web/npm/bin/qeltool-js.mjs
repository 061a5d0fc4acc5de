#!/usr/bin/env node
// qeltool-js: qeltool's jobs on files, through the module, for a machine
// without the native command. Each job is one call of the module's, and
// what the call gives is told as the command tells it: "qeltool-js: FILE:
// reason" (FILE:LINE: in an icon source; a usage error with no file and
// a line that points at --help), with the call's status. What the module
// does not do is refused with status 2: show (it draws in the terminal)
// and the options of the native command alone (-j, --max-pixels, --fixes).
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";

import createQeltool from "../qeltool.mjs";

const me = "qeltool-js";
const packageJson = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8"));
const usageText = `Usage: ${me} convert [OPTIONS] IN [OUT.qel [NAME]]
       ${me} convert [OPTIONS] -o DIR [--manifest NAME] IN...
       ${me} explain [OPTIONS] IN
       ${me} unpack IN.qel OUT.bmp|OUT.png
       ${me} --help | --version
OPTIONS are qeltool's, each as --OPTION VALUE or --OPTION=VALUE:
  --background RRGGBB, --const, --prefix P, --colours N, --palette FILE,
  --dither, --frame N, --size WxH, --filter NAME (see man qeltool).
IN may be - for standard input, OUT - for standard output. The jobs are
qeltool's module's, with its texts, messages and statuses; show, -j,
--max-pixels and --fixes need the native qeltool.
`;

// Control characters in messages shown escaped as \xHH, as the command
// shows them, so that none reaches the terminal.
function escaped(text) {
  return text.replace(/[\x00-\x1f\x7f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, "0")}`);
}
function usage(problem) {
  process.stderr.write(`${me}: ${escaped(problem)}\nTry '${me} --help'.\n`);
  return 2;
}
function fail(file, reason, status = 1) {
  process.stderr.write(`${me}: ${escaped(file)}: ${escaped(reason)}\n`);
  return status;
}
// A reply that is not ok, told about the file it concerns.
function told(reply, input, output) {
  if (reply.ok) return 0;
  if (reply.about === "request") return usage(reply.message);
  const file = reply.about === "output" ? output : reply.line ? `${input}:${reply.line}` : input;
  return fail(file, reply.message, reply.status);
}

function readInput(path) {
  try {
    return { bytes: path === "-" ? readFileSync(0) : readFileSync(path) };
  } catch (error) {
    return { status: fail(path, `cannot open: ${reasonOf(error)}`) };
  }
}
function reasonOf(error) {
  const words = { ENOENT: "No such file or directory", EACCES: "Permission denied", EISDIR: "Is a directory" };
  return words[error.code] ?? error.message;
}
// OUT written whole: standard output, a device or a pipe given the bytes
// at once, any other file replaced in one step.
function writeOutput(path, bytes) {
  try {
    if (path === "-") {
      writeFileSync(1, bytes);
      return 0;
    }
    if (existsSync(path) && !statSync(path).isFile()) {
      writeFileSync(path, bytes);
      return 0;
    }
    const temporary = join(dirname(path), `.${basename(path)}.${process.pid}.tmp`);
    try {
      writeFileSync(temporary, bytes);
      renameSync(temporary, path);
    } finally {
      rmSync(temporary, { force: true });
    }
    return 0;
  } catch (error) {
    return fail(path, `cannot write: ${reasonOf(error)}`);
  }
}

// The options of `job` in `args`, spelled as the command spells them, by
// the names the module takes (kinds: its option's type), anywhere before
// "--"; the rest are the job's files.
const commandOnly = ["-j", "--jobs", "--max-pixels", "--fixes", "--rows", "--colour", "--color"];
function parse(job, args, kinds) {
  const options = {};
  const files = [];
  let dir = null;
  let manifest = null;
  let help = false;
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === "--") {
      files.push(...args.slice(i + 1));
      break;
    }
    if (arg === "--help" || arg === "-h") help = true;
    if (help) break;
    if (arg === "-" || !arg.startsWith("-")) {
      files.push(arg);
      continue;
    }
    const equals = arg.indexOf("=");
    const name = equals > 0 ? arg.slice(0, equals) : arg;
    const joined = equals > 0 ? arg.slice(equals + 1) : null;
    const value = () => {
      if (joined !== null) return joined;
      if (i + 1 === args.length) throw new Error(`${name} takes a value`);
      return args[++i];
    };
    if (job === "convert" && (name === "-o" || name === "--output-dir")) {
      dir = value();
      continue;
    }
    if (job === "convert" && arg.startsWith("-o") && !arg.startsWith("--")) {
      dir = arg.slice(2);
      continue;
    }
    if (job === "convert" && name === "--manifest") {
      manifest = value();
      continue;
    }
    if (commandOnly.includes(name)) throw new Error(`${name} needs the native qeltool`);
    const key = name === "--colors" ? "colours" : name.slice(2);
    const kind = name.startsWith("--") && key !== "name" && key !== "file" && key !== "paletteFile" ? kinds[key] : undefined;
    if (kind === undefined || (job === "unpack")) throw new Error(`${job} has no option ${arg}`);
    if (kind === "boolean") {
      if (joined !== null) throw new Error(`${name} takes no value`);
      options[key] = true;
    } else if (kind === "number") {
      const text = value();
      // A count as its digits; any other text is for the module to refuse,
      // which it is given as a number that cannot be one.
      if (!/^(0|[1-9][0-9]{0,14})$/.test(text)) throw new Error(`${name} takes a number, not "${text}"`);
      options[key] = Number(text);
    } else if (key === "palette") {
      options.paletteFile = value();
    } else {
      options[key] = value();
    }
  }
  return { options, files, dir, manifest, help };
}

// The palette's file as bytes, as the module takes it, and read first,
// as the command reads it: the module reads it before the image, so that
// with no image it says what an empty one says, or the palette's refusal,
// which is told about the palette's file.
function withPalette(qeltool, options) {
  if (options.paletteFile === undefined) return 0;
  const read = readInput(options.paletteFile);
  if (read.status !== undefined) return read.status;
  options.palette = read.bytes;
  const none = new Uint8Array(0);
  const palette = qeltool.pixels(none, { palette: options.palette, paletteFile: options.paletteFile });
  if (palette.message === qeltool.pixels(none).message) return 0;
  return told(palette, options.paletteFile, options.paletteFile);
}

function convert(qeltool, { options, files, dir, manifest }) {
  if (dir !== null) return convertSet(qeltool, options, files, dir, manifest);
  if (manifest !== null) return usage("--manifest goes with -o DIR");
  if (files.length < 1 || files.length > 3) return usage("convert takes IN [OUT.qel [NAME]], or -o DIR IN...");
  const [input, given, name] = files;
  if (files.length === 1 && input === "-") return usage("convert - takes OUT: standard input has no name to make one of");
  const output = given ?? `${basename(input).replace(/\.[^.]*$/, "")}.qel`;
  const paletteStatus = withPalette(qeltool, options);
  if (paletteStatus !== 0) return paletteStatus;
  if (name === undefined && output === "-" && input === "-") return usage("convert - - takes NAME: no file has a name to make one of");
  const read = readInput(input);
  if (read.status !== undefined) return read.status;
  const call = { ...options, ...(name !== undefined ? { name } : { file: output === "-" ? input : output }) };
  const reply = qeltool.convert(read.bytes, call);
  if (!reply.ok) return told(reply, input, output);
  return writeOutput(output, reply.text ?? reply.bytes);
}

function convertSet(qeltool, options, files, dir, manifest) {
  if (dir === "" || dir === "-") return usage(`-o takes a folder, not "${dir}"`);
  if (files.length === 0) return usage("-o DIR takes at least one IN");
  const paletteStatus = withPalette(qeltool, options);
  if (paletteStatus !== 0) return paletteStatus;
  const set = [];
  for (const file of files) {
    const read = readInput(file);
    if (read.status !== undefined) return read.status;
    set.push({ file, bytes: read.bytes });
  }
  // Each path the module gives is within DIR, as the command's are.
  const done = qeltool.convertSet(set, { ...options, folder: dir, ...(manifest !== null ? { manifest } : {}) });
  if (done.written.length > 0) {
    try {
      mkdirSync(dir, { recursive: true });
    } catch (error) {
      return fail(dir, `cannot make the folder: ${reasonOf(error)}`);
    }
  }
  let status = done.status;
  for (const { file, text } of done.written) status = Math.max(status, writeOutput(file, text));
  for (const step of done.results) {
    if (!step.ok) told(step, step.file, step.file);
  }
  // The line that ends a set with failures, about the folder.
  if (done.summary) fail(dir, done.summary, status);
  return status;
}

function explain(qeltool, { options, files }) {
  if (files.length !== 1) return usage("explain takes IN");
  const paletteStatus = withPalette(qeltool, options);
  if (paletteStatus !== 0) return paletteStatus;
  const read = readInput(files[0]);
  if (read.status !== undefined) return read.status;
  const reply = qeltool.explain(read.bytes, { ...options, file: files[0] });
  if (!reply.ok) return told(reply, files[0], "standard output");
  process.stdout.write(reply.text);
  return reply.converts ? 0 : 1;
}

function unpack(qeltool, { files }) {
  if (files.length !== 2) return usage("unpack takes IN.qel OUT.bmp|OUT.png");
  const [input, output] = files;
  const format = output === "-" ? "bmp" : /\.png$/i.test(output) ? "png" : /\.bmp$/i.test(output) ? "bmp" : null;
  if (format === null) {
    return fail(output, "unpack writes a BMP (OUT.bmp), a PNG (OUT.png, in any case) or - (standard output)", 2);
  }
  const read = readInput(input);
  if (read.status !== undefined) return read.status;
  const reply = qeltool.unpack(read.bytes, format);
  if (!reply.ok) return told(reply, input, output);
  return writeOutput(output, reply.bytes);
}

async function main(args) {
  const [job, ...rest] = args;
  if (job === undefined) return usage("no subcommand given");
  if (job === "--help" || job === "-h" || job === "help") {
    process.stdout.write(usageText);
    return 0;
  }
  const qeltool = await createQeltool();
  if (job === "--version") {
    if (rest.length > 0) return usage("--version takes nothing more");
    process.stdout.write(`${me} ${packageJson.version}\n${qeltool.formats}`);
    return 0;
  }
  const jobs = { convert, explain, unpack };
  if (job === "show") return usage("show draws in the terminal, which the module does not: it needs the native qeltool");
  if (!Object.hasOwn(jobs, job)) return usage(`no subcommand "${job}"`);
  let parsed;
  try {
    parsed = parse(job, rest, qeltool.optionKinds);
  } catch (error) {
    return usage(error.message);
  }
  if (parsed.help) {
    process.stdout.write(usageText);
    return 0;
  }
  return jobs[job](qeltool, parsed);
}

process.exitCode = await main(process.argv.slice(2));
