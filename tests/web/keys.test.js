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
