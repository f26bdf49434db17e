// basz80 in the page: the command line compiled to WebAssembly (basz80-core.js and .wasm,
// pasmo and the board inside), behind a small API.
//
//   await basz80.compile(source, options)  -> { status, listing, messages, diagnostics, hex, bin, map }
//   await basz80.run(source, options)      -> { status, rows, csv, messages, summary }
//   basz80.live(source, options)           -> { press(port, value), stop(), done }
//   await basz80.quickFixes(source, { line }) -> the language server's code actions for a line
//   await basz80.debug(source, options)    -> a session of the line debugger: go(goal), pause(), ...
//
// See web/README.md for the options. Every call runs the same code as the command line
// (`basz80 NAME`, `--hex`, `--run --csv`), so listings, messages and rows are its own.
(function (global) {
  'use strict';

  const folder = '/lavoro';
  const scriptUrl = (global.document && document.currentScript && document.currentScript.src) || '';
  const base = scriptUrl ? scriptUrl.slice(0, scriptUrl.lastIndexOf('/') + 1) : '';

  // One compiled module, two instances: one for compiling (while the editor types) and
  // one for the board, whose live run waits for the browser between its slices.
  let wasmModule = null;
  function compiledWasm() {
    if (!wasmModule) {
      const url = base + 'basz80-core.wasm';
      wasmModule = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(fetch(url)).catch(() => fetch(url).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
        : fetch(url).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    }
    return wasmModule;
  }

  function loadCore() {
    if (global.createBasz80) return Promise.resolve(global.createBasz80);
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = base + 'basz80-core.js';
      script.onload = () => resolve(global.createBasz80);
      script.onerror = () => reject(new Error('impossibile caricare basz80-core.js'));
      document.head.appendChild(script);
    });
  }

  // Standard output and error as the bytes the program wrote, kept per call.
  function byteStream() {
    const stream = { bytes: [], line: [], onLine: null };
    stream.put = (byte) => {
      if (byte === null) return;
      stream.bytes.push(byte & 255);
      if (!stream.onLine) return;
      if (byte === 10) {
        stream.onLine(decode(Uint8Array.from(stream.line)));
        stream.line.length = 0;
      } else {
        stream.line.push(byte & 255);
      }
    };
    stream.clear = () => {
      stream.bytes.length = 0;
      stream.line.length = 0;
    };
    stream.take = () => Uint8Array.from(stream.bytes);
    return stream;
  }

  function instance() {
    const streams = { out: byteStream(), err: byteStream() };
    return loadCore()
      .then((create) =>
        create({
          preRun: [(core) => core.FS.init(null, streams.out.put, streams.err.put)],
          instantiateWasm(imports, receive) {
            compiledWasm()
              .then((module) => WebAssembly.instantiate(module, imports).then((i) => receive(i, module)));
            return {};
          },
        })
      )
      .then((core) => {
        core.FS.mkdir(folder);
        core.FS.chdir(folder);
        core.ENV.PATH = '/usr/bin';  // the pasmo linked into the module answers there
        core.streams = streams;
        return core;
      });
  }

  let compiler = null;
  let board = null;
  const compilerCore = () => compiler || (compiler = instance());
  const boardCore = () => board || (board = instance());

  const encoder = new TextEncoder();
  const strictUtf8 = new TextDecoder('utf-8', { fatal: true });
  const latin1 = new TextDecoder('latin1');
  // Bytes as text: UTF-8 when they are, else one character per byte (a listing of a
  // source saved in an old code page).
  function decode(bytes) {
    try {
      return strictUtf8.decode(bytes);
    } catch (e) {
      return latin1.decode(bytes);
    }
  }
  const bytesOf = (source) => (typeof source === 'string' ? encoder.encode(source) : source);

  function readIfThere(core, path, encoding) {
    try {
      return core.FS.readFile(path, encoding ? { encoding } : {});
    } catch (e) {
      return null;
    }
  }

  function clearFolder(core) {
    for (const name of core.FS.readdir(folder))
      if (name !== '.' && name !== '..') core.FS.unlink(folder + '/' + name);
  }

  // "prog.bas:12: avviso: testo [-Wkind]" and "basz80: errore: testo" as records.
  function parseMessage(line, name) {
    const m = /^(.*?):(\d+): (errore|avviso): (.*)$/.exec(line) || /^(.*?): (errore|avviso): (.*)$/.exec(line);
    if (!m) return null;
    const atLine = m.length === 5;
    const text = atLine ? m[4] : m[3];
    const kind = /\[-W(?:error=)?([a-z-]+)\]$/.exec(text);
    return {
      file: m[1],
      line: atLine ? Number(m[2]) : 0,
      severity: (atLine ? m[3] : m[2]) === 'errore' ? 'error' : 'warning',
      text,
      kind: kind ? kind[1] : '',
      source: m[1] === name + '.bas',
    };
  }

  // The command line's arguments for the options of compile() and run().
  function argumentsOf(options) {
    const args = [];
    if (options.syntax) args.push('--syntax=' + options.syntax);
    if (options.annotate) args.push('--annotate');
    if (options.warnings === false) args.push('-w');
    if (options.werror) args.push('-Werror');
    for (const kind of options.disable || []) args.push('-Wno-' + kind);
    if (options.org !== undefined) args.push('--org', String(options.org));
    if (options.hex) args.push('--hex');
    if (options.bin) args.push('--bin');
    if (options.map) args.push('--map');
    return args.concat(options.args || []);
  }

  // Runs `basz80 ARGS -- NAME` in an empty folder holding `files` ({name: text or bytes}).
  function callCommandLine(core, files, name, args) {
    clearFolder(core);
    for (const [file, bytes] of Object.entries(files)) core.FS.writeFile(folder + '/' + file, bytesOf(bytes));
    core.streams.out.clear();
    core.streams.err.clear();
    const started = performance.now();
    const status = core.callMain(args.concat(['--', name]));
    core._fflush(0);
    const milliseconds = performance.now() - started;
    const out = core.streams.out.take();
    const err = core.streams.err.take();
    return { status, out: decode(out), err: decode(err), outBytes: out, errBytes: err, milliseconds };
  }

  // Compiles `source` (text or bytes) as the command line compiles NAME.bas.
  function compile(source, options = {}) {
    const name = options.name || 'programma';
    return compilerCore().then((core) => {
      const call = callCommandLine(core, { [name + '.bas']: source }, name, argumentsOf(options));
      const listingBytes = readIfThere(core, folder + '/' + name + '.msa') || new Uint8Array();
      const hex = readIfThere(core, folder + '/' + name + '.hex', 'utf8');
      const bin = readIfThere(core, folder + '/' + name + '.bin');
      const map = readIfThere(core, folder + '/' + name + '.map', 'utf8');
      return {
        status: call.status,
        listing: decode(listingBytes),
        listingBytes,
        messages: call.err,
        messageBytes: call.errBytes,
        diagnostics: call.err.split('\n').map((l) => parseMessage(l, name)).filter(Boolean),
        hex,
        bin,
        map,
        milliseconds: call.milliseconds,
      };
    });
  }

  // The arguments of a run on the board; a scenario goes into `files`.
  function boardArguments(options, name, files) {
    const args = argumentsOf(options).concat(['--run']);
    if (options.clock !== undefined) args.push('--clock', String(options.clock));
    if (options.time !== undefined) args.push('--time', String(options.time));
    for (const [port, value] of Object.entries(options.inputs || {})) args.push('--in', port + '=' + value);
    if (options.keepGoing) args.push('--keep-going');
    if (options.svg) args.push('--svg', name + '.svg');
    if (options.scenario !== undefined) {
      files[name + '.scenario'] = options.scenario;
      args.push('--input', name + '.scenario');
    }
    return args;
  }

  // Runs `source` on the board as `--run --csv` does: the OUTs as rows, the summary and
  // the messages from standard error. options: clock, time, inputs {port: value},
  // scenario (the text of a scenario file), changes, keepGoing, and those of compile().
  function run(source, options = {}) {
    const name = options.name || 'programma';
    return compilerCore().then((core) => {
      const files = { [name + '.bas']: source };
      const args = boardArguments(options, name, files).concat(['--csv']);
      if (options.changes) args.push('--changes');
      const call = callCommandLine(core, files, name, args);
      const rows = call.out
        .split('\n')
        .slice(1)
        .filter(Boolean)
        .map((line) => {
          const [tstates, seconds, port, value] = line.split(',');
          return { tstates: Number(tstates), seconds: Number(seconds), port: Number(port), value: Number(value) };
        });
      const errLines = call.err.split('\n').filter(Boolean);
      return {
        status: call.status,
        rows,
        csv: call.out,
        messages: call.err,
        messageBytes: call.errBytes,
        diagnostics: errLines.map((l) => parseMessage(l, name)).filter(Boolean),
        summary: errLines.length ? errLines[errLines.length - 1] : '',
        svg: options.svg ? readIfThere(core, folder + '/' + name + '.svg', 'utf8') : null,
      };
    });
  }

  // Runs `source` on the board at the clock's speed times options.speed (0: as fast as
  // it goes), telling options.onOutput(tstate, port, value), onInput(port) for the first
  // IN of each port, onApplied(tstate, port, value) for a button change taken in, and
  // onTick(tstate), and onMessage(record) for each message as it comes (a fault on its
  // line while the program runs). press(port, value) sets an input port from the next slice on.
  function live(source, options = {}) {
    const name = options.name || 'programma';
    let stopAsked = false;
    const pending = [];
    const done = boardCore().then((core) => {
      if (core.running) throw new Error('il simulatore sta già eseguendo un programma');
      core.running = true;
      clearFolder(core);
      const files = { [name + '.bas']: source };
      const args = boardArguments({ svg: true, ...options }, name, files).concat(['--', name]);
      for (const [file, bytes] of Object.entries(files)) core.FS.writeFile(folder + '/' + file, bytesOf(bytes));
      core.streams.err.clear();
      core.streams.err.onLine = options.onMessage ? (line) => {
        const record = parseMessage(line, name);
        if (record) options.onMessage(record);
      } : null;
      core.liveChanges = pending;
      core.liveStop = stopAsked;
      core.onLiveOutput = options.onOutput;
      core.onLiveInput = options.onInput;
      core.onLiveApplied = options.onApplied;
      core.onLiveTick = options.onTick;
      return core
        .ccall(
          'basz80_live_run',
          'number',
          ['string', 'number'],
          [args.join('\n'), options.speed === undefined ? 1 : options.speed],
          { async: true }
        )
        .then((status) => {
          core._fflush(0);
          core.running = false;
          core.streams.err.onLine = null;
          const errBytes = core.streams.err.take();
          const err = decode(errBytes);
          const errLines = err.split('\n').filter(Boolean);
          return {
            status,
            messages: err,
            messageBytes: errBytes,
            diagnostics: errLines.map((l) => parseMessage(l, name)).filter(Boolean),
            summary: errLines.length ? errLines[errLines.length - 1] : '',
            svg: readIfThere(core, folder + '/' + name + '.svg', 'utf8'),
          };
        }, (error) => {
          core.running = false;
          core.streams.err.onLine = null;
          throw error;
        });
    });
    return {
      press(port, value) {
        pending.push(((port & 255) << 8) | (value & 255));
      },
      stop() {
        stopAsked = true;
        boardCore().then((core) => {
          core.liveStop = true;
        });
      },
      done,
    };
  }

  // A string the module made (malloc) and hands over: read, then freed.
  function takeString(core, pointer) {
    const text = core.UTF8ToString(pointer);
    core._free(pointer);
    return text;
  }

  // The quick fixes the language server (`basz80 --lsp`, compiled into the module) offers
  // for the lines options.line to options.last (from 1): its code actions, each
  // { title, edits: [{ range, newText }], diagnostics }, ranges in UTF-16 columns.
  function quickFixes(source, options = {}) {
    const name = options.name || 'programma';
    const first = options.line || 1;
    return compilerCore().then((core) => {
      const asked = JSON.stringify({ name: name + '.bas', text: source, first, last: options.last || first });
      const actions = JSON.parse(takeString(core, core.ccall('basz80_quick_fixes', 'number', ['string'], [asked])));
      return actions.map((a) => ({ title: a.title, edits: a.edits || [], diagnostics: a.diagnostics || [] }));
    });
  }

  // `edits` (the protocol's text edits) written into `text`: the last first, so that the
  // earlier ranges still hold.
  function applyEdits(text, edits) {
    const starts = [0];
    for (let i = 0; i < text.length; i++) if (text[i] === '\n') starts.push(i + 1);
    const offset = (p) => Math.min(text.length, (starts[p.line] === undefined ? text.length : starts[p.line] + p.character));
    const placed = edits.map((e) => ({ from: offset(e.range.start), to: offset(e.range.end), text: e.newText }));
    placed.sort((a, b) => b.from - a.from);
    for (const e of placed) text = text.slice(0, e.from) + e.text + text.slice(e.to);
    return { text, placed };
  }

  // A debugging session on the board instance, as `basz80 --debug`: stopped before the
  // first instruction. Options: those of run() (clock, time, inputs, scenario) and speed
  // (as live()). Resolves to { ok, state, messages, diagnostics, go(goal), pause(),
  // breakpoints(lines), press(port, value), close() }, or { ok: false, ... } when the
  // program does not get to the board. go('over' | 'into' | 'out' | 'proceed') resolves
  // to the state at the next stop: { stop: { reason, line, tstates, text, changed, ended,
  // summary }, line, tstates, seconds, time, variables, ports, read, frames, breakpoints }.
  // options.onSlice(state) is told the state between slices of a run (the LEDs, the time).
  function debug(source, options = {}) {
    const name = options.name || 'programma';
    return boardCore().then((core) => {
      if (core.running) throw new Error('il simulatore sta già eseguendo un programma');
      clearFolder(core);
      const files = { [name + '.bas']: source };
      const args = boardArguments(options, name, files).concat(['--', name]);
      for (const [file, bytes] of Object.entries(files)) core.FS.writeFile(folder + '/' + file, bytesOf(bytes));
      core.streams.err.clear();
      const messages = () => {
        core._fflush(0);
        const text = decode(core.streams.err.take());
        core.streams.err.clear();
        return { messages: text, diagnostics: text.split('\n').map((l) => parseMessage(l, name)).filter(Boolean) };
      };
      const handle = core.ccall('basz80_debug_open', 'number', ['string'], [args.join('\n')]);
      if (!handle) return { ok: false, status: 1, ...messages() };
      core.running = true;
      let closed = false;
      let pauseAsked = false;
      let presses = [];
      const call = (request) => {
        if (closed) throw new Error('sessione di debug chiusa');
        if (presses.length) {
          request.press = presses;
          presses = [];
        }
        const state = JSON.parse(takeString(core, core.ccall('basz80_debug', 'number', ['number', 'string'], [handle, JSON.stringify(request)])));
        if (state.error) throw new Error(state.error);
        return Object.assign(state, messages());
      };
      const pauseFor = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));
      let going = null;
      const session = {
        ok: true,
        state: call({}),
        breakpoints: (lines) => (session.state = call({ breakpoints: lines })),
        press(port, value) {
          presses.push([port & 255, value & 255]);
        },
        go(goal) {
          if (going) return going;
          pauseAsked = false;
          const run = (async () => {
            let state = call({ go: goal, speed: options.speed === undefined ? 1 : options.speed });
            while (state.running && !closed) {
              if (options.onSlice) options.onSlice(state);
              await pauseFor(state.wait);
              if (closed) break;
              state = call(pauseAsked ? { pause: true } : { resume: true });
            }
            return (session.state = state);
          })();
          going = run.finally(() => {
            going = null;
          });
          return going;
        },
        pause() {
          pauseAsked = true;
          return going || Promise.resolve(session.state);
        },
        close() {
          if (closed) return;
          closed = true;
          core.ccall('basz80_debug_close', null, ['number'], [handle]);
          core.running = false;
        },
      };
      session.messages = session.state.messages;
      session.diagnostics = session.state.diagnostics;
      return session;
    });
  }

  global.basz80 = {
    ready: () => Promise.all([compilerCore(), boardCore()]).then(() => true),
    compile,
    run,
    live,
    quickFixes,
    applyEdits,
    debug,
  };
})(typeof window !== 'undefined' ? window : globalThis);
