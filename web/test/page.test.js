// The page in headless Chromium against the native basz80: listings and messages of every
// example, a run on the board, a button pressed while a program runs, the HEX download,
// a mistake typed in the editor, the share link. Prints the page's speed figures.
//
//   node web/test/page.test.js SITE_FOLDER NATIVE_BASZ80
'use strict';

const assert = require('assert');
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web', 'site'));
const native = path.resolve(process.argv[3] || path.join(root, 'build', 'basz80'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// ---- a static server for the site's folder
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
function serve() {
  const server = http.createServer((request, response) => {
    const file = path.join(site, decodeURIComponent(request.url.split(/[?#]/)[0]).replace(/\/$/, '/index.html'));
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- the native command line in a scratch folder
function nativeRun(name, sourceBytes, args, extraFiles = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'basz80-web-'));
  fs.writeFileSync(path.join(dir, name + '.bas'), sourceBytes);
  for (const [file, bytes] of Object.entries(extraFiles)) fs.writeFileSync(path.join(dir, file), bytes);
  const result = spawnSync(native, args.concat(['--', name]), { cwd: dir, env: { ...process.env, LANG: 'C.UTF-8' } });
  const read = (ext) => {
    const file = path.join(dir, name + ext);
    return fs.existsSync(file) ? fs.readFileSync(file) : null;
  };
  const out = { status: result.status, stdout: result.stdout.toString('utf8'), stderr: result.stderr.toString('utf8'),
    stderrBytes: result.stderr,
    listing: read('.msa'), hex: read('.hex'), bin: read('.bin'), map: read('.map'), svg: read('.svg') };
  fs.rmSync(dir, { recursive: true, force: true });
  return out;
}

// `basz80 --debug NAME` with `commands` on standard input (one a line), LEDs as digits:
// what it prints after each command, by command.
function nativeDebug(name, bytes, commands) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'basz80-web-'));
  fs.writeFileSync(path.join(dir, name + '.bas'), bytes);
  const result = spawnSync(native, ['--debug', '--', name], { cwd: dir, input: commands.join('\n') + '\n',
    env: { ...process.env, LANG: 'C.UTF-8', NO_COLOR: '1' } });
  fs.rmSync(dir, { recursive: true, force: true });
  // Each command is echoed after the prompt: "(basz80) COMMAND\n", then its output.
  const parts = result.stdout.toString('utf8').split(/^\(basz80\) (.*)\n/m);
  const answers = [{ command: '', text: parts[0] }];
  for (let i = 1; i + 1 < parts.length; i += 2) answers.push({ command: parts[i], text: parts[i + 1] });
  return answers;
}
const cyclesOf = (text) => Number(/tempo [\d.]+ s, (\d+) cicli/.exec(text)[1]);

// The code actions a real `basz80 --lsp` session answers for line `line` (from 1) of
// `text`, and the text each one's edits make.
function nativeCodeActions(text, line) {
  const uri = 'file:///tmp/prova.bas';
  const frame = (message) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }));
    return Buffer.concat([Buffer.from('Content-Length: ' + body.length + '\r\n\r\n'), body]);
  };
  const input = Buffer.concat([
    frame({ id: 1, method: 'initialize', params: { capabilities: {} } }),
    frame({ method: 'initialized', params: {} }),
    frame({ method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'basz80', version: 1, text } } }),
    frame({ id: 2, method: 'textDocument/codeAction', params: { textDocument: { uri },
      range: { start: { line: line - 1, character: 0 }, end: { line: line - 1, character: 0 } }, context: { diagnostics: [] } } }),
    frame({ id: 3, method: 'shutdown' }),
    frame({ method: 'exit' }),
  ]);
  const result = spawnSync(native, ['--lsp'], { input });
  let out = result.stdout.toString('utf8');
  const replies = [];
  for (let m; (m = /^Content-Length: (\d+)\r\n\r\n/.exec(out));) {
    const body = Buffer.from(out.slice(m[0].length)).subarray(0, Number(m[1])).toString('utf8');
    replies.push(JSON.parse(body));
    out = out.slice(m[0].length + body.length);
  }
  const actions = replies.find((r) => r.id === 2).result;
  return actions.map((a) => ({ title: a.title, text: applyTextEdits(text, a.edit.changes[uri]) }));
}
// The protocol's edits applied to `text`, the last first (columns in UTF-16 units).
function applyTextEdits(text, edits) {
  const lines = text.split('\n');
  const offset = (p) => lines.slice(0, p.line).reduce((n, l) => n + l.length + 1, 0) + p.character;
  for (const e of [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start)))
    text = text.slice(0, offset(e.range.start)) + e.newText + text.slice(offset(e.range.end));
  return text;
}

// A few more: messages with accented letters, a source in an old code page whose bytes are
// not UTF-8, quoted control bytes, a mistake that ends the run.
const extraSources = [
  { name: 'costante', bytes: Buffer.from('static k=5\nstart\nk = 3\nx = -1\nend\n') },
  { name: 'cp850', bytes: Buffer.from([0x72, 0x65, 0x6d, 0x20, 0x8a, 0x0a, 0x73, 0x74, 0x61, 0x72, 0x74, 0x0a, 0x78, 0x85, 0x20, 0x3d, 0x20, 0x31, 0x0a, 0x65, 0x6e, 0x64, 0x0a]) },
  { name: 'controllo', bytes: Buffer.from('start\nx = 1\u001b\ngoto via\tlontano\nend\n') },
  { name: 'errore', bytes: Buffer.from('start\nfor i = 1 to 3\nendif\n') },
];

// Every BASIC source of the examples and the golden tests, and the few above.
function sources() {
  const list = extraSources.map((s) => ({ ...s, folder: 'test' }));
  for (const folder of ['examples', 'tests/golden'])
    for (const file of fs.readdirSync(path.join(root, folder)).sort())
      if (file.endsWith('.bas')) list.push({ name: path.basename(file, '.bas'), folder, bytes: fs.readFileSync(path.join(root, folder, file)) });
  return list;
}

const results = [];
// BASZ80_WEB_ONLY=REGEX runs only the tests whose names match.
const only = process.env.BASZ80_WEB_ONLY ? new RegExp(process.env.BASZ80_WEB_ONLY) : null;
async function test(name, body) {
  if (only && !only.test(name)) return;
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log('ok    ' + name + ' (' + (Date.now() - started) + ' ms)');
  } catch (error) {
    results.push({ name, ok: false });
    console.log('FAIL  ' + name + '\n' + (error.stack || error));
  }
}

// Bytes to and from the page as base64.
const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const fromBase64 = (text) => Buffer.from(text, 'base64');

async function main() {
  const server = await serve();
  const url = 'http://127.0.0.1:' + server.address().port + '/';
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: 'new',
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const figures = {};
  try {
    const page = await browser.newPage();
    const started = Date.now();
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.basz80Page && window.basz80Page.checks > 0, { timeout: 30000 });
    figures.loadToFirstCheck = await page.evaluate(() => performance.now());
    figures.loadWall = Date.now() - started;

    // Compiles in the page with the given options; the listing and the files as base64.
    const compileInPage = (bytes, name, options) =>
      page.evaluate(async (b64, name, options) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const r = await basz80.compile(bytes, { name, ...options });
        const b = (u) => { let s = ''; for (const x of u) s += String.fromCharCode(x); return btoa(s); };
        return { status: r.status, messages: r.messages, messageBytes: b(r.messageBytes), listing: b(r.listingBytes), hex: r.hex, bin: r.bin ? b(r.bin) : null, map: r.map };
      }, base64(bytes), name, options);

    await test('every example and golden source: the listing and the messages of the native build, byte for byte', async () => {
      const variants = [[[], {}], [['--syntax=pasmo', '--annotate'], { syntax: 'pasmo', annotate: true }]];
      let compared = 0;
      for (const source of sources()) {
        for (const [args, options] of variants) {
          const expected = nativeRun(source.name, source.bytes, args);
          const got = await compileInPage(source.bytes, source.name, options);
          const where = source.folder + '/' + source.name + '.bas ' + args.join(' ');
          assert.strictEqual(got.status, expected.status, where + ': exit status');
          assert.ok(fromBase64(got.messageBytes).equals(expected.stderrBytes), where + ': messages\n' + got.messages + '\n' + expected.stderr);
          assert.ok(fromBase64(got.listing).equals(expected.listing || Buffer.alloc(0)), where + ': listing');
          compared++;
        }
      }
      assert.ok(compared >= 10);
    });

    await test('every example: the HEX, the binary and the map of --hex, --bin and --map', async () => {
      for (const source of sources().filter((s) => s.folder === 'examples')) {
        const expected = nativeRun(source.name, source.bytes, ['--hex', '--bin', '--map']);
        const got = await compileInPage(source.bytes, source.name, { hex: true, bin: true, map: true });
        assert.strictEqual(got.map, expected.map ? expected.map.toString('utf8') : null, source.name + ': map');
        assert.strictEqual(got.messages, expected.stderr, source.name + ': messages');
        assert.strictEqual(got.hex, expected.hex ? expected.hex.toString('latin1') : null, source.name + ': HEX');
        assert.ok(got.bin === null ? expected.bin === null : fromBase64(got.bin).equals(expected.bin), source.name + ': binary');
      }
    });

    await test('an asm line pasmo rejects: the same message as the command line', async () => {
      const bytes = Buffer.from('start\nasm\nld a,(x y)\nendasm\nend\n');
      const expected = nativeRun('rifiuto', bytes, ['--hex']);
      const got = await compileInPage(bytes, 'rifiuto', { hex: true });
      assert.strictEqual(got.status, 1);
      assert.strictEqual(got.messages, expected.stderr);
      assert.match(got.messages, /l'assemblatore rifiuta/);
    });

    await test('semaforo on the board: the rows and the summary of --run --csv', async () => {
      const bytes = fs.readFileSync(path.join(root, 'examples', 'semaforo.bas'));
      const expected = nativeRun('semaforo', bytes, ['--run', '--csv']);
      const got = await page.evaluate(async (text) => {
        const r = await basz80.run(text, { name: 'semaforo' });
        return { status: r.status, csv: r.csv, messages: r.messages, rows: r.rows.length };
      }, bytes.toString('utf8'));
      assert.strictEqual(got.status, expected.status);
      assert.strictEqual(got.csv, expected.stdout);
      assert.strictEqual(got.messages, expected.stderr);
      assert.ok(got.rows > 3);
    });

    await test('semaforo live on the page board: the same port changes at the same T-states', async () => {
      const bytes = fs.readFileSync(path.join(root, 'examples', 'semaforo.bas'));
      const expected = nativeRun('semaforo', bytes, ['--run', '--csv']);
      await page.evaluate(() => { document.getElementById('esempi').value = 'semaforo'; document.getElementById('esempi').dispatchEvent(new Event('change')); });
      await page.select('#velocita', '0');
      await page.click('#avvia');
      await page.waitForFunction(() => window.basz80Page.liveResult && !document.getElementById('avvia').disabled, { timeout: 60000 });
      const live = await page.evaluate(() => ({ outputs: window.basz80Page.liveOutputs, summary: window.basz80Page.liveResult.summary,
        leds: document.querySelectorAll('#uscite .led').length, svg: document.querySelector('#grafico svg') !== null,
        svgText: window.basz80Page.liveResult.svg }));
      const rows = expected.stdout.trim().split('\n').slice(1).map((l) => l.split(','));
      assert.deepStrictEqual(live.outputs.map((o) => [String(o.tstate), String(o.port), String(o.value)]),
        rows.map((r) => [r[0], r[2], r[3]]));
      assert.strictEqual(live.summary, expected.stderr.trim().split('\n').at(-1));
      assert.ok(live.leds >= 8);
      assert.ok(live.svg, 'the timing chart is shown');
      const chart = nativeRun('semaforo', bytes, ['--run', '--svg', 'semaforo.svg']);
      assert.strictEqual(live.svgText, chart.svg.toString('utf8'), 'the chart of --svg');
    });

    await test('a button clicked while buttons runs changes what it does, as the same scenario does', async () => {
      const bytes = fs.readFileSync(path.join(root, 'examples', 'buttons.bas'));
      await page.evaluate(() => { document.getElementById('esempi').value = 'buttons'; document.getElementById('esempi').dispatchEvent(new Event('change')); });
      await page.select('#velocita', '0.1');
      await page.click('#avvia');
      await page.waitForSelector('#ingressi .porta[data-porta="0"] .bit[data-bit="1"]', { timeout: 20000 });
      // Both buttons released (the bits read 1), then MARCIA (bit 0) pressed.
      await new Promise((r) => setTimeout(r, 200));
      await page.click('#ingressi .porta[data-porta="0"] .inverti');
      await new Promise((r) => setTimeout(r, 400));
      await page.click('#ingressi .porta[data-porta="0"] .bit[data-bit="0"]');
      await page.waitForFunction(() => window.basz80Page.liveResult && !document.getElementById('avvia').disabled, { timeout: 60000 });
      const live = await page.evaluate(() => ({ outputs: window.basz80Page.liveOutputs, applied: window.basz80Page.liveApplied }));
      assert.deepStrictEqual(live.applied.map((a) => [a.port, a.value]), [[0, 255], [0, 254]]);
      // At 4 MHz a T-state lasts 250 ns.
      const scenario = live.applied.map(({ tstate, port, value }) => (tstate * 250) + 'ns ' + port + ' ' + value + '\n').join('');
      const expected = nativeRun('buttons', bytes, ['--run', '--csv', '--input', 'clic.txt'], { 'clic.txt': scenario });
      const untouched = nativeRun('buttons', bytes, ['--run', '--csv']);
      const rows = (csv) => csv.trim().split('\n').slice(1).map((l) => l.split(',')).map((r) => [r[0], r[2], r[3]].join(','));
      const got = live.outputs.map((o) => [o.tstate, o.port, o.value].join(','));
      assert.deepStrictEqual(got, rows(expected.stdout));
      assert.notDeepStrictEqual(got, rows(untouched.stdout), 'the click changed the outputs');
    });

    await test('a fault on the board is marked on its BASIC line, in the words of --run', async () => {
      const text = 'start\nasm\nld a,1\nld (0),a\nendasm\nend\n';
      const expected = nativeRun('guasto', Buffer.from(text), ['--run']);
      await page.evaluate((text) => {
        const s = document.getElementById('sorgente');
        s.value = text;
        s.dispatchEvent(new Event('input'));
        document.getElementById('nome').value = 'guasto';
      }, text);
      await page.click('#avvia');
      await page.waitForFunction(() => window.basz80Page.liveResult && !document.getElementById('avvia').disabled, { timeout: 20000 });
      const got = await page.evaluate(() => ({ status: window.basz80Page.liveResult.status, messages: window.basz80Page.liveResult.messages,
        marked: document.querySelector('#numeri .errore[data-riga="4"]') !== null }));
      assert.strictEqual(got.status, expected.status);
      assert.strictEqual(got.status, 1);
      assert.strictEqual(got.messages, expected.stderr + expected.stdout, 'the fault, then the summary');
      assert.ok(got.marked);
    });

    await test('"Scarica HEX", "Scarica BIN" and "Scarica listato" download the files of --hex, --bin and the listing', async () => {
      const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'basz80-download-'));
      const client = await page.createCDPSession();
      await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await page.evaluate(() => { document.getElementById('esempi').value = 'blink'; document.getElementById('esempi').dispatchEvent(new Event('change')); });
      const bytes = fs.readFileSync(path.join(root, 'examples', 'blink.bas'));
      const cases = [['#scarica-hex', 'blink.hex', nativeRun('blink', bytes, ['--hex']).hex],
        ['#scarica-bin', 'blink.bin', nativeRun('blink', bytes, ['--bin']).bin],
        ['#scarica-listato', 'blink.msa', nativeRun('blink', bytes, []).listing]];
      for (const [button, name, expected] of cases) {
        await page.click(button);
        const file = path.join(downloads, name);
        // The file may show before the browser has written all of it.
        const complete = () => fs.existsSync(file) && fs.statSync(file).size >= expected.length;
        for (let i = 0; i < 100 && !complete(); i++) await new Promise((r) => setTimeout(r, 50));
        assert.ok(fs.readFileSync(file).equals(expected), name);
        fs.rmSync(file);
      }
      // With the box for the pasmo syntax ticked, the listing of --syntax=pasmo.
      await page.click('#sintassi-pasmo');
      await page.click('#scarica-listato');
      const file = path.join(downloads, 'blink.msa');
      const pasmoListing = nativeRun('blink', bytes, ['--syntax=pasmo']).listing;
      const complete = () => fs.existsSync(file) && fs.statSync(file).size >= pasmoListing.length;
      for (let i = 0; i < 100 && !complete(); i++) await new Promise((r) => setTimeout(r, 50));
      assert.ok(fs.readFileSync(file).equals(pasmoListing), 'pasmo syntax');
      await page.click('#sintassi-pasmo');
      fs.rmSync(downloads, { recursive: true, force: true });
    });

    await test('the editor repaints only what an edit changed, the same as painting from nothing', async () => {
      const result = await page.evaluate(() => {
        const s = document.getElementById('sorgente');
        const colours = document.getElementById('colori');
        s.value = 'start\nasm\nld a,1\nendasm\noutput #1, x\nend\n';
        s.dispatchEvent(new Event('input'));
        // Edits that open and close asm blocks, join and split lines, at the start, middle and end.
        const edits = [[0, 0, 'rem in cima\n'], [6, 6, 'asm\n'], [0, 3, ''], [20, 24, 'x'], [9, 9, '\nendasm\nfor i = 1 to 3\n'],
          [5, 15, ''], [2, 2, '\n\n'], [30, 30, 'next\nendasm'], [0, 1000, 'declare x\nstart\n']];
        const mismatches = [];
        let random = 7;
        for (let round = 0; round < 60; round++) {
          const [from, to, text] = round < edits.length ? edits[round] : (() => {
            random = (random * 1103515245 + 12345) % 2147483648;
            const at = random % (s.value.length + 1);
            const pieces = ['asm\n', 'endasm\n', '\n', 'x = 1\n', 'rem c\n', ''];
            return [at, Math.min(s.value.length, at + (random >> 8) % 6), pieces[(random >> 4) % pieces.length]];
          })();
          s.setRangeText(text, Math.min(from, s.value.length), Math.min(to, s.value.length), 'end');
          s.dispatchEvent(new Event('input'));
          const repainted = colours.innerHTML;
          window.basz80Page.paintAll();
          if (colours.innerHTML !== repainted) mismatches.push(round);
          if (document.getElementById('numeri').children.length !== s.value.split('\n').length) mismatches.push('gutter ' + round);
        }
        return mismatches;
      });
      assert.deepStrictEqual(result, []);
    });

    await test('a mistake typed in the editor is marked on its line', async () => {
      const program = [];
      for (let i = 0; i < 1000; i++) program.push(i % 2 ? 'x = x + 1' : 'output #1, x');
      await page.evaluate((text) => {
        const s = document.getElementById('sorgente');
        s.value = 'declare x\nstart\n' + text + '\n';
        s.dispatchEvent(new Event('input'));
      }, program.join('\n'));
      await page.waitForFunction(() => !document.querySelector('#numeri .errore'));
      await new Promise((r) => setTimeout(r, 200));
      // At the end: a line with a missing comma, typed key by key.
      await page.evaluate(() => {
        const s = document.getElementById('sorgente');
        s.focus();
        s.setSelectionRange(s.value.length, s.value.length);
        window.lastKey = 0;
        s.addEventListener('keydown', () => { window.lastKey = performance.now(); });
      });
      await page.keyboard.type('output #1 x');
      await page.waitForSelector('#numeri .errore[data-riga="1003"]', { timeout: 10000 });
      // The first check that read the whole line, the last key's effect, and when it was shown.
      await page.waitForFunction(() => window.basz80Page.lastSource.endsWith('output #1 x\n') || window.basz80Page.lastSource.endsWith('output #1 x'));
      const timing = await page.evaluate(() => {
        const log = window.basz80Page.checkLog;
        const last = log.find((c) => c.started >= window.lastKey) || log[log.length - 1];
        return { delay: last.done - window.lastKey, check: last.done - last.started, compile: last.compileMs,
          text: document.querySelector('#messaggi li.error').textContent };
      });
      assert.match(timing.text, /^1003: /);
      figures.checkAfterLastKeyMs = timing.delay;
      figures.check1000LinesMs = timing.check;
      figures.compile1000LinesMs = timing.compile;
    });

    await test('a quick fix clicked on a marked line writes what the language server\'s code action writes', async () => {
      const program = 'rambottom 49152\nramtop 65535\nstatic led=1\ndeclare stato\nstart\nstato = 0\nciclo:\n' +
        '  ouput #led, stato\nstato += 1\noutput #1, c\ngoto ciclo\n';
      // One line per shape of fix: a word, a statement, a line before, a name on every line.
      const cases = [[program, 8], [program, 9], [program, 10], ['static de=5\nstart\noutput #de, 1\nasm\nld de,0\nendasm\nend\n', 1]];
      for (const [text, line] of cases) {
        const expected = nativeCodeActions(text, line);
        assert.strictEqual(expected.length, 1, 'the server offers one fix on line ' + line);
        await page.evaluate((text) => {
          const s = document.getElementById('sorgente');
          s.value = text;
          s.dispatchEvent(new Event('input'));
          document.getElementById('nome').value = 'prova';
        }, text);
        await page.waitForFunction((text) => window.basz80Page.lastSource === text, {}, text);
        // The caret on the line, as a click puts it.
        await page.evaluate((line) => {
          const s = document.getElementById('sorgente');
          const at = s.value.split('\n').slice(0, line - 1).join('\n').length + (line > 1 ? 1 : 0);
          s.focus();
          s.setSelectionRange(at + 1, at + 1);
          s.dispatchEvent(new Event('click'));
        }, line);
        await page.waitForSelector('#correzioni:not([hidden]) .correggi', { timeout: 10000 });
        const button = await page.$eval('#correzioni .correggi', (b) => b.textContent);
        assert.strictEqual(button, 'Correggi: ' + expected[0].title.charAt(0).toLowerCase() + expected[0].title.slice(1));
        await page.click('#correzioni .correggi');
        const fixed = await page.evaluate(() => document.getElementById('sorgente').value);
        assert.strictEqual(fixed, expected[0].text, 'line ' + line);
        assert.notStrictEqual(fixed, text);
        // Ctrl+Z takes the fix back, one edit at a time.
        for (let i = 0; i < 4 && await page.evaluate(() => document.getElementById('sorgente').value) !== text; i++) {
          await page.keyboard.down('Control');
          await page.keyboard.press('z');
          await page.keyboard.up('Control');
        }
        assert.strictEqual(await page.evaluate(() => document.getElementById('sorgente').value), text, 'undo, line ' + line);
      }
    });

    // The page's debugger: `basz80 --debug`'s engine in the module, driven by its buttons.
    const debugDone = () => page.waitForFunction(() => !document.getElementById('continua').disabled || document.getElementById('ferma-debug').disabled && document.getElementById('fermata').textContent !== 'in esecuzione…', { timeout: 30000 });
    const clickAndStop = async (button) => {
      const before = await page.evaluate(() => window.basz80Page.debugLog.length);
      await page.click(button);
      await page.waitForFunction((n) => window.basz80Page.debugLog.length > n || document.getElementById('fermata').textContent.includes('inizio del programma') && !document.getElementById('termina').disabled, { timeout: 30000 }, before);
      await debugDone();
      return page.evaluate(() => ({ stop: document.getElementById('fermata').textContent, time: document.getElementById('tempo-debug').textContent,
        current: [...document.querySelectorAll('#numeri .corrente')].map((n) => Number(n.dataset.riga)),
        highlighted: [...document.getElementById('colori').children].findIndex((c) => c.classList.contains('riga-corrente')) + 1,
        breakpoints: [...document.querySelectorAll('#numeri .arresto')].map((n) => Number(n.dataset.riga)),
        variables: [...document.querySelectorAll('#variabili tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)),
        ports: [...document.querySelectorAll('#porte-debug tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)) }));
    };

    await test('the debugger: a breakpoint on semaforo\'s yellow light stops there, as --debug does, with the variables', async () => {
      const bytes = fs.readFileSync(path.join(root, 'examples', 'semaforo.bas'));
      const expected = nativeDebug('semaforo', bytes, ['b 38', 'c', 'v', 'p', 's', 's', 'q']);
      await page.evaluate(() => { document.getElementById('esempi').value = 'semaforo'; document.getElementById('esempi').dispatchEvent(new Event('change')); });
      await page.select('#velocita', '0');
      // Line 38 opens the sub and has no code: the breakpoint goes on to 39, luce = giallo.
      await page.click('#numeri div[data-riga="38"]');
      const shown = await clickAndStop('#continua');
      assert.match(expected[2].text, /^semaforo.bas:39  luce = giallo\n/);
      assert.strictEqual(shown.stop, expected[2].text.replace(/\n$/, '') + '\n');
      assert.deepStrictEqual(shown.breakpoints, [39]);
      assert.deepStrictEqual(shown.current, [39]);
      assert.strictEqual(shown.highlighted, 39);
      // Past the editor's first screen the colours go on (the text itself is drawn there).
      assert.ok(await page.evaluate(() => document.getElementById('colori').offsetHeight >= document.getElementById('sorgente').offsetHeight));
      assert.strictEqual(shown.time, expected[2].text.split('\n')[2].trim());
      // The variables and the ports as v and p list them.
      const listed = (text) => text.trim().split('\n').map((l) => /^\s*(.+?)\s*[=:] (\d+) /.exec(l)).map((m) => [m[1], Number(m[2])]);
      assert.deepStrictEqual(shown.variables.map(([name, value]) => [name, parseInt(value, 10)]), listed(expected[3].text));
      assert.deepStrictEqual(shown.ports.map(([name, value]) => [name, parseInt(value, 10)]), listed(expected[4].text));
      assert.ok(shown.variables.length >= 4);
      // Two steps over, the lines and times of s.
      for (const answer of expected.slice(5, 7)) {
        const step = await clickAndStop('#passo');
        assert.strictEqual(step.stop, answer.text);
      }
      await page.click('#termina');
    });

    await test('the debugger: Entra goes into a sub and Esci back after its gosub, as e and r do', async () => {
      const bytes = fs.readFileSync(path.join(root, 'examples', 'semaforo.bas'));
      const buttons = [['#entra', 'e'], ['#entra', 'e'], ['#entra', 'e'], ['#entra', 'e'], ['#esci', 'r'], ['#passo', 's'], ['#entra', 'e'], ['#entra', 'e'], ['#entra', 'e'], ['#esci', 'r']];
      const expected = nativeDebug('semaforo', bytes, buttons.map((b) => b[1]).concat(['w', 'q']));
      await page.evaluate(() => { document.getElementById('esempi').value = 'semaforo'; document.getElementById('esempi').dispatchEvent(new Event('change')); });
      await page.evaluate(() => { for (const n of document.querySelectorAll('#numeri .arresto')) n.click(); });
      await clickAndStop('#passo');  // opens the session at the start
      for (let i = 0; i < buttons.length; i++) {
        const shown = await clickAndStop(buttons[i][0]);
        assert.strictEqual(shown.stop, expected[i + 1].text, buttons[i][0] + ' ' + i);
      }
      await page.click('#termina');
    });

    await test('the debugger: Continua runs at the clock\'s speed with the LEDs lit, and Ferma stops it where it is', async () => {
      const program = 'rambottom 32768\nramtop 65535\ndeclare x\nstart\nciclo:\nx = x + 1\noutput #1, x\nwait 1\ngoto ciclo\n';
      await page.evaluate((text) => {
        const s = document.getElementById('sorgente');
        s.value = text;
        s.dispatchEvent(new Event('input'));
        document.getElementById('nome').value = 'ciclo';
      }, program);
      await page.select('#velocita', '1');
      await page.click('#continua');
      await page.waitForFunction(() => document.getElementById('fermata').textContent === 'in esecuzione…' && parseFloat(document.getElementById('tempo').textContent) > 0.2, { timeout: 20000 });
      const lit = await page.evaluate(() => document.querySelectorAll('#uscite .led').length);
      await page.click('#ferma-debug');
      await debugDone();
      const stop = await page.evaluate(() => ({ text: document.getElementById('fermata').textContent, line: Number(document.querySelector('#numeri .corrente').dataset.riga),
        log: window.basz80Page.debugLog.at(-1) }));
      assert.strictEqual(lit, 8, 'the LEDs of port 1 while it runs');
      assert.match(stop.text, /^ciclo\.bas:\d+  .*\n  fermato a richiesta\n  tempo /);
      assert.ok([6, 7, 8, 9].includes(stop.line), 'on a line of the loop: ' + stop.line);
      assert.ok(stop.log.tstates > 800000, 'it ran on for a while');
      // Passo goes on from there, and Termina ends the session.
      const step = await clickAndStop('#passo');
      assert.ok(step.current.length === 1 && [6, 7, 8, 9].includes(step.current[0]));
      await page.click('#termina');
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#numeri .corrente').length), 0);
    });

    await test('the debugger: a step over wait 3 takes 33,714 T-states at 4 MHz, as --debug says', async () => {
      const text = 'start\noutput #1, 1\nwait 3\noutput #1, 2\nend\n';
      const expected = nativeDebug('attesa', Buffer.from(text), ['s', 's', 's', 'q']);
      const nativeStep = cyclesOf(expected[3].text) - cyclesOf(expected[2].text);
      await page.evaluate((text) => {
        const s = document.getElementById('sorgente');
        s.value = text;
        s.dispatchEvent(new Event('input'));
        document.getElementById('nome').value = 'attesa';
      }, text);
      await page.select('#velocita', '1');
      await page.evaluate(() => { for (const n of document.querySelectorAll('#numeri .arresto')) n.click(); });
      const entry = await clickAndStop('#passo');
      assert.strictEqual(entry.stop, expected[0].text.replace(/\n$/, '') + '\n');
      const steps = [];
      for (let i = 1; i <= 3; i++) {
        steps.push(await clickAndStop('#passo'));
        assert.strictEqual(steps.at(-1).stop, expected[i].text, 'step ' + i);
      }
      assert.deepStrictEqual(steps[1].current, [3], 'on the wait');
      assert.deepStrictEqual(steps[2].current, [4], 'past it');
      const tstates = await page.evaluate(() => window.basz80Page.debugLog.slice(-2).map((s) => s.tstates));
      assert.strictEqual(tstates[1] - tstates[0], 33714);
      assert.strictEqual(nativeStep, 33714);
      // Steps over lines without a wait, to time them.
      const program = 'rambottom 32768\nramtop 65535\ndeclare x\nstart\nciclo:\nx = x + 1\noutput #1, x\ngoto ciclo\n';
      await page.evaluate((text) => {
        const s = document.getElementById('sorgente');
        s.value = text;
        s.dispatchEvent(new Event('input'));
      }, program);
      for (let i = 0; i < 21; i++) await clickAndStop('#passo');
      const times = await page.evaluate(() => window.basz80Page.debugLog.slice(-20).map((s) => s.ms).sort((a, b) => a - b));
      figures.debugStepMedianMs = times[10];
      figures.debugStepMaxMs = times[19];
      await page.click('#termina');
    });

    await test('the share link reopens the same program', async () => {
      const text = 'rem condiviso: àèì\nstart\noutput #1, 5\nend\n' + 'rem riga ripetuta\n'.repeat(50);
      await page.evaluate((text) => {
        const s = document.getElementById('sorgente');
        s.value = text;
        s.dispatchEvent(new Event('input'));
        document.getElementById('nome').value = 'lezione';
      }, text);
      await page.click('#condividi');
      await page.waitForFunction(() => location.hash.length > 1);
      const link = await page.evaluate(() => location.href);
      assert.match(link, /#z=/, 'compressed');
      const other = await browser.newPage();
      await other.goto(link, { waitUntil: 'load' });
      await other.waitForFunction(() => window.basz80Page && window.basz80Page.checks > 0, { timeout: 30000 });
      const opened = await other.evaluate(() => ({ text: document.getElementById('sorgente').value, name: document.getElementById('nome').value }));
      assert.deepStrictEqual(opened, { text, name: 'lezione' });
      assert.ok(link.length < 400, 'the link is compressed: ' + link.length);
      await other.close();
      // A link written without compression opens as well.
      const plain = Buffer.from(JSON.stringify({ n: 'semplice', s: 'start\nend\n' })).toString('base64url');
      const third = await browser.newPage();
      await third.goto(url + '#sorgente=' + plain, { waitUntil: 'load' });
      await third.waitForFunction(() => window.basz80Page && window.basz80Page.checks > 0, { timeout: 30000 });
      assert.strictEqual(await third.evaluate(() => document.getElementById('sorgente').value), 'start\nend\n');
      await third.close();
    });

    await test('the program is kept in the browser and comes back on reload', async () => {
      await page.evaluate(() => {
        const s = document.getElementById('sorgente');
        s.value = 'rem tenuto\nstart\nend\n';
        s.dispatchEvent(new Event('input'));
      });
      const fresh = await browser.newPage();
      await fresh.goto(url, { waitUntil: 'load' });
      await fresh.waitForFunction(() => window.basz80Page && window.basz80Page.checks > 0, { timeout: 30000 });
      const kept = await fresh.evaluate(() => document.getElementById('sorgente').value);
      assert.strictEqual(kept, 'rem tenuto\nstart\nend\n');
      await fresh.close();
    });

    await test('a lesson page that embeds an example runs it through the API', async () => {
      const lesson = await browser.newPage();
      await lesson.goto(url + 'lezione.html', { waitUntil: 'load' });
      const program = await lesson.evaluate(() => document.querySelector('pre.basz80').textContent);
      await lesson.click('#prova');
      await lesson.waitForFunction(() => /porta/.test(document.getElementById('risultato').textContent), { timeout: 20000 });
      const shown = await lesson.evaluate(() => document.getElementById('risultato').textContent.split('\n'));
      const expected = nativeRun('semaforo', Buffer.from(program), ['--run', '--csv']);
      const rows = expected.stdout.trim().split('\n').slice(1).map((l) => l.split(','));
      assert.strictEqual(shown.length, rows.length + 1, 'one line per OUT, then the summary');
      assert.strictEqual(shown[0], Number(rows[0][1]).toFixed(3).padStart(8) + ' s  porta 1  ○○○○○●○○');
      assert.strictEqual(shown.at(-1), expected.stderr.trim());
      await lesson.close();
    });

    await test('once loaded, the page opens and compiles with the network gone', async () => {
      const offline = await browser.newPage();
      await offline.goto(url, { waitUntil: 'load' });
      await offline.evaluate(() => navigator.serviceWorker.ready.then(() => caches.open('basz80-v1')).then((c) => c.keys()).then((k) => k.length));
      await offline.waitForFunction(() => caches.open('basz80-v1').then((c) => c.keys()).then((k) => k.length >= 8), { timeout: 20000 });
      await offline.setOfflineMode(true);
      await offline.reload({ waitUntil: 'load' });
      await offline.waitForFunction(() => window.basz80Page && window.basz80Page.checks > 0, { timeout: 30000 });
      const listed = await offline.evaluate(() => document.getElementById('listato').textContent.length);
      assert.ok(listed > 0);
      await offline.setOfflineMode(false);
      await offline.close();
    });

    await test('speed of the board: simulated seconds per wall second at full speed', async () => {
      const source = 'start\nciclo:\noutput #1, 1\ngoto ciclo\n';
      const got = await page.evaluate(async (source) => {
        const started = performance.now();
        const run = basz80.live(source, { name: 'veloce', speed: 0, time: 10 });
        const r = await run.done;
        return { wall: performance.now() - started, summary: r.summary };
      }, source);
      figures.boardTenSecondsWallMs = got.wall;
      assert.match(got.summary, /10/);
      // At the clock's speed: semaforo's 4.580 s of simulated time, against the wall clock.
      const paced = await page.evaluate(async (text) => {
        const started = performance.now();
        const r = await basz80.live(text, { name: 'semaforo', speed: 1 }).done;
        return { wall: performance.now() - started, summary: r.summary };
      }, fs.readFileSync(path.join(root, 'examples', 'semaforo.bas'), 'utf8'));
      assert.match(paced.summary, /4\.580 s/);
      figures.semaforoRealTimeWallMs = paced.wall;
    });
  } finally {
    await browser.close();
    server.close();
  }
  const sizes = {};
  for (const file of fs.readdirSync(site)) sizes[file] = fs.statSync(path.join(site, file)).size;
  figures.siteBytes = Object.values(sizes).reduce((a, b) => a + b, 0);
  figures.wasmBytes = sizes['basz80-core.wasm'];
  figures.wasmGzipBytes = require('zlib').gzipSync(fs.readFileSync(path.join(site, 'basz80-core.wasm')), { level: 9 }).length;
  console.log('figures ' + JSON.stringify(figures));
  const failed = results.filter((r) => !r.ok).length;
  console.log(failed ? failed + ' of ' + results.length + ' tests failed' : 'all ' + results.length + ' tests passed');
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
