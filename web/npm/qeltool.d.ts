// The types of qeltool's module: its factory, every call, the options each
// takes and the reply each gives (see the README). Every call runs at once,
// in the module's memory; none throws but for a value of the wrong type
// (a TypeError).

/** Bytes as every call takes them; a Node.js Buffer is a Uint8Array. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;
/** Bytes, or a text (an icon source, an SVG), taken as its UTF-8 bytes. */
export type Input = Bytes | string;

/** The code of a refusal, by which a page words its own fix; "" for none. */
export type Code = "" | "NotOpaque" | "TooManyPixels" | "NotRead" | "Unavailable" | "Clash" | "BadOption";

/** Whom a refusal is about: what was asked, the input, or the output. */
export type About = "request" | "input" | "output";

/** What every call but manifest's texts, kind and the plans says. */
export interface Reply {
  ok: boolean;
  /** The command's status: 0, 1 when an input or an output fails, 2 for a usage error. */
  status: 0 | 1 | 2;
  /** The command's message without its "qeltool: FILE: " head; "" when ok. */
  message: string;
  /** What the library found, without the command's fix. */
  found: string;
  code: Code;
  /** How many of what the refusal counts (pixels that are not opaque, ...). */
  count: number;
  /** The line of an icon source the refusal is about; 0 for none. */
  line: number;
  about: About;
}

/** The options of every job that reads an image. */
export interface ReadingOptions {
  /** "RRGGBB" or "#RRGGBB": what is not opaque is put on it. */
  background?: string | null;
  /** 2 to 256: the indexed form with at most this many colours. */
  colours?: number | null;
  /** The same as colours, as the command takes --colors. */
  colors?: number | null;
  /** Dither where pixels change. */
  dither?: boolean | null;
  /** The bytes (or text) of a palette's file: an indexed PNG, a BMP with a palette, an indexed icon source. */
  palette?: Input | null;
  /** The palette's file's name in what is said; "-" when not given. */
  paletteFile?: string | null;
  /** The frame of an animation, from 0. */
  frame?: number | null;
  /** "WxH" or "N": the box the image is scaled to fit. */
  size?: string | null;
  /** The resampling filter of size. */
  filter?: "mitchell" | "catmull-rom" | "b-spline" | "triangle" | "box" | null;
  /** "RRGGBB" or "#RRGGBB": each pixel below half alpha takes this colour, which a program skips; every other is opaque. */
  key?: string | null;
  /** The most pixels an image may have (--max-pixels). */
  maxPixels?: number | null;
}

export interface ConvertOptions extends ReadingOptions {
  /** The icon's name, given whole. */
  name?: string | null;
  /** The name of the file the bytes came from, to make the name of by the name rule. */
  file?: string | null;
  /** What a made name begins with. */
  prefix?: string | null;
  /** const unsigned char arrays. */
  const?: boolean | null;
}

export interface ExplainOptions extends ReadingOptions {
  /** The file's name in the text; "-" when not given. */
  file?: string | null;
}

export interface PixelsOptions extends ReadingOptions {
  /** The checkerboard's squares, 1 to 65536 pixels wide. */
  checker?: number | null;
}

export interface ManifestOptions {
  /** The manifest's name, "icons" when not given. */
  name?: string | null;
  const?: boolean | null;
}

/** The options of a set: convert's, but name and file, and the manifest. */
export interface SetOptions extends ReadingOptions {
  prefix?: string | null;
  const?: boolean | null;
  /** Also the NAME.h and NAME.c of --manifest NAME. */
  manifest?: string | null;
  /** The folder (-o DIR) every path and message is within; none when not given. */
  folder?: string | null;
}

/** An icon as a manifest tells it. */
export interface Icon {
  name: string;
  /** Its icon source's file, as `qeltool convert IN` names it. */
  file: string;
  width: number;
  height: number;
  form: "indexed" | "direct";
  /** The key colour as 0xRRGGBB, -1 for none. */
  key: number;
  /** The key's palette index, -1 for none or in the direct form. */
  keyIndex: number;
  /** The file name of the image it was made from. */
  source: string;
  /** The array's size in bytes: what the program carries. */
  bytes: number;
}

export interface ConvertReply extends Reply {
  /** The icon source; "" when refused; null where it is longer than a string holds (then in bytes). */
  text: string | null;
  /** The icon source's UTF-8, where text is null. */
  bytes?: Uint8Array;
  /** The icon's name, given or made. */
  name: string;
  /** When ok: what a manifest tells of it. */
  icon?: Icon;
}

export interface ExplainReply extends Reply {
  text: string;
  /** Whether convert converts it. */
  converts: boolean;
}

export interface UnpackReply extends Reply {
  /** The PNG or BMP file's bytes; empty when refused. */
  bytes: Uint8Array;
}

export interface PixelsReply extends Reply {
  width: number;
  height: number;
  /** Red, green, blue and alpha for each pixel, rows top first, for a canvas. */
  rgba: Uint8ClampedArray;
  /** The kind read: "BMP", "PNG", "GIF", "JPEG", "WebP", "QOI" or "icon source". */
  format: string;
}

export interface ManifestReply extends Reply {
  /** NAME.h */
  h: string;
  /** NAME.c */
  c: string;
}

/** A file of a set, with its bytes. */
export interface SetFile {
  file: string;
  bytes: Input;
  /** The icon's name, given whole; else made from the file's name. */
  name?: string | null;
}

/** A file of a plan. */
export interface PlannedFile {
  file: string;
  /** The icon source it is written to. */
  out: string;
  name: string;
}

/** A step of a set: a file's outcome, or a refusal of the plan. */
export interface SetStep extends Reply {
  /** The input, or for an output the icon source, it is about. */
  file: string;
  /** Its index among the files; -1 for none. */
  index: number;
  /** The file it clashes with; -1 for none. */
  other: number;
}

export interface PlanReply {
  ok: boolean;
  status: 0 | 1 | 2;
  /** Each clash, or what was asked wrongly. */
  refused: SetStep[];
  files: PlannedFile[];
}

export interface SetReply {
  ok: boolean;
  status: 0 | 1 | 2;
  plan: PlanReply;
  /** What the command tells: each file's, in order, or the plan's refusals. */
  results: SetStep[];
  /** The files the folder would then hold, in the order written. */
  written: { file: string; text: string }[];
  /** The line the command ends a set with failures with; "" for none. */
  summary: string;
}

export interface Qeltool {
  convert(bytes: Input, options?: ConvertOptions | null): ConvertReply;
  explain(bytes: Input, options?: ExplainOptions | null): ExplainReply;
  unpack(source: Input, format: "png" | "bmp"): UnpackReply;
  pixels(bytes: Input, options?: PixelsOptions | null): PixelsReply;
  /** Each icon by the name of one converted here, as convert's reply tells it, or that reply. */
  manifest(names: Iterable<string | Icon | ConvertReply>, options?: ManifestOptions | null): ManifestReply;
  planSet(files: (string | { file: string; name?: string | null })[], options?: SetOptions | null): PlanReply;
  convertSet(files: SetFile[], options?: SetOptions | null): SetReply;
  /** The kind of image the first bytes tell ("PNG", "SVG"), read here or not; "" for none. */
  kind(bytes: Input): string;
  /** The convert options this build takes: "name", then the others. */
  readonly options: string[];
  /** The type of each option's value, by its name (palette: "bytes"). */
  readonly optionKinds: Record<string, "string" | "number" | "boolean" | "bytes">;
  /** What this build reads and writes, as qeltool --version says after its first line. */
  readonly formats: string;
}

/** Settings passed on to emscripten's factory (print, printErr, ...). */
export interface Settings {
  print?: (text: string) => void;
  printErr?: (text: string) => void;
  [setting: string]: unknown;
}

/** Makes the interface: the WebAssembly compiled, its memory its own. */
export default function createQeltool(settings?: Settings): Promise<Qeltool>;
