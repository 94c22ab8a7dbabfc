// SPDX-License-Identifier: MIT
// Key scripts as the native program reads them (drops --keys SCRIPT, --keys @FILE), for the
// page's ?keys= links and its key files: items KEY@SECONDS in time order split by commas
// (a file: by commas or line ends, comments from a '#' opening a line or after a blank),
// and a last end@SECONDS where the host ended the session. KEY is modifiers grph+ ctrl+ (shift+ only
// before f1..f10 and home), then a printable ASCII character, a name (esc space comma at
// f1..f10 up down left right ins del rollup rolldown home help xfer nfer enter tab bs, in any case)
// or xHH / xHHHH (a character byte, a Shift-JIS pair), or one Shift-JIS character
// written as itself (in UTF-8 in a file). Times are seconds,
// rounded to the clock's cycle (an eighth of a microsecond); keys are drops_key fields.
(function (root) {
  "use strict";
  // Its messages in the page's language (page_language.js), where there is one: the same
  // texts as the native program's.
  const tr = root.dropsLanguage ? root.dropsLanguage.tr : (text, ...values) => {
    let next = 0;
    return text.replace(/\{\}/g, () => String(values[next++]));
  };

  const CYCLES_PER_SECOND = 8e6;
  // The latest time a run takes, as the C API's DROPS_LATEST_TIME_US says: 24 hours.
  const LATEST_SECONDS = 86400;
  const KEY = { character: 0, function: 1, up: 2, down: 3, left: 4, right: 5, insert: 6, delete: 7,
                rollUp: 8, rollDown: 9, homeClear: 10, help: 11, xfer: 12, nfer: 13 };
  const character = (code) => ({ key: KEY.character, character: code, trail: 0, number: 0 });
  const functionKey = (number) => ({ key: KEY.function, character: 0, trail: 0, number });
  const editing = (key) => ({ key, character: 0, trail: 0, number: 0 });
  // [name, key, whether SHIFT gives it a meaning of its own]
  const NAMED = [
    ["esc", character(0x1b), false], ["space", character(0x20), false], ["comma", character(0x2c), false],
    ["at", character(0x40), false], ["enter", character(0x0d), false], ["tab", character(0x09), false],
    ["bs", character(0x08), false],
    ...Array.from({ length: 10 }, (_, i) => [`f${i + 1}`, functionKey(i + 1), true]),
    ["up", editing(KEY.up), false], ["down", editing(KEY.down), false], ["left", editing(KEY.left), false],
    ["right", editing(KEY.right), false], ["ins", editing(KEY.insert), false], ["del", editing(KEY.delete), false],
    ["rollup", editing(KEY.rollUp), false], ["rolldown", editing(KEY.rollDown), false],
    ["home", editing(KEY.homeClear), true], ["help", editing(KEY.help), false],
    ["xfer", editing(KEY.xfer), false], ["nfer", editing(KEY.nfer), false],
  ];
  const MODIFIERS = [["shift+", "shift"], ["grph+", "grph"], ["ctrl+", "ctrl"]];

  // Shift-JIS (as CP932, the WHATWG "shift_jis") both ways: a character to its one or two
  // bytes, from a table made at first use by decoding every byte and pair.
  let cp932 = null;
  function cp932Table() {
    if (cp932) return cp932;
    cp932 = new Map();
    const decoder = new TextDecoder("shift_jis", { fatal: true });
    const add = (bytes) => {
      try {
        const text = decoder.decode(new Uint8Array(bytes));
        if ([...text].length === 1 && !cp932.has(text)) cp932.set(text, bytes);
      } catch { /* not a character */ }
    };
    for (let byte = 0xa1; byte <= 0xdf; ++byte) add([byte]);
    for (let lead = 0x81; lead <= 0xfc; ++lead) {
      if (lead > 0x9f && lead < 0xe0) continue;
      for (let trail = 0x40; trail <= 0xfc; ++trail) if (trail !== 0x7f) add([lead, trail]);
    }
    return cp932;
  }
  function shiftJisCharacter(text) {
    const bytes = cp932Table().get(text);
    if (!bytes) return null;
    return bytes.length === 1 ? character(bytes[0]) : { ...character(bytes[0]), trail: bytes[1] };
  }
  function pairText(lead, trail) {
    try {
      return new TextDecoder("shift_jis", { fatal: true }).decode(new Uint8Array([lead, trail]));
    } catch {
      return null;
    }
  }

  const quoted = (text) => JSON.stringify(text.length > 60 ? `${text.slice(0, 60)}...` : text);

  function parseKey(text) {
    const held = { shift: false, grph: false, ctrl: false };
    for (let found = true; found;) {
      found = false;
      for (const [prefix, modifier] of MODIFIERS) {
        if (text.length <= prefix.length || text.slice(0, prefix.length).toLowerCase() !== prefix) continue;
        if (held[modifier]) throw new Error(tr("{} given twice", quoted(prefix)));
        held[modifier] = true;
        text = text.slice(prefix.length);
        found = true;
      }
    }
    let stroke = null;
    let takesShift = false;
    if (text.length === 1 && text.charCodeAt(0) >= 0x20 && text.charCodeAt(0) <= 0x7e) {
      stroke = character(text.charCodeAt(0));
    } else if (text !== "") {
      const named = NAMED.find(([name]) => name === text.toLowerCase());
      if (named) {
        stroke = { ...named[1] };
        takesShift = named[2];
      }
      const hex = /^[xX]([0-9a-fA-F]{2}|[0-9a-fA-F]{4})$/.exec(text);
      if (!stroke && hex) {
        const value = parseInt(hex[1], 16);
        const [lead, trail] = [value >> 8, value & 0xff];
        if (hex[1].length === 2) {
          stroke = character(value);
        } else if (((lead >= 0x81 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xfc)) &&
                   ((trail >= 0x40 && trail <= 0x7e) || (trail >= 0x80 && trail <= 0xfc))) {
          stroke = { ...character(lead), trail };
        } else {
          throw new Error(tr("unknown key {} (xHHHH is a Shift-JIS pair: a lead byte 81..9F or " +
                             "E0..FC, a trail byte 40..7E or 80..FC)", quoted(text)));
        }
      }
      if (!stroke && [...text].length === 1) stroke = shiftJisCharacter(text);
    }
    if (!stroke) throw new Error(text === "" ? tr("no key before '@'") : tr("unknown key {}", quoted(text)));
    if (held.shift && !takesShift) throw new Error(tr("shift+ goes only with f1..f10 and home"));
    return { ...stroke, ...held };
  }

  // A decimal number of seconds to cycles, rounded to the nearest (halves up).
  function parseSeconds(text) {
    if (text === "") throw new Error(tr("no time after '@'"));
    const match = /^(\d*)(?:\.(\d*))?$/.exec(text);
    if (!match || (match[1] === "" && !match[2])) {
      throw new Error(tr("bad time {} (seconds, a decimal number such as 1.5)", quoted(text)));
    }
    const whole = Number(match[1] || "0");
    const tooLate = () => new Error(tr("time {} is past {} (24 hours), the latest time a run takes", quoted(text), LATEST_SECONDS));
    if (whole > LATEST_SECONDS) throw tooLate();
    const digits = (match[2] || "").slice(0, 12);
    const scale = 10 ** digits.length;
    const fraction = digits ? Number(digits) : 0;
    // Exact in doubles: fraction x 8e6 stays below 2^53 for twelve digits.
    const cycles = whole * CYCLES_PER_SECOND + Math.floor((fraction * CYCLES_PER_SECOND + Math.floor(scale / 2)) / scale);
    if (cycles > LATEST_SECONDS * CYCLES_PER_SECOND) throw tooLate();
    return cycles;
  }

  // One item into `parse` ({ keys: [{ atCycles, key }], end: cycles or null }): KEY@SECONDS
  // in time order, or a last end@SECONDS (the host ended the session then).
  function addItem(parse, item) {
    if (parse.end !== null) throw new Error(tr("after the end (end@{})", formatSeconds(parse.end)));
    const last = parse.keys.length ? parse.keys[parse.keys.length - 1].atCycles : null;
    if (item.startsWith("end@")) {
      const at = parseSeconds(item.slice(4));
      if (last !== null && at < last) throw new Error(tr("before the last key (at {} s)", formatSeconds(last)));
      parse.end = at;
      return;
    }
    if (item === "") throw new Error(tr("empty item (a comma too many? the ',' key is written comma)"));
    const sign = item.lastIndexOf("@");
    if (sign < 0) throw new Error(tr("no '@SECONDS' after the key"));
    const key = parseKey(item.slice(0, sign));
    const atCycles = parseSeconds(item.slice(sign + 1));
    if (last !== null && atCycles < last) {
      throw new Error(tr("at {} s, before the key before it (at {} s); keys go in time order",
                         formatSeconds(atCycles), formatSeconds(last)));
    }
    parse.keys.push({ atCycles, key });
  }

  // A script (--keys SCRIPT): { keys, end }, or an Error naming the bad item.
  function parseKeyScript(script) {
    const parse = { keys: [], end: null, console: "" };
    if (script === "") return parse;
    script.split(",").forEach((item, index) => {
      try {
        addItem(parse, item);
      } catch (error) {
        throw new Error(tr("item {} {}: {}", index + 1, quoted(item), error.message));
      }
    });
    return parse;
  }

  // A key file (--keys @FILE): items split by commas or line ends; a comment from a '#'
  // that opens a line or follows a blank; a "# console: ..." line kept.
  function parseKeyFile(text) {
    const parse = { keys: [], end: null, console: "" };
    if (text.startsWith("\uFEFF")) text = text.slice(1);  // a byte order mark
    const trimmed = (line) => line.replace(/^[ \t]+/, "").replace(/[ \t\r]+$/, "");
    text.split("\n").forEach((raw, index) => {
      let line = raw;
      if (line.startsWith("# console:")) parse.console = trimmed(line.slice("# console:".length));
      for (let at = 0; at < line.length; ++at) {
        if (line[at] === "#" && (at === 0 || line[at - 1] === " " || line[at - 1] === "\t")) {
          line = line.slice(0, at);
          break;
        }
      }
      line = trimmed(line);
      if (line === "") return;
      if (line.endsWith(",")) line = line.slice(0, -1);  // the next line goes on with the list
      for (const part of line.split(",")) {
        const item = trimmed(part);
        try {
          addItem(parse, item);
        } catch (error) {
          throw new Error(`${index + 1}: ${quoted(item)}: ${error.message}`);
        }
      }
    });
    return parse;
  }

  function formatSeconds(cycles) {
    const whole = Math.floor(cycles / CYCLES_PER_SECOND);
    const fraction = String(1e9 + (cycles % CYCLES_PER_SECOND) * (1e9 / CYCLES_PER_SECOND)).slice(1).replace(/0+$/, "");
    return fraction ? `${whole}.${fraction}` : String(whole);
  }

  function formatKey(stroke) {
    const sameKey = (named) => named.key === stroke.key && named.number === stroke.number;
    const takesShift = NAMED.some(([, named, shift]) => shift && sameKey(named));
    let text = (stroke.shift && takesShift ? "shift+" : "") + (stroke.grph ? "grph+" : "") + (stroke.ctrl ? "ctrl+" : "");
    if (stroke.key !== KEY.character) {
      const named = NAMED.find(([, key]) => sameKey(key));
      if (named) return text + named[0];
    }
    if (!stroke.trail) {
      const named = NAMED.find(([, key]) => key.key === KEY.character && key.character === stroke.character);
      if (named) return text + named[0];
      // '#' would start a comment line in a script file.
      if (stroke.character > 0x20 && stroke.character < 0x7f && stroke.character !== 0x23) {
        return text + String.fromCharCode(stroke.character);
      }
      return `${text}x${stroke.character.toString(16).toUpperCase().padStart(2, "0")}`;
    }
    // A pair written as its character when that reads back as the same two bytes.
    const text2 = pairText(stroke.character, stroke.trail);
    const back = text2 && [...text2].length === 1 ? shiftJisCharacter(text2) : null;
    if (back && back.character === stroke.character && back.trail === stroke.trail) return text + text2;
    const pair = (stroke.character << 8) | stroke.trail;
    return `${text}x${pair.toString(16).toUpperCase().padStart(4, "0")}`;
  }

  // A key file as drops --keys @FILE reads it: one item a line, by time, then end@ when
  // the host ended the session, with a line naming the console.
  function formatKeyRecording(keys, end = null, console = "") {
    return "# drops key recording: KEY@SECONDS of virtual time, one a line\n" +
      (console ? `# console: ${console}\n` : "") +
      keys.map(({ atCycles, key }) => `${formatKey(key)}@${formatSeconds(atCycles)}\n`).join("") +
      (end !== null ? `end@${formatSeconds(end)}\n` : "");
  }

  // A script in one line (for a link): the items joined by commas.
  const formatKeyScript = (keys, end = null) =>
    [...keys.map(({ atCycles, key }) => `${formatKey(key)}@${formatSeconds(atCycles)}`),
     ...(end !== null ? [`end@${formatSeconds(end)}`] : [])].join(",");

  const api = { parseKeyScript, parseKeyFile, formatKeyRecording, formatKeyScript, formatKey, formatSeconds,
                CYCLES_PER_SECOND, LATEST_SECONDS };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.dropsKeyScript = api;
})(typeof self !== "undefined" ? self : this);
