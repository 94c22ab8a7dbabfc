// SPDX-License-Identifier: MIT
// Key scripts as the native program reads and writes them (drops --keys SCRIPT, --keys
// @FILE), for the page's ?keys= links and its key files. Reading goes through the
// program's own parser in the WebAssembly build (drops_web_read_keys), so that the page and
// drops --keys take the same texts alike and say the same about a bad one, in the page's
// language; writing is done here, in the format that parser reads (tests hold the two to
// each other and to drops --keys). A script is items KEY@SECONDS in time order split by
// commas (a file: by commas or line ends, comments from a '#' opening a line or after a
// blank), and a last end@SECONDS where the host ended the session; keys are drops_key
// fields, times cycles of the clock (an eighth of a microsecond).
(function (root) {
  "use strict";

  const CYCLES_PER_SECOND = 8e6;
  // The latest time a run takes, as the C API's DROPS_LATEST_TIME_US says: 24 hours.
  const LATEST_SECONDS = 86400;
  const KEY = { character: 0, function: 1, up: 2, down: 3, left: 4, right: 5, insert: 6, delete: 7,
                rollUp: 8, rollDown: 9, homeClear: 10, help: 11, xfer: 12, nfer: 13 };
  const character = (code) => ({ key: KEY.character, character: code, trail: 0, number: 0 });
  const functionKey = (number) => ({ key: KEY.function, character: 0, trail: 0, number });
  const editing = (key) => ({ key, character: 0, trail: 0, number: 0 });
  // [name, key, whether SHIFT gives it a meaning of its own], as the parser names them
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

  // The page's language ("en" or "ja"), for the parser's messages.
  const pageLanguage = () => (root.dropsLanguage ? root.dropsLanguage.lang : "en");

  // `text` read by the parser of `module` (the instance createDropsModule() gave) as a
  // script (`file` false) or a key file: { keys: [{ atCycles, key }], end, console }, or an
  // Error with the parser's message in `lang`.
  function read(module, text, file, lang) {
    const bytes = new TextEncoder().encode(text);
    const input = module._malloc(bytes.length + 1);
    if (!input) throw new Error("out of memory");
    module.HEAPU8.set(bytes, input);
    const answer = module._drops_web_read_keys(input, bytes.length, file ? 1 : 0, lang === "ja" ? 1 : 0);
    module._free(input);
    if (!answer) throw new Error("out of memory");
    const json = new TextDecoder().decode(module.HEAPU8.subarray(answer, module.HEAPU8.indexOf(0, answer)));
    module._free(answer);
    const parse = JSON.parse(json);
    if (parse.error) throw new Error(parse.error);
    return {
      keys: parse.keys.map(([atCycles, key, code, trail, number, shift, grph, ctrl]) => ({
        atCycles, key: { key, character: code, trail, number, shift: !!shift, grph: !!grph, ctrl: !!ctrl },
      })),
      end: parse.end,
      console: parse.console,
    };
  }

  // A script (--keys SCRIPT, a link's keys=): an Error reads "item N "ITEM": what is wrong".
  const parseKeyScript = (module, script, lang = pageLanguage()) => read(module, script, false, lang);
  // A key file (--keys @FILE): an Error reads "LINE: "ITEM": what is wrong".
  const parseKeyFile = (module, text, lang = pageLanguage()) => read(module, text, true, lang);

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
