// SPDX-License-Identifier: MIT
// KeyboardEvent.code (a key's physical position) to its USB HID usage (keyboard page 07h),
// the numbers the key table of the core is keyed by, as the window's scancodes are.
(function (root) {
  "use strict";
  const usages = {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c, Minus: 0x2d,
    Equal: 0x2e, BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33,
    Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39,
    Pause: 0x48, Insert: 0x49, Home: 0x4a, PageUp: 0x4b, Delete: 0x4c, End: 0x4d, PageDown: 0x4e,
    ArrowRight: 0x4f, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
    NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57,
    NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64,
    NumpadEqual: 0x67, NumpadComma: 0x85, IntlRo: 0x87, KanaMode: 0x88, IntlYen: 0x89,
    Convert: 0x8a, NonConvert: 0x8b,
  };
  for (let i = 0; i < 26; ++i) usages["Key" + String.fromCharCode(65 + i)] = 0x04 + i;
  for (let i = 1; i <= 9; ++i) {
    usages["Digit" + i] = 0x1e + i - 1;
    usages["Numpad" + i] = 0x59 + i - 1;
  }
  usages.Digit0 = 0x27;
  for (let i = 1; i <= 12; ++i) usages["F" + i] = 0x3a + i - 1;

  const hidUsageOf = (code) => (Object.prototype.hasOwnProperty.call(usages, code) ? usages[code] : undefined);
  if (typeof module === "object" && module.exports) module.exports = { hidUsageOf };
  else root.hidUsageOf = hidUsageOf;
})(typeof self !== "undefined" ? self : this);
