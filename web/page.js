// SPDX-License-Identifier: MIT
// The page's front end, a loop over the core's session (drops/drops.h): each wake at the
// next refresh due advances the run to the player's paced target (its speed, fast-forward,
// at most real time at the key prompt, the seeks), presents the frame and plays the sound;
// its frames on the canvas as large as fit (whole device-pixel scales
// from 2x up, below that a nearest-neighbour pre-scale reduced smoothly), its beeper once a
// click or key allows sound (sound.js), the keyboard by position while the picture has
// focus, taps as keys, and the window's controls on the same keys (its table, through the
// C API): Alt+Enter fullscreen, Ctrl+Alt+S screenshot, Ctrl+Alt+M mute, Ctrl+Alt+9/0
// volume, Ctrl+Alt+P or Pause, Ctrl+Alt+N a refresh forward while paused, Ctrl+Alt+-/=
// speed, Ctrl+Alt+F fast forward while held, Ctrl+Alt+B rewind while held, Ctrl+Alt+J a
// refresh back while paused, Ctrl+Alt+K the keys as a key file, Ctrl+Alt+R back to the start.
// It starts once the page's language is in (page_language.js).
dropsLanguage.whenReady(function () {
  "use strict";
  // A script of the page that could not be loaded has said so (index.html): nothing starts.
  if (window.dropsLoadFailure) return;
  const tr = dropsLanguage.tr;

  const ESCAPE_USAGE = 0x29;
  const SPACE_USAGE = 0x2c;
  // A seek runs for at most this long in each wake of the page's loop (the session gives
  // control back after each minute of virtual time).
  const SEEK_BUDGET_MS = 30;
  // The longest the loop sleeps (paused, or at slow speeds between refreshes): the sound
  // is fed at least this often. The controls wake it at once.
  const LONGEST_WAIT_MS = 20;
  // Virtual seconds per wall second, from 1/4 to 64 as in the window (the player's steps).
  const MIN_SPEED = 1 / 4;
  const MAX_SPEED = 64;
  const params = new URLSearchParams(location.search);
  const tracing = params.has("trace");
  const embedded = params.get("embed") === "1";
  // In another page's frame the focus stays that page's until the frame is clicked.
  const framed = (() => {
    try {
      return window.top !== window.self;
    } catch {
      return true;
    }
  })();

  const app = document.getElementById("app");
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  // Drawn through an OffscreenCanvas where the browser has one: its pictures go to the
  // compositor straight from the drawing, without a new frame of the whole page each time
  // (much of the browser's work at the run's 47 pictures a second).
  const offscreen = canvas.transferControlToOffscreen && typeof OffscreenCanvasRenderingContext2D !== "undefined";
  const screen = offscreen ? canvas.transferControlToOffscreen() : canvas;
  const screenContext = screen.getContext("2d", { alpha: false });
  // The run's own 640 x 400 picture, drawn onto the canvas at the fitted size.
  const picture = document.createElement("canvas");
  picture.width = 640;
  picture.height = 400;
  const pictureContext = picture.getContext("2d", { alpha: false });
  const image = pictureContext.createImageData(640, 400);
  const WHOLE_PICTURE = { x: 0, y: 0, width: 640, height: 400 };
  const status = document.getElementById("status");
  const notice = document.getElementById("notice");
  const message = document.getElementById("message");
  const soundNote = document.getElementById("sound-note");
  const endedPanel = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");
  const buttons = {
    esc: document.getElementById("esc"),
    anykey: document.getElementById("anykey"),
    pause: document.getElementById("pause"),
    mute: document.getElementById("mute"),
    shot: document.getElementById("shot"),
    fullscreen: document.getElementById("fullscreen"),
    again: document.getElementById("again"),
  };
  const speedSelect = document.getElementById("speed");
  const volumeInput = document.getElementById("volume");

  let module = null;
  let run = null;
  let shownFrame = -1;   // the refresh whose picture the canvas shows
  let shownPicture = -1;
  let scriptMs = 0;  // the wall time the page's loop has taken, for bench/web
  let paused = false;
  let runState = "loading";  // running, paused, seeking, prompt, ended
  let soundState = ["off", ""];  // the sound's state and its note, as last said
  let player = null;         // the run's player state (DropsRun.state)
  let speeds = [];           // the player's speed steps
  let trace = [];  // with ?trace: the run's trace lines, for tests
  let firstFrameMs = null;
  let cannotRun = false;  // the page could not start: no sound to turn on
  let layout = { scale: 1, whole: true, width: 640, height: 400, left: 0, top: 0, ratio: 1 };
  const notes = [];  // what the address asked for that the page could not take

  // --- settings: the address, then what this browser remembers -----------------------

  const stored = (() => {
    try {
      return JSON.parse(localStorage.getItem("drops.settings") || "{}") || {};
    } catch {
      return {};
    }
  })();
  function remember() {
    try {
      localStorage.setItem("drops.settings", JSON.stringify({ volume: sound.volume, muted: sound.muted, speed }));
    } catch { /* storage refused (private mode, a file page): not remembered */ }
  }

  const validSpeed = (value) => Number.isFinite(value) && value >= MIN_SPEED && value <= MAX_SPEED;
  function speedFromAddress() {
    if (!params.has("speed")) return validSpeed(stored.speed) ? stored.speed : 1;
    const text = params.get("speed");
    const value = /^\s*[0-9.]+(e[+-]?\d+)?\s*$/i.test(text) ? Number(text) : NaN;
    if (validSpeed(value)) return value;
    notes.push(tr("?speed={} is not a speed from 0.25 to 64: the run goes at 1×.", text));
    return 1;
  }

  // The machine's options, by the native program's names.
  function machineFromAddress() {
    const options = {};
    const choice = (names, field, allowed, convert = Number) => {
      const name = names.find((n) => params.has(n));
      if (!name) return;
      const text = params.get(name);
      const value = convert(text);
      if (allowed.includes(value)) options[field] = value;
      else notes.push(tr("?{}={} is not one of {}: the default is used.", name, text, allowed.join(", ")));
    };
    choice(["colors", "colours"], "colours", [8, 16]);
    choice(["text-lines"], "textLines", [20, 25]);
    choice(["timer-clock"], "timerClockHz", [2457600, 1996800]);
    if (params.has("dos-version")) {
      const text = params.get("dos-version");
      const match = /^(\d{1,2})\.(\d\d)$/.exec(text);
      if (match && Number(match[1]) < 2) {
        notes.push(tr("?dos-version={} is older than any MS-DOS that can tell its version (2.00): 5.00 is used.", text));
      } else if (match) options.dosVersion = Number(match[1]) * 100 + Number(match[2]);
      else notes.push(tr("?dos-version={} is not a version X.YY (such as 5.00): 5.00 is used.", text));
    }
    return options;
  }

  // ?keys=SCRIPT (or #keys=SCRIPT): the keyboard is the script, as drops --keys SCRIPT
  // ({ keys, end }), read by the program's parser once the program is in.
  const CONSOLE = "standard output a console";  // the page's, as a recording names it
  let script = null;
  const linkKeys = (() => {
    const hash = new URLSearchParams(location.hash.slice(1));
    return params.has("keys") ? params.get("keys") : hash.has("keys") ? hash.get("keys") : null;
  })();
  // The link's script; false when the link has none or a bad one (said in `notes`).
  function readLinkKeys() {
    if (linkKeys === null) return false;
    try {
      script = dropsKeyScript.parseKeyScript(module, linkKeys);
      return true;
    } catch (error) {
      notes.push(tr("The keys of the link, {}: left out.", error.message));
      return false;
    }
  }
  let speed = speedFromAddress();
  // ?t=SECONDS: the run starts there (a seek from its start, as --start-at).
  const startAt = (() => {
    if (!params.has("t")) return null;
    const text = params.get("t");
    if (/^\d+(\.\d*)?$|^\.\d+$/.test(text) && Number(text) <= dropsKeyScript.LATEST_SECONDS) return Number(text);
    notes.push(tr("?t={} is not a time in seconds up to {} (such as 712): the run starts at 0.", text, dropsKeyScript.LATEST_SECONDS));
    return null;
  })();
  // ?paused=1: the run stands still once it is there (a link copied while paused).
  const startPaused = params.get("paused") === "1";
  // ?pause-on-focus-loss=1: the run pauses while the page is out of focus, as the window's
  // --pause-on-focus-loss (the session's rule: see focusChanged).
  const pauseOnFocusLoss = (() => {
    const text = params.get("pause-on-focus-loss");
    if (text !== null && text !== "0" && text !== "1") {
      notes.push(tr("?{}={} is not one of {}: the default is used.", "pause-on-focus-loss", text, "0, 1"));
    }
    return text === "1";
  })();
  const machine = machineFromAddress();

  const sound = new PageSound((state, note) => {
    soundState = [state, note];
    const words = { off: tr("Click or press a key to turn the sound on."), starting: tr("Starting the sound…") };
    soundNote.textContent = note || words[state] || "";
    soundNote.hidden = soundNote.textContent === "";
  }, { forceBuffered: params.get("sound") === "buffers" });
  sound.volume = Number.isInteger(stored.volume) && stored.volume >= 0 && stored.volume <= 100 ? stored.volume : 100;
  sound.muted = stored.muted === true;

  // --- the run ---------------------------------------------------------------------------

  // `from`: the time in seconds the run starts at (the address's ?t= when the page opens;
  // Run again starts from 0).
  function startRun(from = null, pausedThere = false) {
    if (run) run.destroy();
    run = new DropsRun(module, { ...machine, trace: tracing, keysClosed: script !== null });
    // A replay: the script's keys and no other (a wait for another key ends the run), and
    // its end where the host ended the recorded session.
    if (script) {
      for (const { atCycles, key } of script.keys) run.scheduleKey(atCycles, key);
      if (script.end !== null) run.setEnd(script.end);
    }
    trace = [];
    shownFrame = -1;
    shownPicture = -1;
    paused = false;
    buttons.pause.setAttribute("aria-pressed", "false");
    buttons.pause.textContent = tr("Pause");
    run.setSpeed(speed);
    run.setPauseOnFocusLoss(pauseOnFocusLoss);
    // ?speaker=filtered: the beeper through a small speaker's response (exact otherwise).
    run.setSpeakerFiltered(params.get("speaker") === "filtered");
    if (from !== null) run.seekTo(Math.round(from * 1e6));
    if (pausedThere) run.setPaused(true);
    endedPanel.hidden = true;
    setButtonsForRun(true);
    sound.setPaused(false);
    runState = "loading";
    syncPlayer();
    wake();
  }

  // The page as the player stands: the status, the pause button, the speed, the sound.
  function syncPlayer() {
    player = run.state;
    if (player.paused !== paused) {
      paused = player.paused;
      buttons.pause.setAttribute("aria-pressed", String(paused));
      buttons.pause.textContent = paused ? tr("Resume") : tr("Pause");
      sound.setPaused(paused);
    }
    if (player.speed !== speed && validSpeed(player.speed)) {
      speed = player.speed;
      fillSpeeds();
      remember();
    }
    if (run.ended) return;
    setRunState(run.rewinding ? "rewinding" : player.seeking ? "seeking" : paused ? "paused" : player.awaitingKey ? "prompt" : "running");
  }

  function setRunState(state) {
    if (state === runState) return;
    runState = state;
    const words = {
      running: tr("Running"),
      paused: tr("Paused"),
      seeking: tr("Seeking…"),
      rewinding: tr("Rewinding"),
      prompt: tr("At the key prompt: press any key (or tap the picture) to end the run"),
      ended: tr("The run has ended (exit status {})", run ? run.exitCode : "?"),
    };
    status.textContent = words[state];
  }

  function setButtonsForRun(going) {
    buttons.esc.disabled = !going;
    buttons.anykey.disabled = !going;
    buttons.pause.disabled = !going;
  }

  // The loop wakes when the run's next refresh is due at the player's pace (after at most
  // LONGEST_WAIT_MS, and at once after a control), advances the run to its paced
  // target, plays its sound and draws a picture that changed. A timer, not animation
  // frames: each animation frame costs the browser a frame's work even when nothing is
  // drawn, and the picture changes at most at the run's 56.4 Hz. Hidden, the page waits.
  let timer = null;
  function schedule(now) {
    timer = null;
    if (document.hidden) return;
    let wait = LONGEST_WAIT_MS;
    if (run && !run.ended) wait = Math.min(wait, run.nextRefreshWallMs(now) - performance.now());
    timer = setTimeout(tick, Math.max(0, Math.ceil(wait)));
  }
  function wake() {
    if (timer === null) return;  // hidden or not started: it starts from schedule()
    clearTimeout(timer);
    timer = setTimeout(tick, 0);
  }
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && timer === null && module) schedule(performance.now());
  });

  // The page is in focus while it is shown and has the keyboard focus (in a frame: once
  // the frame is clicked). The session pauses the run when the focus goes, where the
  // address asked for it, and lets it go on when it comes back unless it was paused or let
  // go on by hand meanwhile, as in the window: only changes are told, so a page that never
  // had the focus (an embed not yet clicked) runs as the window does.
  const FOCUS_PAUSE_NOTE = tr("Paused while the page is not in focus.");
  let pageFocused = document.visibilityState === "visible" && document.hasFocus();
  function focusChanged() {
    const focused = document.visibilityState === "visible" && document.hasFocus();
    if (focused === pageFocused) return;
    pageFocused = focused;
    if (!run || run.ended) return;
    if (run.setFocused(focused)) {
      if (!focused) say(FOCUS_PAUSE_NOTE);
      else if (message.textContent === FOCUS_PAUSE_NOTE) say("");
      syncPlayer();
      wake();
    }
  }
  window.addEventListener("focus", focusChanged);
  window.addEventListener("blur", focusChanged);
  document.addEventListener("visibilitychange", focusChanged);

  function tick(once = false) {
    const now = performance.now();
    // A change of the device pixel ratio that no event reported (another monitor): refit.
    if ((window.devicePixelRatio || 1) !== layout.ratio) fit();
    if (run && !run.ended) {
      run.advance(run.pacedTargetUs(now));
      // A seek goes on within the wake's budget (control comes back each virtual minute).
      // A rewind moves a picture a wake, at the pace of pacedTargetUs.
      while (!run.ended && run.state.seeking && !run.rewinding && performance.now() - now < SEEK_BUDGET_MS) {
        run.advance(Infinity);
      }
      const sound_ = run.takeSound();
      if (sound_.length) sound.feed(sound_);
      if (tracing) trace.push(run.takeTrace());
      const landing = run.takeLanding();
      if (landing === "awaitingKey") say(tr("The seek went past the run's end: at the key prompt."));
      else if (landing === "ended") say(tr("The seek went past the run's end."));
      else if (landing === "target") say("");
      if (run.ended) ended();
      else syncPlayer();
      draw();
      showTimeline();
    }
    scriptMs += performance.now() - now;
    if (once !== true) schedule(now);
  }

  // Only what changed goes on: the rows of the core's picture that changed into `image`,
  // the changed rectangle onto `picture` and from there onto the canvas (a falling drop or
  // a ring is a small part of the screen).
  function draw() {
    if (run.pictureChanges === shownPicture) return;
    const since = shownPicture;
    shownPicture = run.pictureChanges;
    shownFrame = run.frameNumber;
    const pixels = run.frameRgba();
    const rect = run.frameChanged(since);
    if (rect.width !== 0) {
      const start = 4 * 640 * rect.y;
      const end = 4 * 640 * (rect.y + rect.height);
      image.data.set(pixels.subarray(start, end), start);
      pictureContext.putImageData(image, 0, 0, rect.x, rect.y, rect.width, rect.height);
      present(rect);
    }
    if (firstFrameMs === null) firstFrameMs = performance.now();  // since navigation began
  }

  function ended() {
    setRunState("ended");
    endedText.textContent = tr("The run has ended (exit status {}), as the program ends.", run.exitCode);
    endedPanel.hidden = false;
    setButtonsForRun(false);
    if (document.activeElement === canvas || document.activeElement === document.body ||
        (document.activeElement && document.activeElement.disabled)) {
      buttons.again.focus();
    }
  }

  // --- picture: as large as fits, on whole device pixels ---------------------------------

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    // Whole device pixels inside the stage, from the first whole one in it.
    const deviceWidth = Math.floor(box.right * ratio + 1e-6) - Math.ceil(box.left * ratio - 1e-6);
    const deviceHeight = Math.floor(box.bottom * ratio + 1e-6) - Math.ceil(box.top * ratio - 1e-6);
    const scale = Math.min(deviceWidth / 640, deviceHeight / 400);
    let width;
    let height;
    const whole = scale >= 2;
    if (whole) {
      width = 640 * Math.floor(scale);
      height = 400 * Math.floor(scale);
    } else {
      width = Math.max(1, Math.min(deviceWidth, Math.floor(deviceHeight * 1.6)));
      height = Math.max(1, Math.min(deviceHeight, Math.round(width / 1.6)));
    }
    // On whole device pixels of the screen, wherever the stage itself begins (the key row
    // above it may end between two).
    // Layout lengths are 1/64 CSS px: the place is a device pixel that is one of those
    // too, so that the browser puts the picture exactly there (at 125 % every fifth).
    const exact = (device) => {
      for (let d = device; d < device + 64; ++d) {
        const units = (d / ratio) * 64;
        if (Math.abs(units - Math.round(units)) < 1e-6) return d;
      }
      return device;
    };
    const stageLeft = box.left * ratio;
    const stageTop = box.top * ratio;
    const spareX = Math.floor(box.right * ratio + 1e-6) - width;
    const spareY = Math.floor(box.bottom * ratio + 1e-6) - height;
    const placed = (start, spare) => {
      const d = exact(Math.ceil(start + (spare - start) / 2 - 1e-6));
      return d <= spare ? d : Math.ceil(start - 1e-6);
    };
    const left = placed(stageLeft, spareX) - stageLeft;
    const top = placed(stageTop, spareY) - stageTop;
    layout = { scale: whole ? Math.floor(scale) : width / 640, whole, width, height, left, top, ratio };
    // A whole scale is the browser's to draw (nearest-neighbour, see page.css): the canvas
    // keeps the run's 640 x 400. Others: the canvas holds the picture at the next whole
    // scale up (nearest-neighbour, drawn here), which the browser reduces smoothly.
    const up = whole ? 1 : Math.max(1, Math.ceil(layout.scale - 1e-9));
    layout.prescale = up;
    const backingWidth = 640 * up;
    const backingHeight = 400 * up;
    canvas.classList.toggle("whole", whole);
    if (screen.width !== backingWidth) screen.width = backingWidth;
    if (screen.height !== backingHeight) screen.height = backingHeight;
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.style.left = `${left / ratio}px`;
    canvas.style.top = `${top / ratio}px`;
    present();
  }

  // The run's picture (or a rectangle of it) onto the canvas: as it is, or
  // nearest-neighbour at the whole prescale (see fit).
  function present(rect = WHOLE_PICTURE) {
    const up = layout.whole ? 1 : layout.prescale;
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(picture, rect.x, rect.y, rect.width, rect.height,
                            rect.x * up, rect.y * up, rect.width * up, rect.height * up);
  }

  // A change of the device pixel ratio (another monitor, the page zoomed) refits even
  // without a resize.
  function watchPixelRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => { fit(); watchPixelRatio(); }, { once: true });
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (app.requestFullscreen) app.requestFullscreen().catch(() => {});
  }

  function saveScreenshot() {
    picture.toBlob((blob) => download(blob, stampedName("drops", "png")), "image/png");
  }

  // --- sound -----------------------------------------------------------------------------

  // The level as the window sets it: volume squared, silent when muted.
  function applyGain() { if (module) sound.setLevel(volumeGain(module, sound.volume, sound.muted)); }

  function say(text) {
    message.textContent = text;
    message.hidden = text === "";
  }

  function setVolume(volume, quiet = false) {
    sound.volume = Math.min(100, Math.max(0, Math.round(volume)));
    volumeInput.value = String(sound.volume);
    applyGain();
    if (!quiet) {
      say(tr("Volume {} %", sound.volume));
      remember();
    }
  }

  function setMuted(muted, quiet = false) {
    sound.muted = muted;
    applyGain();
    buttons.mute.setAttribute("aria-pressed", String(muted));
    buttons.mute.textContent = muted ? tr("Unmute") : tr("Mute");
    if (!quiet) remember();
  }

  function setPaused(value) {
    if (!run || run.ended) return;
    run.setPaused(value);
    syncPlayer();
    wake();
  }

  // --- the timeline: the whole run as it will be if no key comes from now on ------------

  const timeline = document.getElementById("timeline");
  const timelinePlayed = document.getElementById("timeline-played");
  const timelineNow = document.getElementById("timeline-now");
  const timelineTicks = document.getElementById("timeline-ticks");
  const REFRESH_US = 1e6 / 56.42;
  let future = null;  // { landings, cycles, endUs } as last drawn
  let timelineText = "";

  function foreseen() {
    return { landings: run.foreseen(false), cycles: run.foreseen(true).length,
             endUs: Math.max(1, run.foreseenEndUs) };
  }

  // The slider says where the run stands: its value in seconds, its text the time and the
  // cycle of all the run has; the ticks are drawn again when a key moved them.
  function showTimeline() {
    if (!run) return;
    const seen = foreseen();
    const positionUs = run.ended ? seen.endUs : Math.min(player ? player.positionUs : 0, seen.endUs);
    if (!future || future.endUs !== seen.endUs || future.landings.length !== seen.landings.length ||
        future.landings.some((time, index) => time !== seen.landings[index])) {
      timelineTicks.width = 640;
      const context = timelineTicks.getContext("2d");
      context.clearRect(0, 0, 640, 1);
      context.fillStyle = "#c8c8d2";
      for (const time of seen.landings) context.fillRect(Math.round((time / seen.endUs) * 639), 0, 1, 1);
      timeline.setAttribute("aria-valuemax", (seen.endUs / 1e6).toFixed(3));
    }
    future = seen;
    const percent = `${((100 * positionUs) / seen.endUs).toFixed(3)}%`;
    timelinePlayed.style.width = percent;
    timelineNow.style.left = percent;
    const text = tr("{} s, cycle {} of {}", (positionUs / 1e6).toFixed(1), player ? player.cycle : 0, seen.cycles);
    if (text !== timelineText) {
      timelineText = text;
      timeline.setAttribute("aria-valuenow", (positionUs / 1e6).toFixed(3));
      timeline.setAttribute("aria-valuetext", text);
    }
  }

  function seekOnTimeline(us) {
    if (!run || run.ended) return;
    run.seekTo(Math.max(0, us));  // to the cycle: a landing's own time
    syncPlayer();
    wake();
  }

  // As a slider: the arrow keys a refresh back or on (paused), Page Up and Page Down the
  // next and the previous landing, Home and End the start and the end.
  timeline.addEventListener("keydown", (event) => {
    if (!run || run.ended || event.ctrlKey || event.altKey || event.metaKey) return;
    const seen = future || foreseen();
    const positionUs = player ? player.positionUs : run.timeUs;
    const step = (name) => {
      if (!run.state.paused) run.setPaused(true);
      run.useHotkey(name);
      syncPlayer();
      wake();
    };
    switch (event.key) {
      case "ArrowLeft": case "ArrowDown": step("stepBack"); break;
      case "ArrowRight": case "ArrowUp": step("step"); break;
      case "PageUp": {
        // The position is in whole microseconds: a landing's own time may be a fraction on.
        const next = seen.landings.find((time) => time >= positionUs + 1);
        seekOnTimeline(next === undefined ? seen.endUs : next);
        break;
      }
      case "PageDown": {
        const before = seen.landings.filter((time) => time < positionUs - REFRESH_US);
        seekOnTimeline(before.length ? before[before.length - 1] : 0);
        break;
      }
      case "Home": seekOnTimeline(0); break;
      case "End": seekOnTimeline(seen.endUs); break;
      default: return;
    }
    event.preventDefault();
    event.stopPropagation();
  });
  const timeUnder = (event) => {
    const box = timeline.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (event.clientX - box.left) / Math.max(1, box.width)));
    return fraction * (future ? future.endUs : 0);
  };
  timeline.addEventListener("pointerdown", (event) => {
    timeline.setPointerCapture(event.pointerId);
    seekOnTimeline(timeUnder(event));
  });
  timeline.addEventListener("pointermove", (event) => {
    // A drag asks again once the seek before has landed (each is a replay).
    if (timeline.hasPointerCapture(event.pointerId) && run && !run.state.seeking) {
      seekOnTimeline(timeUnder(event));
    }
  });

  // The speed list: the player's steps and the speed now, in order.
  function fillSpeeds() {
    const all = [...new Set([...speeds, speed])].sort((a, b) => a - b);
    const label = (value) => ({ 0.25: "¼", 0.5: "½" }[value] || String(value)) + "×";
    speedSelect.replaceChildren(...all.map((value) => new Option(label(value), String(value))));
    speedSelect.value = String(speed);
  }

  function setSpeed(value) {
    if (!validSpeed(value)) return;
    speed = value;
    if (run) run.setSpeed(value);
    fillSpeeds();
    remember();
    wake();
  }

  // A player's action of the window's hotkey table (pause, step, speeds, fast-forward,
  // the seeks, restart).
  function usePlayer(name) {
    if (!run || run.ended) return;
    run.useHotkey(name);
    syncPlayer();
    wake();
  }

  // --- the run's keys: a link, a key file ---------------------------------------------

  // Every key that reached the keyboard so far: the script's and the live ones, by time.
  function runKeys() {
    if (!run) return [];
    const nowCycles = Math.round(run.timeUs * 8);
    const keys = [...run.liveKeys(), ...(script ? script.keys : []).filter((key) => key.atCycles <= nowCycles)];
    return keys.map((key, order) => ({ ...key, order })).sort((a, b) => a.atCycles - b.atCycles || a.order - b.order);
  }

  // A replayed script's end, once the run has come to it.
  function runEnd() {
    return script && script.end !== null && run && Math.round(run.timeUs * 8) >= script.end ? script.end : null;
  }

  // A link that replays this run to this moment: its keys, its machine, its speed, and
  // ?t= at its time now.
  // The keys go in the fragment (#keys=), which no server sees and none limits; ?t= is
  // the time to the microsecond, and ?paused=1 a run copied while paused.
  function momentLink() {
    const link = new URL(location.href);
    link.hash = "";
    for (const name of ["keys", "t", "trace", "paused"]) link.searchParams.delete(name);
    const keys = runKeys();
    if (run) link.searchParams.set("t", String(Math.floor(run.timeUs) / 1e6));
    if (run && paused && !run.ended) link.searchParams.set("paused", "1");
    if (keys.length || runEnd() !== null) {
      link.hash = new URLSearchParams({ keys: dropsKeyScript.formatKeyScript(keys, runEnd()) }).toString();
    }
    return link.href;
  }

  async function copyLink() {
    const link = momentLink();
    try {
      await navigator.clipboard.writeText(link);
      say(tr("The link to this moment is copied."));
    } catch {
      say(tr("The link to this moment (copy it): {}", link));
    }
  }

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function stampedName(prefix, extension) {
    const stamp = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `${prefix}-${stamp.getFullYear()}${two(stamp.getMonth() + 1)}${two(stamp.getDate())}-` +
           `${two(stamp.getHours())}${two(stamp.getMinutes())}${two(stamp.getSeconds())}.${extension}`;
  }

  // The run's keys as the key file drops --keys @FILE reads.
  function downloadKeys() {
    const text = dropsKeyScript.formatKeyRecording(runKeys(), runEnd(), CONSOLE);
    download(new Blob([text], { type: "text/plain" }), stampedName("drops-keys", "txt"));
  }

  // A key file replayed from the run's start, as drops --keys @FILE.
  async function loadKeys(file) {
    const text = await file.text();
    // The file is read by the program's parser: a file given while the page loads waits.
    await moduleReady;
    try {
      script = dropsKeyScript.parseKeyFile(module, text);
    } catch (error) {
      say(`${file.name}:${error.message}`);
      return;
    }
    const other = script.console && script.console !== CONSOLE ?
      tr(" It was recorded with {}: the page's run may differ at its end.", script.console) : "";
    say(tr("Replaying the keys of {} ({}).", file.name, script.keys.length) + other);
    startRun();
    canvas.focus({ preventScroll: true, focusVisible: false });
  }

  // --- keys ----------------------------------------------------------------------------

  // The page's own keys are the window's (the same table, through the C API), on
  // combinations the program never reads; the player's go to the session.
  const hotkeyActions = {
    fullscreen: toggleFullscreen, screenshot: saveScreenshot, mute: () => setMuted(!sound.muted),
    volumeDown: () => setVolume(sound.volume - 10), volumeUp: () => setVolume(sound.volume + 10),
    recording: () => say(tr("Recording video is the window's; Save keys keeps this run's keys.")),
    saveKeys: () => downloadKeys(),
  };

  function hostKey(event) {
    const usage = hidUsageOf(event.code);
    if (usage === undefined || !module) return null;
    const hotkey = hotkeyForUsage(module, usage, { alt: event.altKey, ctrl: event.ctrlKey });
    if (!hotkey) return null;
    return hotkeyActions[hotkey] || (() => usePlayer(hotkey));
  }

  function held(event) {
    if (run && !run.ended) run.setHeld({ alt: event.altKey, ctrl: event.ctrlKey });
  }

  // A key that is the browser's too stays the browser's: with Ctrl, Alt or Meta held
  // (zoom, reload, find, the address bar, copy, history), the function keys, and Tab
  // (which moves between the page's controls). The program still sees such a key, except
  // Tab.
  function browsersToo(event) {
    return event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.code);
  }

  // Paused too, as in the window and on the terminal: the key waits in the keyboard's
  // buffer until the program reads it.
  function pressForProgram(usage, modifiers = {}) {
    if (!run || run.ended) return false;
    return run.pressUsage(usage, modifiers);
  }

  // The page's own keys answer wherever the focus is; the program's only while the
  // picture has it.
  // Seen before the picture's own listener (capture): a hotkey never reaches the program,
  // as in the window.
  window.addEventListener("keydown", (event) => {
    if (!cannotRun) sound.start();
    held(event);
    const action = hostKey(event);
    if (action) {
      event.preventDefault();
      if (!event.repeat) action();
    }
  }, { capture: true });
  // The PC-98's カナ lock, on the Japanese keyboard's カタカナ/ひらがな key as in the window.
  let kanaLock = false;
  canvas.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.code === "Tab") return;
    if (event.code === "KanaMode") {
      if (!event.repeat) {
        kanaLock = !kanaLock;
        say(kanaLock ? tr("Kana on.") : tr("Kana off."));
      }
      event.preventDefault();
      return;
    }
    const usage = hidUsageOf(event.code);
    if (usage === undefined) return;
    const pressed = pressForProgram(usage, {
      shift: event.shiftKey, capsLock: event.getModifierState("CapsLock"),
      alt: event.altKey, ctrl: event.ctrlKey, kana: kanaLock,
    });
    // A key the program reads is not also the page's (Space and the arrows scroll it).
    if (pressed && !browsersToo(event)) event.preventDefault();
  });
  window.addEventListener("keyup", (event) => {
    held(event);
    if (run && !run.ended && (event.code === "KeyF" || !event.ctrlKey || !event.altKey)) run.setFastForward(false);
    // Rewind ends as its key (or Ctrl or Alt) is let go: the run goes on from the picture shown.
    if (run && !run.ended && run.rewinding && (event.code === "KeyB" || !event.ctrlKey || !event.altKey)) {
      run.setRewinding(false);
      wake();
    }
  });
  window.addEventListener("blur", () => {
    if (run && !run.ended) {
      run.setFastForward(false);
      run.setRewinding(false);
      run.setHeld({});
    }
  });
  window.addEventListener("pointerdown", () => { if (!cannotRun) sound.start(); });

  // The picture takes focus on a click; a tap (touch or pen) is also a key, as the
  // prompt takes any key.
  canvas.addEventListener("pointerdown", (event) => {
    canvas.focus({ preventScroll: true, focusVisible: false });
    if (embedded) app.classList.toggle("overlay-shown");
    if (event.pointerType === "touch" || event.pointerType === "pen") pressForProgram(SPACE_USAGE);
  });

  buttons.esc.addEventListener("click", () => pressForProgram(ESCAPE_USAGE));
  buttons.anykey.addEventListener("click", () => pressForProgram(SPACE_USAGE));
  buttons.pause.addEventListener("click", () => setPaused(!paused));
  buttons.mute.addEventListener("click", () => setMuted(!sound.muted));
  buttons.shot.addEventListener("click", saveScreenshot);
  // The legend of keys, shown on asking (a <details> would repaint the page at every frame
  // in Chromium).
  const keysButton = document.getElementById("keys");
  keysButton.addEventListener("click", () => {
    const legend = document.getElementById("legend");
    legend.hidden = !legend.hidden;
    keysButton.setAttribute("aria-expanded", String(!legend.hidden));
    fit();
  });
  buttons.fullscreen.addEventListener("click", toggleFullscreen);
  buttons.again.addEventListener("click", () => {
    startRun(0);
    canvas.focus({ preventScroll: true, focusVisible: false });
  });
  document.getElementById("copy-link").addEventListener("click", copyLink);
  document.getElementById("save-keys").addEventListener("click", downloadKeys);
  const keyFile = document.getElementById("key-file");
  document.getElementById("load-keys").addEventListener("click", () => keyFile.click());
  keyFile.addEventListener("change", (event) => {
    if (event.target.files.length) loadKeys(event.target.files[0]);
    event.target.value = "";
  });
  speedSelect.addEventListener("change", () => setSpeed(Number(speedSelect.value)));
  volumeInput.addEventListener("input", () => setVolume(Number(volumeInput.value)));
  new ResizeObserver(fit).observe(stage);
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", () => {
    buttons.fullscreen.textContent = document.fullscreenElement ? tr("Exit fullscreen") : tr("Fullscreen");
    fit();
  });

  // What tests and benchmarks read.
  window.dropsPage = {
    get state() {
      return {
        ready: run !== null, timeUs: run ? run.timeUs : 0, frame: shownFrame, runState,
        refresh: run ? run.frameNumber : 0,
        ended: run ? run.ended : false, exitCode: run && run.ended ? run.exitCode : null,
        waitingForKey: run && !run.ended ? run.waitingForKey : false,
        paused, speed, pace: player ? player.pace : 1, fastForward: player ? player.fastForward : false,
        seeking: player ? player.seeking : false, cycle: player ? player.cycle : 0,
        muted: sound.muted, volume: sound.volume, firstFrameMs, scriptMs, notes: message.textContent,
        touch: matchMedia("(pointer: coarse)").matches,
        audio: { state: sound.state, way: sound.way, played: sound.played, peak: sound.peak },
        layout,
      };
    },
    get picture() { return picture; },
    // The core's own picture of the stop, copied (for tests of the page's copy of it).
    corePicture: () => (run ? run.frameRgba().slice() : null),
    momentLink,
    keyRecording: () => dropsKeyScript.formatKeyRecording(runKeys(), runEnd(), CONSOLE),
    foreseen: () => (run ? { landings: run.foreseen(false), endUs: run.foreseenEndUs } : null),
    trace: () => trace.join(""),
    setPaused,
    // One refresh forward while paused, shown at once.
    step() {
      usePlayer("step");
      tick(true);
    },
    // A seek of the session's to `us` of virtual time (for tests of the run's end).
    seekTo(us) {
      if (run && !run.ended) run.seekTo(us);
      wake();
    },
  };

  // A new language from the bar's control: every text the script shows, again in it.
  dropsLanguage.onChange(() => {
    buttons.pause.textContent = paused ? tr("Resume") : tr("Pause");
    buttons.mute.textContent = sound.muted ? tr("Unmute") : tr("Mute");
    buttons.fullscreen.textContent = document.fullscreenElement ? tr("Exit fullscreen") : tr("Fullscreen");
    if (runState !== "loading") {
      const state = runState;
      runState = null;
      setRunState(state);
    }
    if (run && run.ended) endedText.textContent = tr("The run has ended (exit status {}), as the program ends.", run.exitCode);
    const [state, note] = soundState;
    const words = { off: tr("Click or press a key to turn the sound on."), starting: tr("Starting the sound…") };
    soundNote.textContent = note || words[state] || "";
    soundNote.hidden = soundNote.textContent === "";
    say("");
    if (module) showVersion();
  });

  if (embedded) document.body.classList.add("embed");
  setVolume(sound.volume, true);
  setMuted(sound.muted, true);
  fillSpeeds();
  say(notes.join(" "));
  fit();
  watchPixelRatio();
  if (!framed) canvas.focus({ preventScroll: true, focusVisible: false });
  // The controls wait for the program; a page that cannot start keeps them disabled.
  const controls = [...document.querySelectorAll("#app button, #bar button, #bar select, #bar input")]
    .filter((control) => control.id !== "keys" && control.id !== "again");
  for (const control of controls) control.disabled = true;
  function cannotStart(text) {
    status.textContent = text;
    notice.textContent = text;
    notice.setAttribute("role", "alert");
    notice.hidden = false;
    cannotRun = true;
    soundNote.hidden = true;  // no sound to turn on
    for (const control of controls) control.disabled = true;
  }
  // The about line names the version the core itself gives (drops_version).
  function showVersion() {
    const at = module._drops_version();
    const version = new TextDecoder().decode(module.HEAPU8.subarray(at, module.HEAPU8.indexOf(0, at)));
    const about = document.getElementById("about");
    about.textContent = about.textContent.replace(/^drops\b/, `drops ${version}`);
  }
  if (location.protocol === "file:") {
    cannotStart(tr("drops cannot start from a file: serve this folder over http " +
      "(for example python3 -m http.server -d build-web/site) and open http://localhost:8000/"));
    return;
  }
  if ("serviceWorker" in navigator && !params.has("no-offline")) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  // Why the program could not start, in words: its file missing, or not a program this
  // browser runs.
  async function whyNoStart() {
    try {
      const answer = await fetch("drops.wasm", { method: "HEAD", cache: "no-store" });
      if (!answer.ok) return tr("drops.wasm could not be loaded (the server answered {})", answer.status);
    } catch {
      return tr("drops.wasm could not be loaded (no answer from the server)");
    }
    return typeof WebAssembly === "object" ? tr("drops.wasm is damaged (it is no WebAssembly this browser can run)")
                                             : tr("this browser has no WebAssembly");
  }
  let moduleLoaded;
  const moduleReady = new Promise((resolve) => { moduleLoaded = resolve; });
  new Promise((resolve) => resolve(createDropsModule())).then((instance) => {
    module = instance;
    if (readLinkKeys()) {
      notes.push(tr("Replaying the keys of the link ({}): the keyboard is theirs.", script.keys.length));
    }
    if (linkKeys !== null) say(notes.join(" "));
    moduleLoaded();
    showVersion();
    speeds = speedSteps(module);
    fillSpeeds();
    applyGain();
    for (const control of controls) control.disabled = false;
    notice.hidden = true;
    startRun(startAt, startPaused);
    schedule(performance.now());
  }).catch(async (error) => {
    console.error("drops:", error);
    cannotStart(tr("drops could not start: {}. Reload the page; if this stays, the site is missing " +
                   "that file or has a broken copy of it.", await whyNoStart()));
  });
});
