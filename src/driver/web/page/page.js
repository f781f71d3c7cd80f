// The page around the presentation: the first screen, the URL's options, the keys,
// the overlay, screenshots and the end screen. Runs before canopy.js, which it
// configures through `Module`; calls the front end's exported functions.
'use strict';
(function () {
  var params = new URLSearchParams(location.search);
  var number = function (name) {
    var v = params.get(name);
    if (v === null || v === '') return null;
    var n = Number(v);
    return isFinite(n) ? n : null;
  };
  var flag = function (name) {
    var v = params.get(name);
    return v !== null && v !== '0' && v !== 'false';
  };
  var options = {
    start: Math.max(0, number('start') || 0),
    seed: number('seed'),
    safe: flag('safe'),
    overlay: flag('overlay'),
    play: flag('play'),
    still: flag('still'),
    frame: Math.max(0, Math.floor(number('frame') || 0)),
    // Milliseconds, as --av-offset: later accents for a positive offset.
    avOffset: Math.max(-1000, Math.min(1000, number('av-offset') || 0)) / 1000,
  };
  var $ = function (id) { return document.getElementById(id); };
  var canvas = $('canvas');
  // The context canopy.js will find: no antialiasing and an opaque picture, as the
  // desktop draws, and kept after each frame so screenshots read what is shown.
  canvas.getContext('webgl2', { alpha: false, depth: true, stencil: false, antialias: false,
    premultipliedAlpha: false, preserveDrawingBuffer: true });

  var page = {
    options: options,
    ready: false,
    running: false,
    ended: false,
    errors: [],
  };
  window.canopyPage = page;
  // Every error the page meets, kept for a look (and for the tests).
  var consoleError = console.error.bind(console);
  console.error = function () {
    page.errors.push(Array.prototype.join.call(arguments, ' '));
    consoleError.apply(null, arguments);
  };
  window.addEventListener('error', function (e) {
    page.errors.push(String(e.message));
    if (e.error && e.error.stack) console.error(e.error.stack);
  });

  var api = {};
  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) { if (text) $('status').textContent = text; },
    onRuntimeInitialized: function () {
      api.start = Module.cwrap('canopyWebStart', 'number', ['number', 'number', 'number', 'number', 'number']);
      api.still = Module.cwrap('canopyWebStill', 'number', ['number', 'number', 'number', 'number']);
      api.pause = Module.cwrap('canopyWebPause', null, []);
      api.seekBy = Module.cwrap('canopyWebSeekBy', null, ['number']);
      api.step = Module.cwrap('canopyWebStep', null, ['number']);
      api.speedTimes = Module.cwrap('canopyWebSpeedTimes', null, ['number']);
      api.mute = Module.cwrap('canopyWebMute', null, []);
      api.quit = Module.cwrap('canopyWebQuit', null, []);
      api.status = Module.cwrap('canopyWebStatus', 'string', []);
      page.api = api;
      prepare();
    },
    onCanopyEnd: function () { showEnd(); },
    // Milliseconds from the navigation to the first frame drawn, for a look at
    // the page's load time.
    onCanopyFirstFrame: function () {
      if (page.firstFrameMs === undefined) page.firstFrameMs = performance.now();
    },
  };

  // The soundtrack decoded by the browser while the viewer reads the first screen.
  function prepare() {
    if (options.still) {
      page.ready = true;
      if (!api.still(options.start, options.seed || 0, options.safe ? 1 : 0, options.frame))
        fail('This browser gives the page no WebGL 2.');
      page.stillDrawn = true;
      $('intro').hidden = true;
      return;
    }
    var audio = Module.canopyAudio;
    var music = Module.FS.readdir('/').filter(function (n) { return /\.mp3$/i.test(n); })[0];
    var decoded = Promise.resolve();
    if (music && audio.ensure())
      // By the name the sound layer opens it by, so that it finds it decoded.
      decoded = audio.decode(music, Module.FS.readFile('/' + music)).catch(function () { });
    decoded.then(function () {
      page.ready = true;
      page.readyMs = performance.now();
      $('status').textContent = 'Ready.';
      $('play').disabled = false;
      $('play-safe').disabled = false;
      if (options.play) begin(options.safe);
    });
  }

  function fail(text) {
    $('status').textContent = text;
    $('intro').hidden = false;
  }

  function begin(safe) {
    page.lastSafe = safe;
    Module.canopyAudio.unlock();
    $('intro').hidden = true;
    $('end').hidden = true;
    page.ended = false;
    var seeded = options.seed !== null;
    if (!api.start(options.start, seeded ? 1 : 0, seeded ? options.seed : 0, safe ? 1 : 0,
                   options.avOffset)) {
      fail('This browser gives the page no WebGL 2.');
      return;
    }
    page.running = true;
    canvas.focus();
  }

  function showEnd() {
    page.running = false;
    page.ended = true;
    if (document.fullscreenElement) document.exitFullscreen();
    $('end').hidden = false;
    $('again').focus();
  }

  $('play').addEventListener('click', function () { begin(false); });
  $('play-safe').addEventListener('click', function () { begin(true); });
  $('again').addEventListener('click', function () { begin(page.lastSafe); });

  // [SECTION] The overlay and the key list.
  var overlayShown = options.overlay;
  function drawOverlay() {
    var o = $('overlay');
    o.hidden = !overlayShown || !page.running;
    if (o.hidden || !api.status) return;
    var s = JSON.parse(api.status());
    page.lastStatus = s;
    o.textContent =
      'time   ' + s.time.toFixed(2) + ' s' + (s.paused ? '  paused' : '') +
      (s.speed !== 1 ? '  ' + s.speed + 'x' : '') + '\n' +
      'seed   ' + s.seed + (s.safe ? '  safe' : '') + '\n' +
      'frames ' + s.fps.toFixed(1) + ' a second, ' + s.drawMs.toFixed(1) + ' ms to draw, ' +
      s.glCalls + ' GL calls (' + s.emulationCalls + ' into JavaScript)\n' +
      'sound  ' + s.sound + (s.muted ? ', muted' : '') + '\n' +
      'layers ' + (s.layers.join(', ') || 'none');
  }
  setInterval(drawOverlay, 250);

  var keyLines = [
    ['Space', 'pause / resume'], ['Left / Right', 'seek 5 s back / forward'],
    ['Page Up / Down', 'seek 30 s back / forward'], ['Home', 'back to the start'],
    [', / .', 'step one frame back / forward'], ['[ / ]', 'slower / faster (0.25x to 2x)'],
    ['Backspace', 'normal speed'], ['m', 'mute / sound on'],
    ['f, double-click', 'full screen / window'], ['F1, o', 'the overlay on / off'],
    ['s', 'save the picture as a PNG'], ['?', 'this list on / off'],
    ['Escape', 'end the presentation'],
  ];
  $('keys').textContent = keyLines.map(function (k) {
    return (k[0] + '               ').slice(0, 16) + k[1];
  }).join('\n');

  // [SECTION] Screenshots: the picture as drawn, 800 x 600, downloaded as a PNG.
  function screenshot() {
    var t = page.lastStatus ? page.lastStatus.time : 0;
    canvas.toBlob(function (blob) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'canopy-' + t.toFixed(2) + 's.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
    }, 'image/png');
  }

  function fullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }
  canvas.addEventListener('dblclick', fullScreen);

  // [SECTION] Keys, as the desktop's where the browser leaves them to the page.
  window.addEventListener('keydown', function (e) {
    if (!page.running || e.ctrlKey || e.metaKey || e.altKey) return;
    var s = page.lastStatus || (api.status && JSON.parse(api.status()));
    var handled = true;
    switch (e.key) {
      case ' ': api.pause(); break;
      case 'ArrowLeft': api.seekBy(-5); break;
      case 'ArrowRight': api.seekBy(5); break;
      case 'PageUp': api.seekBy(-30); break;
      case 'PageDown': api.seekBy(30); break;
      case 'Home': api.seekBy(-1e6); break;
      case '.': api.step(1); break;
      case ',': api.step(0); break;
      case '[': api.speedTimes(0.5); break;
      case ']': api.speedTimes(2); break;
      case 'Backspace': api.speedTimes(1 / (s ? s.speed : 1)); break;
      case 'm': api.mute(); break;
      case 'f': fullScreen(); break;
      case 'F1': case 'o': overlayShown = !overlayShown; drawOverlay(); break;
      case '?': $('keys').hidden = !$('keys').hidden; break;
      case 's': screenshot(); break;
      case 'Escape': api.quit(); break;
      default: handled = false;
    }
    if (handled) e.preventDefault();
    drawOverlay();
  });
})();
