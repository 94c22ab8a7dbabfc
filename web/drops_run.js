// SPDX-License-Identifier: MIT
// A run of drops in the WebAssembly build (drops.wasm, through its loader drops.js), driven
// as drops/drops.h says: advance in virtual time, take the frame, the samples and the trace,
// press keys. The program's stack is suspended at a display refresh by Asyncify; this
// class resumes it. Used by the page and by the Node test alike.
(function (root) {
  "use strict";

  const RUN_ENDED = 0;
  const RUN_RESUME = 2;
  // Byte offsets in struct drops_config (its size as a 32-bit size_t, then nine 32-bit
  // fields); `size` is the struct's size, which its first field says.
  const CONFIG = {
    textLines: 4, colours: 8, timerClockHz: 12, dosVersion: 16,
    stdinIsConsole: 20, stdoutIsConsole: 24, keysClosed: 28, trace: 32, events: 36, size: 40,
  };
  // struct drops_state: six ints, then three doubles from byte 24.
  const STATE = { size: 48 };
  const KEY_SIZE = 8;  // struct drops_key: seven bytes, room for eight
  const KEY_STRIDE = 7;  // in an array of them
  const MOD = { shift: 1, capsLock: 2, alt: 4, ctrl: 8, kana: 16 };
  const FRAME_BYTES = 640 * 400 * 4;

  class DropsRun {
    // `module`: the instance createDropsModule() gave. `options` override drops_config's
    // defaults: { textLines, colours, timerClockHz, dosVersion, stdinIsConsole,
    // stdoutIsConsole, keysClosed, trace } (booleans as such).
    // Asyncify keeps one suspended stack at a time: a module runs one unfinished run.
    constructor(module, options = {}) {
      if (module.dropsActiveRun) {
        throw new Error("drops: this module already has a run going (destroy it first)");
      }
      this.module = module;
      const config = module._malloc(CONFIG.size);
      module.HEAPU32[config >> 2] = CONFIG.size;
      module._drops_config_default(config);
      for (const [name, value] of Object.entries(options)) {
        if (!(name in CONFIG) || name === "size") throw new Error(`no such option: ${name}`);
        module.HEAP32[(config + CONFIG[name]) >> 2] = Number(value);
      }
      this.handle = module._drops_run_create(config);
      module._free(config);
      if (!this.handle) throw new Error("drops: a machine this build does not run");
      module.dropsActiveRun = this;
      this.scratch = module._malloc(16);  // a key, or a size_t that a call fills in
      this.started = false;
      this.ended = false;
      this.decoder = new TextDecoder("utf-8");
    }

    // Runs the program until the first display refresh at or after `untilUs` microseconds
    // of virtual time (Infinity: to its end), or to its end, as the player allows (see
    // drops/drops.h). The program's stack is run here: drops_run_advance says when it has to
    // run, drops_run_core_start starts it and Asyncify's resume function goes on with it,
    // and drops_run_core_stopped takes over once it has stopped. Returns false once the run
    // has ended.
    advance(untilUs) {
      if (this.ended) return false;
      const M = this.module;
      const until = untilUs === Infinity ? Infinity : Math.max(0, Math.floor(untilUs));
      while (M._drops_run_advance(this.handle, until) === RUN_RESUME) {
        if (!M._drops_run_core_started(this.handle)) {
          this.started = true;
          M._drops_run_core_start(this.handle);  // returns when the stack has stopped
        } else {
          const resume = M.dropsResume;
          M.dropsResume = null;
          resume();  // rewinds the stack; returns when it has stopped again or ended
        }
        M._drops_run_core_stopped(this.handle);
      }
      this.ended = M._drops_run_ended(this.handle) !== 0;
      return !this.ended;
    }

    // The virtual time to advance to at wall time `wallMs` (performance.now()) at the
    // player's pace; Infinity while a seek runs.
    pacedTargetUs(wallMs) { return this.module._drops_run_paced_target_us(this.handle, wallMs * 1000); }
    // The wall time (ms, the clock of pacedTargetUs) at which the next refresh is due at the
    // player's pace: now when it is due already or a seek runs, Infinity while paused.
    nextRefreshWallMs(wallMs) { return this.module._drops_run_next_refresh_wall_us(this.handle, wallMs * 1000) / 1000; }

    // The player's state (struct drops_state): { paused, seeking, fastForward,
    // awaitingKey, ended, cycle, speed, pace, positionUs }.
    get state() {
      const M = this.module;
      if (!this.stateBuffer) this.stateBuffer = M._malloc(STATE.size);
      const at = this.stateBuffer;
      M._drops_run_state(this.handle, at);
      const int = (offset) => M.HEAP32[(at + offset) >> 2];
      const double = (offset) => M.HEAPF64[(at + offset) >> 3];
      return { paused: int(0) !== 0, seeking: int(4) !== 0, fastForward: int(8) !== 0,
               awaitingKey: int(12) !== 0, ended: int(16) !== 0, cycle: int(20),
               speed: double(24), pace: double(32), positionUs: double(40) };
    }
    // The program waits for a key only a person can give (the prompt after the report).
    get waitingForKey() { return this.state.awaitingKey; }

    // The player, as the window's (drops/drops.h): a hotkey's action by its name in HOTKEYS
    // (true when it was the player's), fast-forward let go, pause, speed, a seek to a time.
    useHotkey(name) { return this.module._drops_run_use_hotkey(this.handle, HOTKEYS.indexOf(name)) === 0; }
    setFastForward(held) { this.module._drops_run_set_fast_forward(this.handle, held ? 1 : 0); }
    // The sound as a small speaker gave it (true), or the exact square wave (false).
    setSpeakerFiltered(filtered) { this.module._drops_run_set_speaker(this.handle, filtered ? 1 : 0); }
    setRewinding(held) { this.module._drops_run_set_rewinding(this.handle, held ? 1 : 0); }
    get rewinding() { return this.module._drops_run_rewinding(this.handle) === 1; }
    setPaused(paused) { this.module._drops_run_set_paused(this.handle, paused ? 1 : 0); }
    // The pause while the front end is out of focus (off at first): with it on,
    // setFocused(false) pauses a run that is going and setFocused(true) lets it go on again,
    // unless it was paused or let go on meanwhile. True when the call paused or went on.
    setPauseOnFocusLoss(on) { this.module._drops_run_set_pause_on_focus_loss(this.handle, on ? 1 : 0); }
    setFocused(focused) { return this.module._drops_run_set_focused(this.handle, focused ? 1 : 0) === 0; }
    setSpeed(speed) { return this.module._drops_run_set_speed(this.handle, speed) === 0; }
    seekTo(us) { return this.module._drops_run_seek_to(this.handle, us) === 0; }
    // How the last seek landed, once: null, "target", "awaitingKey" or "ended".
    takeLanding() {
      return [null, "target", "awaitingKey", "ended"][this.module._drops_run_take_landing(this.handle)] || null;
    }

    // The sound as the player plays it (resampled for the speed, silent while
    // fast-forwarding or seeking): Int16, 48 kHz, copied.
    takeSound() {
      const M = this.module;
      const pointer = M._drops_run_take_sound(this.handle, this.scratch);
      const count = M.HEAPU32[this.scratch >> 2];
      return new Int16Array(M.HEAPU8.buffer.slice(pointer, pointer + 2 * count));
    }

    get timeUs() { return this.module._drops_run_time_us(this.handle); }
    get exitCode() { return this.module._drops_run_exit_code(this.handle); }
    get frameNumber() { return this.module._drops_run_frame_number(this.handle) >>> 0; }
    get pictureChanges() { return this.module._drops_run_picture_changes(this.handle) >>> 0; }

    // The frame of the last stop: 640 x 400 RGBA bytes, a view into the module's memory
    // (valid until the next call that may grow it).
    frameRgba() {
      const pointer = this.module._drops_run_frame_rgba(this.handle);
      return new Uint8ClampedArray(this.module.HEAPU8.buffer, pointer, FRAME_BYTES);
    }

    // Where the picture frameRgba() last gave may differ from the one it gave when
    // pictureChanges was `since`: {x, y, width, height}, the whole frame for one it never
    // gave (-1), width 0 when nothing differs.
    frameChanged(since) {
      const M = this.module;
      M._drops_run_frame_changed(this.handle, since >>> 0, this.scratch);
      const at = this.scratch >> 2;
      return { x: M.HEAPU32[at], y: M.HEAPU32[at + 1], width: M.HEAPU32[at + 2], height: M.HEAPU32[at + 3] };
    }

    // The beeper's samples (Int16, 48 kHz) up to the current virtual time, copied.
    takeSamples() {
      const M = this.module;
      const pointer = M._drops_run_take_samples(this.handle, this.scratch);
      const count = M.HEAPU32[this.scratch >> 2];
      return new Int16Array(M.HEAPU8.buffer.slice(pointer, pointer + 2 * count));
    }

    // The trace's lines since the last call, as text.
    takeTrace() {
      const M = this.module;
      const pointer = M._drops_run_take_trace(this.handle, this.scratch);
      const length = M.HEAPU32[this.scratch >> 2];
      return this.decoder.decode(M.HEAPU8.subarray(pointer, pointer + length));
    }

    // The key at a USB HID usage pressed with the modifiers held ({shift, capsLock, alt,
    // ctrl}), now; false for a key the PC-98 keyboard lacks.
    pressUsage(usage, modifiers = {}) {
      const M = this.module;
      if (!M._drops_key_for_usage(usage, modifierBits(modifiers), this.scratch)) return false;
      M._drops_run_press_key(this.handle, this.scratch);
      return true;
    }

    // A key at a virtual time in clock cycles (8 a microsecond), on this run and on its
    // replays; before the first advance for keysClosed. `key`: drops_key's fields.
    scheduleKey(atCycles, key) {
      const M = this.module;
      writeKey(M, this.scratch, key);
      return M._drops_run_schedule_key(this.handle, atCycles / 8, this.scratch) === 0;
    }

    // The host ends the session at a virtual time in clock cycles (a recording's end@).
    setEnd(atCycles) { return this.module._drops_run_set_end(this.handle, atCycles / 8) === 0; }

    // The keys pressed now that reached the keyboard, by time: [{ atCycles, key }].
    // The timeline: the whole run as it will be if no key comes from now on (drops/drops.h):
    // the virtual times (microseconds) of its landings, or of its cycles' starts, and where
    // it ends.
    foreseen(cycles = false) {
      const M = this.module;
      const count = M._drops_run_foreseen_times(this.handle, cycles ? 1 : 0, 0, 0);
      if (count <= 0) return [];
      const times = M._malloc(8 * count);
      try {
        M._drops_run_foreseen_times(this.handle, cycles ? 1 : 0, times, count);
        return Array.from(M.HEAPF64.subarray(times >> 3, (times >> 3) + count));
      } finally {
        M._free(times);
      }
    }
    get foreseenEndUs() { return this.module._drops_run_foreseen_end_us(this.handle); }

    liveKeys() {
      const M = this.module;
      const count = M._drops_run_live_keys(this.handle, 0, 0, 0);
      if (count <= 0) return [];
      const times = M._malloc(8 * count);
      const keys = M._malloc(KEY_STRIDE * count);
      try {
        M._drops_run_live_keys(this.handle, times, keys, count);
        return Array.from({ length: count }, (_, i) => ({
          atCycles: Math.round(M.HEAPF64[(times >> 3) + i] * 8), key: readKey(M, keys + KEY_STRIDE * i),
        }));
      } finally {
        M._free(times);
        M._free(keys);
      }
    }

    // GRPH (Alt) and CTRL held now.
    setHeld(modifiers) { this.module._drops_run_set_held(this.handle, modifierBits(modifiers)); }

    // Ends the run as Esc ends it, at once, and frees it.
    destroy() {
      if (!this.handle) return;
      if (this.started && !this.ended) {
        this.module._drops_run_request_end(this.handle);
        while (this.advance(Infinity)) {}
      }
      if (this.module.dropsActiveRun === this) this.module.dropsActiveRun = null;
      this.module._drops_run_destroy(this.handle);
      this.module._free(this.scratch);
      if (this.stateBuffer) this.module._free(this.stateBuffer);
      this.handle = 0;
    }
  }

  // The PC-98 key at a USB HID usage with the modifiers held, from the core's table:
  // { key, character, trail, number, shift, grph, ctrl }, or null for a key it lacks.
  function keyForUsage(module, usage, modifiers = {}) {
    const key = module._malloc(KEY_SIZE);
    try {
      if (!module._drops_key_for_usage(usage, modifierBits(modifiers), key)) return null;
      return readKey(module, key);
    } finally {
      module._free(key);
    }
  }

  // The front ends' own keys, by the numbers of drops/drops.h (DROPS_HOTKEY_...).
  const HOTKEYS = ["none", "fullscreen", "screenshot", "mute", "pause", "step", "slower",
                   "faster", "fastForward", "back", "forward", "previousCycle", "nextCycle",
                   "nextLanding", "restart", "volumeDown", "volumeUp", "recording", "keys",
                   "rewind", "stepBack", "saveKeys", "timeline"];

  // What the key at a usage does for the front end with { alt, ctrl } held, from the
  // window's own table: one of HOTKEYS, or null for a key that is the program's.
  function hotkeyForUsage(module, usage, modifiers = {}) {
    const hotkey = HOTKEYS[module._drops_hotkey_for_usage(usage, modifierBits(modifiers))];
    return hotkey === "none" ? null : hotkey;
  }

  function readKey(module, at) {
    const bytes = module.HEAPU8.subarray(at, at + 7);
    return { key: bytes[0], character: bytes[1], trail: bytes[2], number: bytes[3],
             shift: bytes[4] !== 0, grph: bytes[5] !== 0, ctrl: bytes[6] !== 0 };
  }

  function writeKey(module, at, key) {
    module.HEAPU8.set([key.key, key.character, key.trail, key.number, key.shift ? 1 : 0,
                       key.grph ? 1 : 0, key.ctrl ? 1 : 0, 0], at);
  }

  // The speed steps of the player's one table, slowest first.
  function speedSteps(module) {
    const buffer = module._malloc(8 * 64);
    try {
      const count = module._drops_speed_steps(buffer, 64);
      return Array.from(module.HEAPF64.subarray(buffer >> 3, (buffer >> 3) + Math.max(0, count)));
    } finally {
      module._free(buffer);
    }
  }

  // The sound's gain at a volume of 0 to 100 %, the window's curve.
  const volumeGain = (module, percent, muted) => module._drops_volume_gain(percent, muted ? 1 : 0);

  function modifierBits(modifiers) {
    return (modifiers.shift ? MOD.shift : 0) | (modifiers.capsLock ? MOD.capsLock : 0) |
           (modifiers.alt ? MOD.alt : 0) | (modifiers.ctrl ? MOD.ctrl : 0) | (modifiers.kana ? MOD.kana : 0);
  }

  DropsRun.KEY_SIZE = KEY_SIZE;
  if (typeof module === "object" && module.exports) module.exports = { DropsRun, keyForUsage, hotkeyForUsage, speedSteps, volumeGain };
  else Object.assign(root, { DropsRun, keyForUsage, hotkeyForUsage, speedSteps, volumeGain });
})(typeof self !== "undefined" ? self : this);
