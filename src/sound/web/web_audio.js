// The Web Audio side of the browser build's sound output (web_audio_sound.cpp):
// one AudioContext, the soundtrack decoded once by the browser, a buffer source
// started again for each seek, and a gain node for mute. The page may make the
// context from a click first (Module.canopyAudio.unlock), as browsers ask.
Module['canopyAudio'] = (function () {
  var audio = {
    context: null,
    gain: null,
    decoded: {},  // file name -> Promise of an AudioBuffer
    buffers: {},  // file name -> AudioBuffer, once decoded
    source: null,
    playing: null, // {name, offset, startedAt} of the source that plays
    failed: '',
  };
  audio.ensure = function () {
    if (audio.context) return true;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) { audio.failed = 'this browser has no Web Audio'; return false; }
    audio.context = new Context({ latencyHint: 'interactive' });
    audio.gain = audio.context.createGain();
    audio.gain.connect(audio.context.destination);
    return true;
  };
  // From a user gesture: makes the context and lets it run.
  audio.unlock = function () {
    if (!audio.ensure()) return;
    if (audio.context.state !== 'running') audio.context.resume();
  };
  // The file's bytes, decoded once; the promise is kept for every later call.
  audio.decode = function (name, bytes) {
    if (audio.decoded[name]) return audio.decoded[name];
    if (!audio.ensure()) return Promise.reject(new Error(audio.failed));
    var copy = bytes.slice().buffer;
    audio.decoded[name] = new Promise(function (resolve, reject) {
      audio.context.decodeAudioData(copy, resolve, reject);
    }).then(function (buffer) {
      audio.buffers[name] = buffer;
      if (audio.playing && audio.playing.name === name && !audio.source) audio.start();
      return buffer;
    });
    return audio.decoded[name];
  };
  audio.latency = function () {
    var c = audio.context;
    if (!c) return -1;
    var latency = (c.outputLatency || 0) + (c.baseLatency || 0);
    return latency;
  };
  audio.start = function () {
    var p = audio.playing;
    var buffer = p && audio.buffers[p.name];
    if (!buffer || audio.source) return;
    var source = audio.context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.gain);
    p.startedAt = audio.context.currentTime;
    if (p.offset < buffer.duration) source.start(p.startedAt, p.offset);
    audio.source = source;
  };
  audio.play = function (name, offset) {
    audio.stop();
    if (!audio.ensure()) return false;
    audio.playing = { name: name, offset: offset, startedAt: -1 };
    audio.start();
    return true;
  };
  audio.stop = function () {
    if (audio.source) {
      try { audio.source.stop(); } catch (e) { }
      audio.source.disconnect();
    }
    audio.source = null;
    audio.playing = null;
  };
  // Seconds heard since the source started: the context's clock less what is
  // still on its way to the speaker; 0 until the first sample is out, -1 with
  // nothing playing.
  audio.heard = function () {
    var p = audio.playing;
    if (!p) return -1;
    if (p.startedAt < 0 || audio.context.state !== 'running') return 0;
    var heard = audio.context.currentTime - audio.latency() - p.startedAt;
    return heard > 0 ? heard : 0;
  };
  // Whether music is set to play in a context not closed: heard, or on its way
  // (the soundtrack still decoding, the context starting, the first sample not out).
  audio.playingOrStarting = function () {
    return !!audio.playing && !!audio.context && audio.context.state !== 'closed';
  };
  audio.mute = function (muted) {
    if (audio.gain) audio.gain.gain.value = muted ? 0 : 1;
  };
  audio.close = function () {
    audio.stop();
  };
  return audio;
})();
