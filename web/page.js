// The page's front end: the run paced by the page's clock, its frames on the canvas at
// whole-number scales, its beeper through an AudioWorklet once a click or key allows
// sound, the keyboard by position, and the window's controls on the same keys (its table,
// through the C API): Alt+Enter
// fullscreen, Ctrl+Alt+S screenshot, Ctrl+Alt+M mute, Ctrl+Alt+9/0 volume, Ctrl+Alt+P or
// Pause, Ctrl+Alt+N a refresh forward while paused, Ctrl+Alt+-/= speed, Ctrl+Alt+F fast
// forward while held, Ctrl+Alt+R back to the start.
(function () {
  "use strict";

  const SAMPLE_RATE = 48000;
  const ESCAPE_USAGE = 0x29;
  // The furthest the run may fall behind the page's clock (in wall microseconds) before the
  // clock is taken as it is (a hidden tab, a slow machine): the run slows rather than races.
  const MAX_LAG_US = 250e3;
  const params = new URLSearchParams(location.search);

  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(640, 400);
  const status = document.getElementById("status");
  const soundNote = document.getElementById("sound-note");
  const buttons = {
    esc: document.getElementById("esc"),
    pause: document.getElementById("pause"),
    mute: document.getElementById("mute"),
    shot: document.getElementById("shot"),
    fullscreen: document.getElementById("fullscreen"),
    again: document.getElementById("again"),
  };
  const speedSelect = document.getElementById("speed");

  let module = null;
  let run = null;
  let shownFrame = -1;   // the refresh whose picture the canvas shows
  let shownPicture = -1;
  let paused = false;
  // ?speed=F: virtual seconds per wall second, from 1/4 to 64 as in the window.
  const MIN_SPEED = 1 / 4;
  const MAX_SPEED = 64;
  const clampSpeed = (value) => Math.min(MAX_SPEED, Math.max(MIN_SPEED, value));
  let speed = clampSpeed(Number(params.get("speed")) || 1);
  let fastForward = false;  // as fast as the page can while Ctrl+Alt+F is held
  // Fast-forward runs for at most this long in each of the page's frames.
  const FAST_FORWARD_BUDGET_MS = 12;
  let clock = { wallMs: 0, virtualUs: 0 };  // virtual time = virtualUs + (now - wallMs) x speed
  let trace = [];  // with ?trace: the run's trace lines, for tests
  let firstFrameMs = null;

  const audio = { context: null, node: null, gain: null, muted: false, volume: 100, state: "off",
                  played: 0, peak: 0, resampleAt: 0 };

  // --- the run ---------------------------------------------------------------------------

  function startRun() {
    if (run) run.destroy();
    run = new DropsRun(module, { trace: params.has("trace") });
    trace = [];
    shownFrame = -1;
    shownPicture = -1;
    setClock(performance.now(), 0);
    buttons.again.hidden = true;
    status.textContent = "Running";
  }

  function setClock(wallMs, virtualUs) { clock = { wallMs, virtualUs }; }

  function tick(now) {
    if (run && !run.ended && !paused && fastForward) {
      const until = performance.now() + FAST_FORWARD_BUDGET_MS;
      let going = true;
      while (going && performance.now() < until) going = run.advance(run.timeUs + 20e3);
      run.takeSamples();  // silent while fast-forwarding, as in the window
      if (params.has("trace")) trace.push(run.takeTrace());
      setClock(now, run.timeUs);
      if (!going) ended();
      draw();
    } else if (run && !run.ended && !paused) {
      let target = clock.virtualUs + (now - clock.wallMs) * 1000 * speed;
      if (target - run.timeUs > MAX_LAG_US * speed) {
        target = run.timeUs + MAX_LAG_US * speed;
        setClock(now, target);
      }
      if (target > run.timeUs) {
        const going = run.advance(target);
        feedAudio(run.takeSamples());
        if (params.has("trace")) trace.push(run.takeTrace());
        if (!going) ended();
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
    context.putImageData(image, 0, 0);
    if (firstFrameMs === null) firstFrameMs = performance.now();  // since navigation began
  }

  function ended() {
    status.textContent = `The run has ended (exit status ${run.exitCode}).`;
    buttons.again.hidden = false;
  }

  // --- picture: whole-number scales of square pixels, centred ----------------------------

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const stage = document.getElementById("stage").getBoundingClientRect();
    const scale = Math.max(1, Math.floor(Math.min(stage.width * ratio / 640, stage.height * ratio / 400)));
    canvas.style.width = `${(640 * scale) / ratio}px`;
    canvas.style.height = `${(400 * scale) / ratio}px`;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  function saveScreenshot() {
    const stamp = new Date();
    const two = (n) => String(n).padStart(2, "0");
    const name = `drops-${stamp.getFullYear()}${two(stamp.getMonth() + 1)}${two(stamp.getDate())}-` +
                 `${two(stamp.getHours())}${two(stamp.getMinutes())}${two(stamp.getSeconds())}.png`;
    canvas.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
  }

  // --- sound: joins at the first click or key --------------------------------------------

  async function startAudio() {
    if (audio.state !== "off") return;
    audio.state = "starting";
    try {
      audio.context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: "interactive" });
      await audio.context.audioWorklet.addModule("beeper_worklet.js");
      audio.node = new AudioWorkletNode(audio.context, "drops-beeper", { outputChannelCount: [1] });
      audio.gain = audio.context.createGain();
      applyGain();
      audio.node.connect(audio.gain).connect(audio.context.destination);
      audio.node.port.onmessage = (event) => {
        audio.played = event.data.played;
        audio.peak = Math.max(audio.peak, event.data.peak);
      };
      await audio.context.resume();
      audio.state = audio.context.state;
      audio.context.onstatechange = () => { audio.state = audio.context.state; };
      soundNote.hidden = true;
    } catch (error) {
      audio.state = "failed";
      soundNote.textContent = `No sound: ${error.message}`;
    }
  }

  // Virtual-time samples at the speed: the sound runs as fast as the picture (its pitch
  // with it), as in the window. Before the sound has joined they are dropped.
  function feedAudio(samples) {
    if (!audio.node || samples.length === 0) return;
    let out = samples;
    if (speed !== 1) {
      const count = Math.max(0, Math.floor((samples.length - audio.resampleAt) / speed));
      out = new Int16Array(count);
      for (let i = 0; i < count; ++i) out[i] = samples[Math.floor(audio.resampleAt + i * speed)];
      audio.resampleAt = audio.resampleAt + count * speed - samples.length;
    }
    if (out.length) audio.node.port.postMessage(out, [out.buffer]);
  }

  // The level as the window sets it: volume squared, silent when muted.
  function applyGain() {
    if (audio.gain) audio.gain.gain.value = audio.muted ? 0 : (audio.volume / 100) ** 2;
  }

  function setVolume(volume) {
    audio.volume = Math.min(100, Math.max(0, volume));
    applyGain();
    status.textContent = `Volume ${audio.volume} %`;
  }

  function setMuted(muted) {
    audio.muted = muted;
    applyGain();
    buttons.mute.setAttribute("aria-pressed", String(muted));
    buttons.mute.textContent = muted ? "Unmute" : "Mute";
  }

  function setPaused(value) {
    if (!run || run.ended) return;
    paused = value;
    if (!paused) setClock(performance.now(), run.timeUs);
    buttons.pause.setAttribute("aria-pressed", String(paused));
    buttons.pause.textContent = paused ? "Resume" : "Pause";
    status.textContent = paused ? "Paused" : "Running";
    if (audio.context) (paused ? audio.context.suspend() : audio.context.resume()).catch(() => {});
  }

  function setSpeed(value) {
    const now = performance.now();
    if (run) setClock(now, Math.max(run.timeUs, clock.virtualUs + (now - clock.wallMs) * 1000 * speed));
    speed = clampSpeed(value);
    audio.resampleAt = 0;
    if (![...speedSelect.options].some((option) => Number(option.value) === speed)) {
      speedSelect.add(new Option(`${speed}×`, String(speed)));
    }
    speedSelect.value = String(speed);
  }

  // One display refresh forward, while paused.
  function step() {
    if (!run || run.ended || !paused) return;
    const going = run.advance(run.timeUs + 1);
    run.takeSamples();
    if (params.has("trace")) trace.push(run.takeTrace());
    draw();
    if (!going) ended();
  }

  function restart() {
    const wasPaused = paused;
    paused = false;
    startRun();
    if (wasPaused) setPaused(true);
  }

  // --- keys ----------------------------------------------------------------------------

  // The page's own keys are the window's (the same table, through the C API), on
  // combinations the program never reads. Seeks and recordings are the window's alone.
  const hotkeyActions = {
    fullscreen: toggleFullscreen, screenshot: saveScreenshot, mute: () => setMuted(!audio.muted),
    pause: () => setPaused(!paused), step, slower: () => setSpeed(speed / 2),
    faster: () => setSpeed(speed * 2), fastForward: () => { fastForward = true; }, restart,
    volumeDown: () => setVolume(audio.volume - 10), volumeUp: () => setVolume(audio.volume + 10),
  };

  function hostKey(event) {
    const usage = hidUsageOf(event.code);
    if (usage === undefined || !module) return null;
    const hotkey = hotkeyForUsage(module, usage, { alt: event.altKey, ctrl: event.ctrlKey });
    if (!hotkey) return null;
    return hotkeyActions[hotkey] || (() => { status.textContent = "Seeking and recording are the window's"; });
  }

  function held(event) {
    if (run && !run.ended) run.setHeld({ alt: event.altKey, ctrl: event.ctrlKey });
  }

  window.addEventListener("keydown", (event) => {
    startAudio();
    held(event);
    const action = hostKey(event);
    if (action) {
      event.preventDefault();
      if (!event.repeat) action();
      return;
    }
    const usage = hidUsageOf(event.code);
    if (usage === undefined || !run || run.ended || paused) return;
    const pressed = run.pressUsage(usage, {
      shift: event.shiftKey, capsLock: event.getModifierState("CapsLock"),
      alt: event.altKey, ctrl: event.ctrlKey,
    });
    // A key the program reads is not also the browser's (Tab, Backspace, F1 to F10).
    if (pressed) event.preventDefault();
  });
  window.addEventListener("keyup", (event) => {
    held(event);
    if (event.code === "KeyF" || !event.ctrlKey || !event.altKey) fastForward = false;
  });
  window.addEventListener("blur", () => {
    fastForward = false;
    if (run && !run.ended) run.setHeld({});
  });
  window.addEventListener("pointerdown", startAudio);

  buttons.esc.addEventListener("click", () => {
    if (run && !run.ended && !paused) run.pressUsage(ESCAPE_USAGE);
  });
  buttons.pause.addEventListener("click", () => setPaused(!paused));
  buttons.mute.addEventListener("click", () => setMuted(!audio.muted));
  buttons.shot.addEventListener("click", saveScreenshot);
  buttons.fullscreen.addEventListener("click", toggleFullscreen);
  buttons.again.addEventListener("click", startRun);
  setSpeed(speed);
  speedSelect.addEventListener("change", () => setSpeed(Number(speedSelect.value)));
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", fit);
  // Buttons keep no focus, so that Enter and Space go to the program.
  for (const button of Object.values(buttons)) button.addEventListener("focus", () => button.blur());

  // What tests and benchmarks read.
  window.dropsPage = {
    get state() {
      return {
        ready: run !== null, timeUs: run ? run.timeUs : 0, frame: shownFrame,
        ended: run ? run.ended : false, exitCode: run && run.ended ? run.exitCode : null,
        paused, speed, fastForward, muted: audio.muted, volume: audio.volume, firstFrameMs,
        audio: { state: audio.state, played: audio.played, peak: audio.peak },
      };
    },
    trace: () => trace.join(""),
    setPaused,
  };

  fit();
  createDropsModule().then((instance) => {
    module = instance;
    startRun();
    requestAnimationFrame(tick);
  }).catch((error) => {
    status.textContent = `drops could not start: ${error.message || error}`;
  });
})();
