// SPDX-License-Identifier: MIT
// The page's keys: KeyboardEvent.code through hid_usages.js to the core's key table (the
// window's), in the WebAssembly build.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");

const site = process.env.DROPS_SITE || path.resolve(__dirname, "../../build-web/site");
const createDropsModule = require(path.join(site, "drops.js"));
const { keyForUsage, hotkeyForUsage } = require(path.join(site, "drops_run.js"));
const { hidUsageOf } = require(path.join(site, "hid_usages.js"));

const KEY_FUNCTION = 1;

test("codes map by position to the PC-98 keys of the window's table", async () => {
  const module = await createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
  const character = (code, modifiers) => {
    const key = keyForUsage(module, hidUsageOf(code), modifiers);
    return key && key.key === 0 ? String.fromCharCode(key.character) : key;
  };
  const cases = [
    ["KeyA", {}, "a"], ["KeyZ", { shift: true }, "Z"], ["KeyQ", { capsLock: true }, "Q"],
    ["KeyQ", { capsLock: true, shift: true }, "q"], ["Digit1", {}, "1"], ["Digit0", { shift: true }, ")"],
    ["Digit2", { shift: true }, "@"], ["Minus", {}, "-"], ["Equal", { shift: true }, "+"],
    ["BracketLeft", {}, "["], ["Backslash", { shift: true }, "|"], ["IntlBackslash", {}, "\\"],
    ["Semicolon", { shift: true }, ":"], ["Quote", {}, "'"], ["Backquote", { shift: true }, "~"],
    ["Comma", {}, ","], ["Period", { shift: true }, ">"], ["Slash", {}, "/"], ["Space", {}, " "],
    ["Escape", {}, "\x1b"], ["Enter", {}, "\r"], ["NumpadEnter", {}, "\r"], ["Backspace", {}, "\b"],
    ["Tab", {}, "\t"], ["Numpad7", { shift: true }, "7"], ["Numpad0", {}, "0"],
    ["NumpadDecimal", {}, "."], ["NumpadAdd", {}, "+"], ["NumpadSubtract", {}, "-"],
    ["NumpadMultiply", {}, "*"], ["NumpadDivide", {}, "/"], ["NumpadEqual", {}, "="],
    ["NumpadComma", {}, ","],
    // A Japanese keyboard's ¥ and ろ; with the kana lock on, the kana of the keys.
    ["IntlYen", {}, "\\"], ["IntlRo", {}, "_"], ["KeyA", { kana: true }, "\xC1"],
    ["Digit3", { kana: true, shift: true }, "\xA7"], ["IntlRo", { kana: true }, "\xDB"],
  ];
  for (const [code, modifiers, expected] of cases) {
    assert.strictEqual(character(code, modifiers), expected, `${code} ${JSON.stringify(modifiers)}`);
  }
  const f3 = keyForUsage(module, hidUsageOf("F3"), { shift: true, alt: true, ctrl: true });
  assert.deepStrictEqual([f3.key, f3.number, f3.shift, f3.grph, f3.ctrl], [KEY_FUNCTION, 3, true, true, true]);
  assert.strictEqual(keyForUsage(module, hidUsageOf("F10"), {}).number, 10);
  // Editing keys, each its own key; Page Up is ROLL DOWN and End is HELP, as in the window.
  const editing = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Insert", "Delete",
                   "PageDown", "PageUp", "Home", "End"].map((code) => keyForUsage(module, hidUsageOf(code)).key);
  assert.deepStrictEqual(editing, [2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
  // A Japanese keyboard's 変換 and 無変換 are XFER and NFER, with GRPH and CTRL as held.
  const xfer = keyForUsage(module, hidUsageOf("Convert"), { alt: true });
  assert.deepStrictEqual([xfer.key, xfer.grph, xfer.ctrl], [12, true, false]);
  assert.strictEqual(keyForUsage(module, hidUsageOf("NonConvert"), { shift: true }).key, 13);
  // The window's own keys, from its table.
  const ctrlAlt = { ctrl: true, alt: true };
  assert.strictEqual(hotkeyForUsage(module, hidUsageOf("Enter"), { alt: true }), "fullscreen");
  assert.strictEqual(hotkeyForUsage(module, hidUsageOf("KeyM"), ctrlAlt), "mute");
  assert.strictEqual(hotkeyForUsage(module, hidUsageOf("Pause")), "pause");
  assert.strictEqual(hotkeyForUsage(module, hidUsageOf("BracketLeft"), ctrlAlt), "back");
  assert.strictEqual(hotkeyForUsage(module, hidUsageOf("KeyM"), { alt: true }), null);  // GRPH+M
  assert.strictEqual(hotkeyForUsage(module, hidUsageOf("Escape"), ctrlAlt), null);

  // Keys the PC-98 keyboard lacks, and codes no table names.
  for (const code of ["F11", "F12", "CapsLock"]) assert.strictEqual(keyForUsage(module, hidUsageOf(code)), null, code);
  for (const code of ["ShiftLeft", "AltRight", "MetaLeft", "Unidentified"]) {
    assert.strictEqual(hidUsageOf(code), undefined, code);
  }
});

test("key scripts read by the native program's parser and written as it reads them", async () => {
  const module = await createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
  const keyScript = require(path.join(site, "key_script.js"));
  const { formatKeyRecording, formatKeyScript } = keyScript;
  const parseKeyScript = (text) => keyScript.parseKeyScript(module, text);
  const parseKeyFile = (text) => keyScript.parseKeyFile(module, text);
  const written = (parse) => formatKeyScript(parse.keys, parse.end);
  // A script, and the same keys as the page writes them back.
  const cases = [
    ["a@1", "a@1"], ["esc@.5,space@2.", "esc@0.5,space@2"], ["ESC@1,Comma@2,at@3", "esc@1,comma@2,at@3"],
    ["ctrl+grph+c@1", "grph+ctrl+c@1"], ["shift+f1@1,shift+home@2,f10@3", "shift+f1@1,shift+home@2,f10@3"],
    ["x1b@1,x41@2,x8140@3,#@4", "esc@1,A@2,\u3000@3,x23@4"], ["あ@1,ｱ@2,x81FC@3,x8540@4,x81AD@5", "あ@1,xB1@2,◯@3,x8540@4,x81AD@5"],
    ["a@1,c@1,b@2", "a@1,c@1,b@2"], ["q@1.0000000625", "q@1.000000125"], ["q@1.00000006249", "q@1"],
    ["up@0.000000125,bs@7,end@9.5", "up@0.000000125,bs@7,end@9.5"], ["end@3", "end@3"],
    ["XFER@1,grph+nfer@2,ctrl+xfer@2", "xfer@1,grph+nfer@2,ctrl+xfer@2"],
  ];
  for (const [script, back] of cases) assert.strictEqual(written(parseKeyScript(script)), back, script);
  assert.deepStrictEqual(parseKeyScript(""), { keys: [], end: null, console: "" });
  for (const [script, error] of [
    ["a", /item 1 "a": no '@SECONDS'/], ["a@1,,b@2", /item 2 "": empty item/], ["shift+a@1", /shift\+ goes only/],
    ["ctrl+ctrl+a@1", /given twice/], ["nope@1", /unknown key "nope"/], ["a@1.2.3", /bad time/], ["a@", /no time/],
    ["@1", /no key before/], ["😀@1", /unknown key/], ["x8100@1", /xHHHH is a Shift-JIS pair/],
    ["b@2,a@1", /item 2 "a@1": at 1 s, before the key before it \(at 2 s\); keys go in time order/],
    ["a@2,end@1", /item 2 "end@1": before the last key/], ["end@1,a@2", /item 2 "a@2": after the end \(end@1\)/],
  ]) {
    assert.throws(() => parseKeyScript(script), error, script);
  }
  const file = "\uFEFF# a recording\n# console: standard output redirected\n  a@1  # the first\r\n\n" +
               "esc@2,\n#@3, b@4\nx@4,#@4.5 # a note\nend@5\n";
  const parse = parseKeyFile(file);
  assert.strictEqual(written(parse), "a@1,esc@2,x@4,x23@4.5,end@5");
  assert.strictEqual(parse.console, "standard output redirected");
  assert.throws(() => parseKeyFile("a@1\nb@x\n"), /^Error: 2: "b@x": bad time/);
  // Every key the page can write reads back as itself: each byte, pairs across the lead
  // and trail ranges, every named key with the modifiers it takes.
  const keys = [];
  const stroke = (fields) => ({ key: 0, character: 0, trail: 0, number: 0, shift: false, grph: false, ctrl: false, ...fields });
  for (let byte = 0; byte < 256; ++byte) keys.push(stroke({ character: byte }), stroke({ character: byte, ctrl: true }));
  for (const lead of [0x81, 0x82, 0x88, 0x9f, 0xe0, 0xea, 0xfc]) {
    for (let trail = 0x40; trail <= 0xfc; trail += 3) if (trail !== 0x7f) keys.push(stroke({ character: lead, trail }));
  }
  for (let number = 1; number <= 10; ++number) keys.push(stroke({ key: 1, number, shift: true, grph: true }));
  for (let key = 2; key <= 13; ++key) keys.push(stroke({ key, shift: key === 10 }));  // to XFER, NFER
  const timed = keys.map((key, i) => ({ atCycles: i * 1000, key }));
  assert.deepStrictEqual(parseKeyScript(formatKeyScript(timed)).keys, timed);
  assert.deepStrictEqual(parseKeyFile(formatKeyRecording(timed, 9e6)).keys, timed);
  // The parser's own messages, in Japanese where the page is (drops --language ja's).
  assert.throws(() => keyScript.parseKeyScript(module, "b@2,a@1", "ja"),
                { message: "項目 2 \"a@1\": 1 秒で、その前のキー (2 秒) より前です。キーは時刻順に並べてください" });
  assert.throws(() => keyScript.parseKeyFile(module, "a@1\nnope@2\n", "ja"), { message: "2: \"nope@2\": 不明なキー \"nope\" です" });
  // Outside text in a message is shown safely: control characters escaped, long items cut.
  assert.throws(() => parseKeyScript("\x1b[2J@1"), (error) => !error.message.includes("\x1b"));
  assert.throws(() => parseKeyScript(`${"y".repeat(500)}@1`), (error) => error.message.length < 400);
  assert.strictEqual(formatKeyRecording(parseKeyScript("a@1,esc@2.5").keys, 30 * 8e6, "standard output a console"),
                     "# drops key recording: KEY@SECONDS of virtual time, one a line\n" +
                     "# console: standard output a console\na@1\nesc@2.5\nend@30\n");
});
