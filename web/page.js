// The page's front end: the run paced by the page's clock (at the key prompt at most in real
// time, as natively), its frames on the canvas as large as fit (whole device-pixel scales
// from 2x up, below that a nearest-neighbour pre-scale reduced smoothly), its beeper once a
// click or key allows sound (sound.js), the keyboard by position while the picture has
// focus, taps as keys, and the window's controls on the same keys (its table, through the
// C API): Alt+Enter fullscreen, Ctrl+Alt+S screenshot, Ctrl+Alt+M mute, Ctrl+Alt+9/0
// volume, Ctrl+Alt+P or Pause, Ctrl+Alt+N a refresh forward while paused, Ctrl+Alt+-/=
// speed, Ctrl+Alt+F fast forward while held, Ctrl+Alt+R back to the start.
(function () {
  "use strict";

  const ESCAPE_USAGE = 0x29;
  const SPACE_USAGE = 0x2c;
  // The furthest the run may fall behind the page's clock (in wall microseconds) before the
  // clock is taken as it is (a hidden tab, a slow machine): the run slows rather than races.
  const MAX_LAG_US = 250e3;
  // Fast-forward runs for at most this long in each of the page's frames.
  const FAST_FORWARD_BUDGET_MS = 12;
  // Virtual seconds per wall second, from 1/4 to 64 as in the window.
  const MIN_SPEED = 1 / 4;
  const MAX_SPEED = 64;
  const LISTED_SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16, 32, 64];
  const params = new URLSearchParams(location.search);
  const tracing = params.has("trace");
  const embedded = params.get("embed") === "1";

  const app = document.getElementById("app");
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const screenContext = canvas.getContext("2d", { alpha: false });
  // The run's own 640 x 400 picture, drawn onto the canvas at the fitted size.
  const picture = document.createElement("canvas");
  picture.width = 640;
  picture.height = 400;
  const pictureContext = picture.getContext("2d", { alpha: false });
  const image = pictureContext.createImageData(640, 400);
  let pictureStale = false;  // `picture` is behind `image`
  function syncPicture() {
    if (!pictureStale) return picture;
    pictureContext.putImageData(image, 0, 0);
    pictureStale = false;
    return picture;
  }
  const prescaled = document.createElement("canvas");
  const status = document.getElementById("status");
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
  let paused = false;
  let runState = "loading";  // running, paused, prompt, ended
  let fastForward = false;   // as fast as the page can while Ctrl+Alt+F is held
  let clock = { wallMs: 0, virtualUs: 0 };  // virtual time = virtualUs + (now - wallMs) x pace
  let pace = 1;  // the speed the clock runs at now (at most 1 at the key prompt)
  let trace = [];  // with ?trace: the run's trace lines, for tests
  let firstFrameMs = null;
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
    notes.push(`?speed=${text} is not a speed from 0.25 to 64: the run goes at 1×.`);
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
      else notes.push(`?${name}=${text} is not one of ${allowed.join(", ")}: the default is used.`);
    };
    choice(["colors", "colours"], "colours", [8, 16]);
    choice(["text-lines"], "textLines", [20, 25]);
    choice(["timer-clock"], "timerClockHz", [2457600, 1996800]);
    if (params.has("dos-version")) {
      const text = params.get("dos-version");
      const match = /^(\d{1,2})\.(\d\d)$/.exec(text);
      if (match) options.dosVersion = Number(match[1]) * 100 + Number(match[2]);
      else notes.push(`?dos-version=${text} is not a version X.YY (such as 5.00): 5.00 is used.`);
    }
    return options;
  }

  let speed = speedFromAddress();
  const machine = machineFromAddress();

  const sound = new PageSound((state, note) => {
    const words = { off: "Click or press a key to turn the sound on.", starting: "Starting the sound…" };
    soundNote.textContent = note || words[state] || "";
    soundNote.hidden = soundNote.textContent === "";
  }, { forceBuffered: params.get("sound") === "buffers" });
  sound.volume = Number.isInteger(stored.volume) && stored.volume >= 0 && stored.volume <= 100 ? stored.volume : 100;
  sound.muted = stored.muted === true;

  // --- the run ---------------------------------------------------------------------------

  function startRun() {
    if (run) run.destroy();
    run = new DropsRun(module, { ...machine, trace: tracing });
    trace = [];
    shownFrame = -1;
    shownPicture = -1;
    paused = false;
    pace = speed;
    setClock(performance.now(), 0);
    endedPanel.hidden = true;
    setButtonsForRun(true);
    buttons.pause.setAttribute("aria-pressed", "false");
    buttons.pause.textContent = "Pause";
    sound.setPaused(false);
    setRunState("running");
  }

  function setRunState(state) {
    if (state === runState) return;
    runState = state;
    const words = {
      running: "Running",
      paused: "Paused",
      prompt: "At the key prompt: press any key (or tap the picture) to end the run",
      ended: `The run has ended (exit status ${run ? run.exitCode : "?"})`,
    };
    status.textContent = words[state];
  }

  function setButtonsForRun(going) {
    buttons.esc.disabled = !going;
    buttons.anykey.disabled = !going;
    buttons.pause.disabled = !going;
  }

  function setClock(wallMs, virtualUs) { clock = { wallMs, virtualUs }; }

  function tick(now) {
    if (run && !run.ended && !paused) {
      const atPrompt = run.waitingForKey;
      const wanted = atPrompt ? Math.min(speed, 1) : speed;
      if (wanted !== pace) {  // the clock goes on from where it is, at the new pace
        setClock(now, Math.max(run.timeUs, clock.virtualUs + (now - clock.wallMs) * 1000 * pace));
        pace = wanted;
      }
      if (fastForward && !atPrompt) {
        const until = performance.now() + FAST_FORWARD_BUDGET_MS;
        let going = true;
        while (going && performance.now() < until && !run.waitingForKey) going = run.advance(run.timeUs + 20e3);
        run.takeSamples();  // silent while fast-forwarding, as in the window
        if (tracing) trace.push(run.takeTrace());
        setClock(now, run.timeUs);
      } else {
        let target = clock.virtualUs + (now - clock.wallMs) * 1000 * pace;
        if (target - run.timeUs > MAX_LAG_US * pace) {
          target = run.timeUs + MAX_LAG_US * pace;
          setClock(now, target);
        }
        if (target > run.timeUs) {
          run.advance(target);
          feedAudio(run.takeSamples());
          if (tracing) trace.push(run.takeTrace());
        }
      }
      if (run.ended) {
        ended();
      } else if (run.waitingForKey) {
        // The wait begins: from here on at most real time.
        if (pace > 1) {
          setClock(now, run.timeUs);
          pace = 1;
        }
        setRunState("prompt");
      } else {
        setRunState("running");
      }
      draw();
    }
    requestAnimationFrame(tick);
  }

  function draw() {
    if (run.pictureChanges === shownPicture) return;
    shownPicture = run.pictureChanges;
    shownFrame = run.frameNumber;
    image.data.set(run.frameRgba());
    pictureStale = true;
    present();
    if (firstFrameMs === null) firstFrameMs = performance.now();  // since navigation began
  }

  function ended() {
    setRunState("ended");
    endedText.textContent = `The run has ended (exit status ${run.exitCode}), as the program ends.`;
    endedPanel.hidden = false;
    setButtonsForRun(false);
    fastForward = false;
    if (document.activeElement === canvas || document.activeElement === document.body ||
        (document.activeElement && document.activeElement.disabled)) {
      buttons.again.focus();
    }
  }

  // --- picture: as large as fits, on whole device pixels ---------------------------------

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const deviceWidth = Math.floor(box.width * ratio + 1e-6);
    const deviceHeight = Math.floor(box.height * ratio + 1e-6);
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
    const left = Math.floor((deviceWidth - width) / 2);
    const top = Math.floor((deviceHeight - height) / 2);
    layout = { scale: whole ? Math.floor(scale) : width / 640, whole, width, height, left, top, ratio };
    // A whole scale is the browser's to draw (nearest-neighbour, see page.css): the canvas
    // keeps the run's 640 x 400. Others are drawn here at the device pixels' size.
    const backingWidth = whole ? 640 : width;
    const backingHeight = whole ? 400 : height;
    canvas.classList.toggle("whole", whole);
    if (canvas.width !== backingWidth) canvas.width = backingWidth;
    if (canvas.height !== backingHeight) canvas.height = backingHeight;
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.style.left = `${left / ratio}px`;
    canvas.style.top = `${top / ratio}px`;
    present();
  }

  // The run's picture onto the canvas: whole scales nearest-neighbour; others through the
  // next whole scale up, then reduced smoothly, so edges stay sharp without uneven pixels.
  function present() {
    const { width, height } = canvas;
    if (layout.whole) {
      screenContext.putImageData(image, 0, 0);
      return;
    }
    syncPicture();
    const up = Math.ceil(layout.scale);
    let source = picture;
    if (up > 1) {
      if (prescaled.width !== 640 * up) {
        prescaled.width = 640 * up;
        prescaled.height = 400 * up;
      }
      const context = prescaled.getContext("2d", { alpha: false });
      context.imageSmoothingEnabled = false;
      context.drawImage(picture, 0, 0, prescaled.width, prescaled.height);
      source = prescaled;
    }
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = "high";
    screenContext.drawImage(source, 0, 0, width, height);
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
    const stamp = new Date();
    const two = (n) => String(n).padStart(2, "0");
    const name = `drops-${stamp.getFullYear()}${two(stamp.getMonth() + 1)}${two(stamp.getDate())}-` +
                 `${two(stamp.getHours())}${two(stamp.getMinutes())}${two(stamp.getSeconds())}.png`;
    syncPicture().toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
  }

  // --- sound -----------------------------------------------------------------------------

  let resampleAt = 0;
  // Virtual-time samples at the speed: the sound runs as fast as the picture (its pitch
  // with it), as in the window. Before the sound has joined they are dropped.
  function feedAudio(samples) {
    if (samples.length === 0 || sound.state !== "running") return;
    let out = samples;
    if (pace !== 1) {
      const count = Math.max(0, Math.floor((samples.length - resampleAt) / pace));
      out = new Int16Array(count);
      for (let i = 0; i < count; ++i) out[i] = samples[Math.floor(resampleAt + i * pace)];
      resampleAt = resampleAt + count * pace - samples.length;
    }
    if (out.length) sound.feed(out);
  }

  // The level as the window sets it: volume squared, silent when muted.
  function applyGain() { sound.setLevel(sound.muted ? 0 : (sound.volume / 100) ** 2); }

  function say(text) {
    message.textContent = text;
    message.hidden = text === "";
  }

  function setVolume(volume, quiet = false) {
    sound.volume = Math.min(100, Math.max(0, Math.round(volume)));
    volumeInput.value = String(sound.volume);
    applyGain();
    if (!quiet) {
      say(`Volume ${sound.volume} %`);
      remember();
    }
  }

  function setMuted(muted, quiet = false) {
    sound.muted = muted;
    applyGain();
    buttons.mute.setAttribute("aria-pressed", String(muted));
    buttons.mute.textContent = muted ? "Unmute" : "Mute";
    if (!quiet) remember();
  }

  function setPaused(value) {
    if (!run || run.ended || value === paused) return;
    paused = value;
    if (!paused) setClock(performance.now(), run.timeUs);
    buttons.pause.setAttribute("aria-pressed", String(paused));
    buttons.pause.textContent = paused ? "Resume" : "Pause";
    setRunState(paused ? "paused" : run.waitingForKey ? "prompt" : "running");
    sound.setPaused(paused);
  }

  // The speed list: the usual steps and the speed now, in order.
  function fillSpeeds() {
    const speeds = [...new Set([...LISTED_SPEEDS, speed])].sort((a, b) => a - b);
    const label = (value) => ({ 0.25: "¼", 0.5: "½" }[value] || String(value)) + "×";
    speedSelect.replaceChildren(...speeds.map((value) => new Option(label(value), String(value))));
    speedSelect.value = String(speed);
  }

  function setSpeed(value) {
    if (!validSpeed(value)) return;
    const now = performance.now();
    if (run) setClock(now, Math.max(run.timeUs, clock.virtualUs + (now - clock.wallMs) * 1000 * pace));
    speed = value;
    pace = run && run.waitingForKey ? Math.min(speed, 1) : speed;
    resampleAt = 0;
    fillSpeeds();
    remember();
  }

  // One display refresh forward, while paused.
  function step() {
    if (!run || run.ended || !paused) return;
    run.advance(run.timeUs + 1);
    run.takeSamples();
    if (tracing) trace.push(run.takeTrace());
    draw();
    if (run.ended) ended();
  }

  function restart() {
    const wasPaused = paused;
    startRun();
    if (wasPaused) setPaused(true);
  }

  // --- keys ----------------------------------------------------------------------------

  // The page's own keys are the window's (the same table, through the C API), on
  // combinations the program never reads. Seeks and recordings are the window's alone.
  const hotkeyActions = {
    fullscreen: toggleFullscreen, screenshot: saveScreenshot, mute: () => setMuted(!sound.muted),
    pause: () => setPaused(!paused), step, slower: () => setSpeed(Math.max(MIN_SPEED, speed / 2)),
    faster: () => setSpeed(Math.min(MAX_SPEED, speed * 2)), fastForward: () => { fastForward = true; }, restart,
    volumeDown: () => setVolume(sound.volume - 10), volumeUp: () => setVolume(sound.volume + 10),
  };

  function hostKey(event) {
    const usage = hidUsageOf(event.code);
    if (usage === undefined || !module) return null;
    const hotkey = hotkeyForUsage(module, usage, { alt: event.altKey, ctrl: event.ctrlKey });
    if (!hotkey) return null;
    return hotkeyActions[hotkey] || (() => say("Seeking and recording are the window's for now"));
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

  function pressForProgram(usage, modifiers = {}) {
    if (!run || run.ended || paused) return false;
    return run.pressUsage(usage, modifiers);
  }

  // The page's own keys answer wherever the focus is; the program's only while the
  // picture has it.
  window.addEventListener("keydown", (event) => {
    sound.start();
    held(event);
    const action = hostKey(event);
    if (action) {
      event.preventDefault();
      if (!event.repeat) action();
    }
  });
  canvas.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.code === "Tab") return;
    const usage = hidUsageOf(event.code);
    if (usage === undefined) return;
    const pressed = pressForProgram(usage, {
      shift: event.shiftKey, capsLock: event.getModifierState("CapsLock"),
      alt: event.altKey, ctrl: event.ctrlKey,
    });
    // A key the program reads is not also the page's (Space and the arrows scroll it).
    if (pressed && !browsersToo(event)) event.preventDefault();
  });
  window.addEventListener("keyup", (event) => {
    held(event);
    if (event.code === "KeyF" || !event.ctrlKey || !event.altKey) fastForward = false;
  });
  window.addEventListener("blur", () => {
    fastForward = false;
    if (run && !run.ended) run.setHeld({});
  });
  window.addEventListener("pointerdown", () => sound.start());

  // The picture takes focus on a click; a tap (touch or pen) is also a key, as the
  // prompt takes any key.
  canvas.addEventListener("pointerdown", (event) => {
    canvas.focus({ preventScroll: true });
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
    startRun();
    canvas.focus({ preventScroll: true });
  });
  speedSelect.addEventListener("change", () => setSpeed(Number(speedSelect.value)));
  volumeInput.addEventListener("input", () => setVolume(Number(volumeInput.value)));
  new ResizeObserver(fit).observe(stage);
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", () => {
    buttons.fullscreen.textContent = document.fullscreenElement ? "Exit fullscreen" : "Fullscreen";
    fit();
  });

  // What tests and benchmarks read.
  window.dropsPage = {
    get state() {
      return {
        ready: run !== null, timeUs: run ? run.timeUs : 0, frame: shownFrame, runState,
        ended: run ? run.ended : false, exitCode: run && run.ended ? run.exitCode : null,
        waitingForKey: run && !run.ended ? run.waitingForKey : false,
        paused, speed, pace, fastForward, muted: sound.muted, volume: sound.volume, firstFrameMs,
        touch: matchMedia("(pointer: coarse)").matches,
        audio: { state: sound.state, way: sound.way, played: sound.played, peak: sound.peak },
        layout,
      };
    },
    get picture() { return syncPicture(); },
    trace: () => trace.join(""),
    setPaused,
    step,
    // Runs the program on to `us` of virtual time at once (for tests of the run's end).
    advanceTo(us) {
      if (!run || run.ended) return;
      while (run.timeUs < us && run.advance(Math.min(us, run.timeUs + 10e6))) {
        run.takeSamples();
        if (tracing) trace.push(run.takeTrace());
      }
      setClock(performance.now(), run.timeUs);
      draw();
    },
  };

  if (embedded) document.body.classList.add("embed");
  setVolume(sound.volume, true);
  setMuted(sound.muted, true);
  fillSpeeds();
  say(notes.join(" "));
  fit();
  watchPixelRatio();
  canvas.focus({ preventScroll: true });
  if (location.protocol === "file:") {
    status.textContent = "drops cannot start from a file: serve this folder over http " +
      "(for example python3 -m http.server -d build-web/site) and open http://localhost:8000/";
    return;
  }
  if ("serviceWorker" in navigator && !params.has("no-offline")) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  createDropsModule().then((instance) => {
    module = instance;
    startRun();
    requestAnimationFrame(tick);
  }).catch((error) => {
    status.textContent = `drops could not start: ${error.message || error}`;
  });
})();
