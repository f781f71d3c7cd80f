// Drives the page in an iframe through its cases and posts what it found to the
// test server (page_test.py), which judges it. Cases: the still frames against the
// recording's, the sound layer's clock and analyser, the first screen's buttons and
// a few keys; every case also hands over the errors the page met.
'use strict';
var frame = document.getElementById('page');
var params = new URLSearchParams(location.search);
var stills = JSON.parse(params.get('stills') || '[]');
var shots = params.get('shots') === '1';
var report = { stills: [], audio: null, buttons: null, timing: [], load: null, errors: [] };

function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
async function until(test, ms, what) {
  var end = performance.now() + ms;
  for (;;) {
    var v = false;
    try { v = test(); } catch (e) { }
    if (v) return v;
    if (performance.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(20);
  }
}
function open(url) {
  return new Promise(function (resolve) {
    frame.onload = function () { resolve(frame.contentWindow); };
    frame.src = url;
  });
}
function keep(win, name) {
  (win.canopyPage ? win.canopyPage.errors : []).forEach(function (e) { report.errors.push(name + ': ' + e); });
}
function pixels(source) {
  var c = document.createElement('canvas');
  c.width = 800; c.height = 600;
  var g = c.getContext('2d');
  g.drawImage(source, 0, 0, 800, 600);
  return g.getImageData(0, 0, 800, 600).data;
}
function image(url) {
  return new Promise(function (resolve, reject) {
    var i = new Image();
    i.onload = function () { resolve(i); };
    i.onerror = function () { reject(new Error('cannot load ' + url)); };
    i.src = url;
  });
}
function key(win, name) {
  win.dispatchEvent(new win.KeyboardEvent('keydown', { key: name, bubbles: true }));
}
function status(win) { return JSON.parse(win.canopyPage.api.status()); }
// A screenshot of the window, taken by the test server through the DevTools
// protocol, when it was asked for them.
async function shot(name) {
  if (shots) await fetch('/shot?name=' + name, { method: 'POST', body: '{}' });
}

async function stillCases() {
  for (var i = 0; i < stills.length; ++i) {
    var c = stills[i];
    var win = await open('/site/index.html?still=1&start=' + c.start + '&frame=' + c.frame +
                         '&seed=' + c.seed + (c.safe ? '&safe=1' : ''));
    await until(function () { return win.canopyPage.stillDrawn; }, 180000, 'the still at ' + c.time);
    var got = pixels(win.document.getElementById('canvas'));
    var want = pixels(await image('/refs/' + c.reference));
    var off = 0, squared = 0;
    for (var p = 0; p < got.length; p += 4) {
      var worst = 0;
      for (var k = 0; k < 3; ++k) {
        var d = Math.abs(got[p + k] - want[p + k]);
        squared += d * d;
        worst = Math.max(worst, d);
      }
      if (worst > 0.02 * 255) ++off;
    }
    var mse = squared / (800 * 600 * 3);
    report.stills.push({ time: c.time, frame: c.frame, safe: c.safe, off: off, pixels: 800 * 600,
      psnr: mse === 0 ? null : 10 * Math.log10(255 * 255 / mse) });
    keep(win, 'still ' + c.time);
  }
}

async function audioCase() {
  var win = await open('/site/index.html?play=1&seed=3&start=30');
  await until(function () { return win.canopyPage.running && status(win).heard > 0.05; }, 20000,
              'the music to be heard');
  var audio = win.Module.canopyAudio;
  var c0 = audio.context.currentTime, w0 = performance.now(), s0 = status(win);
  await sleep(1500);
  var c1 = audio.context.currentTime, w1 = performance.now(), s1 = status(win);
  report.audio = {
    state: audio.context.state, contextSeconds: c1 - c0, wallSeconds: (w1 - w0) / 1000,
    outputLatency: audio.context.outputLatency || 0, baseLatency: audio.context.baseLatency || 0,
    demoSeconds: s1.time - s0.time, heardSeconds: s1.heard - s0.heard,
    demoAhead: s1.time - (30 + s1.heard), energy: s1.energy, sound: s1.sound,
    fps: s1.fps, drawMs: s1.drawMs, glCalls: s1.glCalls,
  };
  keep(win, 'audio');
}

// The page's load (navigation to the first frame drawn, the first open of the
// page, so with a cold cache) and the frames' cost in the main sequence and the
// credits: the mean drawing time, the frames a second, the calls of a frame.
async function timingCase() {
  var places = [{ name: 'main sequence', start: 30 }, { name: 'credits', start: 169 }];
  for (var i = 0; i < places.length; ++i) {
    var win = await open('/site/index.html?play=1&seed=3&start=' + places[i].start);
    await until(function () { return win.canopyPage.firstFrameMs !== undefined; }, 30000,
                'the first frame');
    if (i === 0)
      report.load = { readyMs: win.canopyPage.readyMs, firstFrameMs: win.canopyPage.firstFrameMs };
    await sleep(1000);
    var s0 = status(win), w0 = performance.now();
    await sleep(3000);
    var s1 = status(win), w1 = performance.now();
    var frames = s1.framesDrawn - s0.framesDrawn;
    report.timing.push({ name: places[i].name, time: s1.time, frames: frames,
      drawMs: frames > 0 ? (s1.drawMsTotal - s0.drawMsTotal) / frames : null,
      fps: frames / ((w1 - w0) / 1000), glCalls: s1.glCalls, emulationCalls: s1.emulationCalls });
    keep(win, 'timing ' + places[i].name);
  }
}

// The screens for a look: the first screen, the main sequence, the overlay, the
// credits and the end screen.
async function shotCase() {
  var win = await open('/site/index.html?seed=3&start=30');
  await until(function () { return win.canopyPage.ready; }, 30000, 'the first screen');
  await shot('first-screen');
  win.document.getElementById('play').click();
  await sleep(2500);
  await shot('main-sequence');
  key(win, 'o');
  await sleep(600);
  await shot('overlay');
  win = await open('/site/index.html?play=1&seed=3&start=168');
  await until(function () { return win.canopyPage.running; }, 30000, 'the credits');
  await sleep(6000);
  await shot('credits');
  key(win, 'Escape');
  await until(function () { return !win.document.getElementById('end').hidden; }, 5000,
              'the end screen');
  await sleep(300);
  await shot('end-screen');
  keep(win, 'screenshots');
}

async function buttonCase() {
  var result = {};
  var win = await open('/site/index.html?seed=3&start=165');
  var doc = win.document;
  await until(function () { return win.canopyPage.ready; }, 30000, 'the first screen');
  result.warning = /Photosensitivity warning/.test(doc.getElementById('intro').textContent);
  result.playText = doc.getElementById('play').textContent;
  result.safeText = doc.getElementById('play-safe').textContent;
  doc.getElementById('play-safe').click();
  await until(function () { return win.canopyPage.running; }, 5000, 'the safe start');
  result.introHidden = doc.getElementById('intro').hidden;
  result.safe = status(win).safe;
  await sleep(500);
  key(win, ' ');
  result.pausedBySpace = status(win).paused;
  var heldAt = status(win).time;
  await sleep(300);
  result.heldWhilePaused = status(win).time === heldAt;
  key(win, ' ');
  result.resumedBySpace = !status(win).paused;
  key(win, 'o');
  await sleep(300);
  result.overlayShown = !doc.getElementById('overlay').hidden &&
                        /seed   3/.test(doc.getElementById('overlay').textContent);
  result.overlayText = doc.getElementById('overlay').textContent;
  var before = status(win).time;
  key(win, 'ArrowRight');
  result.seekedBy = status(win).time - before;
  key(win, 'Escape');
  await until(function () { return !doc.getElementById('end').hidden; }, 5000, 'the end screen');
  result.againText = doc.getElementById('again').textContent;
  doc.getElementById('again').click();
  await until(function () { return win.canopyPage.running; }, 5000, 'playing again');
  result.againSafe = status(win).safe;
  keep(win, 'buttons (safe)');
  win = await open('/site/index.html?seed=3');
  await until(function () { return win.canopyPage.ready; }, 30000, 'the first screen again');
  win.document.getElementById('play').click();
  await until(function () { return win.canopyPage.running; }, 5000, 'the plain start');
  result.plainSafe = status(win).safe;
  keep(win, 'buttons (play)');
  report.buttons = result;
}

(async function () {
  var failure = null;
  try {
    await timingCase();
    await stillCases();
    await audioCase();
    await buttonCase();
    if (shots) await shotCase();
  } catch (e) {
    failure = String(e && e.stack || e);
  }
  report.failure = failure;
  await fetch('/report', { method: 'POST', body: JSON.stringify(report) });
})();
