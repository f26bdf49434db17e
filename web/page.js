// The page: the editor checked as you type, the listing beside it, the board with its
// LEDs and buttons, the downloads, the examples, the browser's storage and the share link.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const source = $('sorgente');
  const colours = $('colori');
  const numbers = $('numeri');
  const messages = $('messaggi');
  const listing = $('listato');
  const status = $('stato');
  const nameField = $('nome');
  const storageKey = 'basz80.sorgente';
  const nameKey = 'basz80.nome';
  const shareKey = 'sorgente=';

  // ---- the grammar's colours
  const keywords = new Set(('rambottom ramtop start declare static let if else endif for to next goto gosub sub ' +
    'endsub end input output rotate wait asm endasm and or xor').split(' '));
  const escapeHtml = (text) => text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);

  function colourLine(line, inAsm) {
    const trimmed = line.trim().toLowerCase();
    if (inAsm && trimmed !== 'endasm') return escapeHtml(line);
    if (/^(rem\b|')/.test(trimmed)) return '<span class="com">' + escapeHtml(line) + '</span>';
    return line.replace(/(#\s*[\w]+)|(&h[0-9a-f]+|\b\d[0-9a-f]*h\b|\b0x[0-9a-f]+|\$[0-9a-f]+|\b\d+\b)|([A-Za-z_][\w]*:?)|([^#&$\w]+)/gi,
      (all, port, number, word, other) => {
        if (port) return '<span class="port">' + escapeHtml(port) + '</span>';
        if (number) return '<span class="num">' + escapeHtml(number) + '</span>';
        if (word) {
          if (word.endsWith(':')) return '<span class="lab">' + escapeHtml(word) + '</span>';
          if (keywords.has(word.toLowerCase())) return '<span class="kw">' + escapeHtml(word) + '</span>';
          return escapeHtml(word);
        }
        return escapeHtml(other || all);
      });
  }

  // One element per line in the colours and in the gutter. A change repaints only the
  // lines it touched (and those after it whose asm state it changed), so that a long
  // program stays quick to edit.
  let marks = new Map();  // line -> 'warning' | 'error'
  const breakpoints = new Set();  // the lines with a breakpoint (where the debugger put them)
  let currentLine = 0;            // the line the debugger stopped at; 0 when none
  let painted = [];       // the lines as last painted
  let asmAfter = [];      // asmAfter[i]: line i + 1 begins inside an asm block
  const lineElement = (html) => {
    const element = document.createElement('div');
    element.innerHTML = html || ' ';
    return element;
  };
  function paint() {
    const lines = source.value.split(/\r\n|\r|\n/);
    const oldLength = painted.length;
    const limit = Math.min(oldLength, lines.length);
    let first = 0;
    while (first < limit && lines[first] === painted[first]) first++;
    let tail = 0;
    while (tail < limit - first && lines[lines.length - 1 - tail] === painted[oldLength - 1 - tail]) tail++;
    const delta = lines.length - oldLength;
    const asmAt = (states, i) => (i > 0 ? states[i - 1] : false);  // line i begins inside asm
    let inAsm = asmAt(asmAfter, first);
    const states = asmAfter.slice(0, first);
    const fresh = [];
    let i = first;
    for (; i < lines.length; i++) {
      // Past the change, a line that begins in the same asm state as before ends the repaint.
      if (i >= lines.length - tail && inAsm === asmAt(asmAfter, i - delta)) break;
      fresh.push(lineElement(colourLine(lines[i], inAsm)));
      const word = lines[i].trim().toLowerCase();
      if (word === 'asm') inAsm = true;
      else if (word === 'endasm') inAsm = false;
      states.push(inAsm);
    }
    for (let k = i - delta; k < oldLength; k++) states.push(asmAfter[k]);
    for (let k = first; k < i - delta; k++) colours.children[first].remove();
    const anchor = colours.children[first] || null;
    for (const element of fresh) colours.insertBefore(element, anchor);
    painted = lines;
    asmAfter = states;
    // The gutter: one number a line.
    while (numbers.children.length < lines.length) {
      const number = document.createElement('div');
      number.dataset.riga = numbers.children.length + 1;
      number.textContent = numbers.children.length + 1;
      numbers.appendChild(number);
    }
    while (numbers.children.length > lines.length) numbers.lastChild.remove();
    source.style.height = (lines.length * 20 + 12) + 'px';
    // Lines moved: the marks go back on the lines they name.
    for (const marked of colours.querySelectorAll('.riga-errore, .riga-avviso')) marked.classList.remove('riga-errore', 'riga-avviso');
    for (const marked of numbers.querySelectorAll('.errore, .avviso')) marked.classList.remove('errore', 'avviso');
    const shown = marks;
    marks = new Map();
    applyMarks(shown);
    showDebugMarks();
  }
  // The breakpoints in the gutter and the debugger's line.
  function showDebugMarks() {
    for (const n of numbers.querySelectorAll('.arresto')) n.classList.remove('arresto');
    for (const line of breakpoints) if (numbers.children[line - 1]) numbers.children[line - 1].classList.add('arresto');
    for (const e of colours.querySelectorAll('.riga-corrente')) e.classList.remove('riga-corrente');
    for (const n of numbers.querySelectorAll('.corrente')) n.classList.remove('corrente');
    if (currentLine > 0 && numbers.children[currentLine - 1]) {
      numbers.children[currentLine - 1].classList.add('corrente');
      if (colours.children[currentLine - 1]) colours.children[currentLine - 1].classList.add('riga-corrente');
    }
  }
  // For the tests: the colours painted from nothing, to compare with the repaints.
  function paintAll() {
    painted = [];
    asmAfter = [];
    colours.replaceChildren();
    paint();
  }
  let notes = new Map();  // line -> the messages on it, one a line
  function applyMarks(next, nextNotes = notes) {
    for (const line of new Set([...marks.keys(), ...next.keys()])) {
      const mark = next.get(line);
      const number = numbers.children[line - 1];
      if (number) number.title = nextNotes.get(line) || '';
      if (marks.get(line) === mark) continue;
      const text = colours.children[line - 1];
      if (number) {
        number.classList.toggle('errore', mark === 'error');
        number.classList.toggle('avviso', mark === 'warning');
      }
      if (text) {
        text.classList.toggle('riga-errore', mark === 'error');
        text.classList.toggle('riga-avviso', mark === 'warning');
      }
    }
    marks = next;
    notes = nextNotes;
  }

  // ---- quick fixes: below a marked line holding the caret, the fixes the language server
  // offers for it (its code actions, from the module), one button each.
  const fixBox = $('correzioni');
  let fixAsked = null;  // the text and the line last asked about
  const caretLine = () => source.value.slice(0, source.selectionStart).split('\n').length;
  async function offerFixes() {
    const line = caretLine();
    const text = source.value;
    const key = line + '\n' + text;
    // Only warnings carry fixes, and they carry their kind: "[-Wvalore]".
    if (!/\[-W/.test(notes.get(line) || '')) {
      fixAsked = null;
      fixBox.hidden = true;
      return;
    }
    if (fixAsked === key) return;
    fixAsked = key;
    const fixes = await basz80.quickFixes(text, { name: programName(), line });
    if (fixAsked !== key) return;  // the text or the caret moved meanwhile
    fixBox.replaceChildren();
    if (!fixes.length) {
      fixBox.hidden = true;
      return;
    }
    const note = document.createElement('div');
    note.className = 'nota';
    note.textContent = notes.get(line) || '';
    fixBox.appendChild(note);
    for (const fix of fixes) {
      const button = document.createElement('button');
      button.className = 'correggi';
      button.textContent = 'Correggi: ' + fix.title.charAt(0).toLowerCase() + fix.title.slice(1);
      button.addEventListener('mousedown', (event) => event.preventDefault());  // the caret stays
      button.addEventListener('click', () => applyFix(text, fix));
      fixBox.appendChild(button);
    }
    fixBox.style.top = (line * 20 + 4) + 'px';
    fixBox.hidden = false;
  }
  // The fix's edits typed into the editor, so that Ctrl+Z takes them back.
  function applyFix(text, fix) {
    if (source.value !== text) return;
    const { text: fixed, placed } = basz80.applyEdits(text, fix.edits);
    source.focus();
    let typed = true;
    for (const edit of placed) {
      source.setSelectionRange(edit.from, edit.to);
      typed = typed && document.execCommand(edit.text ? 'insertText' : 'delete', false, edit.text);
    }
    if (!typed || source.value !== fixed) {
      source.value = fixed;
      changed();
    }
    const end = placed.length ? placed[placed.length - 1].from : 0;
    source.setSelectionRange(end, end);
    fixBox.hidden = true;
    fixAsked = null;
    window.basz80Page.fixesApplied += 1;
  }
  for (const event of ['keyup', 'click', 'focus']) source.addEventListener(event, () => offerFixes());

  // ---- checking as you type
  let checking = false;
  let again = false;
  window.basz80Page = { checks: 0, lastCheckMs: 0, lastResult: null, checkLog: [], paintAll, fixesApplied: 0 };

  function showDiagnostics(list) {
    const next = new Map();
    const nextNotes = new Map();
    messages.innerHTML = '';
    for (const d of list) {
      if (d.source && d.line > 0 && next.get(d.line) !== 'error') next.set(d.line, d.severity);
      if (d.source && d.line > 0) nextNotes.set(d.line, (nextNotes.has(d.line) ? nextNotes.get(d.line) + '\n' : '') + d.text);
      const item = document.createElement('li');
      item.className = d.severity;
      item.textContent = (d.line > 0 ? d.line + ': ' : '') + d.text;
      item.dataset.riga = d.line;
      messages.appendChild(item);
    }
    applyMarks(next, nextNotes);
  }

  async function check() {
    if (checking) { again = true; return; }
    checking = true;
    const started = performance.now();
    const text = source.value;
    const result = await basz80.compile(text, listingOptions());
    if (listing.textContent !== result.listing) listing.textContent = result.listing;
    showDiagnostics(result.diagnostics);
    const errors = result.diagnostics.filter((d) => d.severity === 'error').length;
    const warnings = result.diagnostics.length - errors;
    status.textContent = errors ? errors + (errors === 1 ? ' errore' : ' errori') :
      warnings ? warnings + (warnings === 1 ? ' avviso' : ' avvisi') : 'nessun avviso';
    const page = window.basz80Page;
    page.checks += 1;
    const done = performance.now();
    page.lastCheckMs = done - started;
    page.checkLog.push({ started, done, compileMs: result.milliseconds });
    if (page.checkLog.length > 100) page.checkLog.shift();
    page.lastResult = result;
    page.lastSource = text;
    checking = false;
    offerFixes();
    if (again) { again = false; check(); }
  }

  // The listing as the two boxes above it ask: --syntax=pasmo, --annotate.
  const pasmoBox = $('sintassi-pasmo');
  const annotateBox = $('commenti');
  function listingOptions() {
    return { name: programName(), syntax: pasmoBox.checked ? 'pasmo' : undefined, annotate: annotateBox.checked };
  }
  for (const box of [pasmoBox, annotateBox]) {
    box.addEventListener('change', () => {
      try {
        localStorage.setItem('basz80.' + box.id, box.checked ? '1' : '');
      } catch (e) { /* no storage */ }
      check();
    });
    try {
      box.checked = localStorage.getItem('basz80.' + box.id) === '1';
    } catch (e) { /* no storage */ }
  }

  function programName() {
    return (nameField.value.trim() || 'programma').replace(/[^\w.-]/g, '_');
  }

  function changed() {
    // The session runs the program as it was: an edit closes it.
    if (debugging) debugClose('il programma è cambiato: debug chiuso');
    paint();
    try {
      localStorage.setItem(storageKey, source.value);
      localStorage.setItem(nameKey, nameField.value);
    } catch (e) { /* storage full or off: the page goes on without it */ }
    check();
  }
  source.addEventListener('input', changed);
  source.addEventListener('scroll', () => { colours.scrollLeft = source.scrollLeft; });
  nameField.addEventListener('change', changed);
  source.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') fixBox.hidden = true;
    if (event.key === 'Enter' && event.ctrlKey) {
      event.preventDefault();
      $('avvia').click();
      return;
    }
    if (event.key !== 'Tab') return;
    event.preventDefault();
    // insertText keeps the change in the editor's undo history (setRangeText would not).
    if (!document.execCommand('insertText', false, '\t')) {
      source.setRangeText('\t', source.selectionStart, source.selectionEnd, 'end');
      changed();
    }
  });
  messages.addEventListener('click', (event) => {
    const line = Number(event.target.dataset.riga);
    if (line > 0) goToLine(line);
  });
  function goToLine(line) {
    const lines = source.value.split('\n');
    let offset = 0;
    for (let i = 0; i < line - 1 && i < lines.length; i++) offset += lines[i].length + 1;
    source.focus();
    source.setSelectionRange(offset, offset + (lines[line - 1] || '').length);
    offerFixes();
  }

  // ---- downloads
  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
  async function downloadTool(option, extension, type) {
    const name = programName();
    const result = await basz80.compile(source.value, { name, [option]: true });
    const bytes = option === 'hex' ? result.hex : result.bin;
    if (result.status !== 0 || bytes === null) {
      showDiagnostics(result.diagnostics);
      status.textContent = 'niente ' + extension.toUpperCase() + ': ' + (result.diagnostics.at(-1) || { text: 'errore' }).text;
      return;
    }
    download(name + '.' + extension, bytes, type);
  }
  $('scarica-hex').addEventListener('click', () => downloadTool('hex', 'hex', 'text/plain'));
  $('scarica-bin').addEventListener('click', () => downloadTool('bin', 'bin', 'application/octet-stream'));
  $('scarica-listato').addEventListener('click', async () => {
    const result = await basz80.compile(source.value, listingOptions());
    download(programName() + '.msa', result.listingBytes, 'text/plain');
  });

  // ---- the share link: the program in the URL fragment, as base64url of its UTF-8 bytes
  // (#sorgente=), or of those bytes compressed where the browser can (#z=, deflate).
  const compressedKey = 'z=';
  const canCompress = typeof CompressionStream === 'function' && typeof DecompressionStream === 'function';
  const toBase64url = (bytes) => {
    let binary = '';
    for (const b of bytes) binary += String.fromCharCode(b);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  const fromBase64url = (code) => Uint8Array.from(atob(code.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  const through = (bytes, stream) => new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer().then((b) => new Uint8Array(b));
  async function encodeShare(text, name) {
    const bytes = new TextEncoder().encode(JSON.stringify({ n: name, s: text }));
    if (!canCompress) return shareKey + toBase64url(bytes);
    return compressedKey + toBase64url(await through(bytes, new CompressionStream('deflate-raw')));
  }
  async function decodeShare(fragment) {
    let bytes;
    if (fragment.startsWith(compressedKey)) bytes = await through(fromBase64url(fragment.slice(compressedKey.length)), new DecompressionStream('deflate-raw'));
    else if (fragment.startsWith(shareKey)) bytes = fromBase64url(fragment.slice(shareKey.length));
    else return null;
    return JSON.parse(new TextDecoder().decode(bytes));
  }
  $('condividi').addEventListener('click', async () => {
    const url = location.href.split('#')[0] + '#' + await encodeShare(source.value, nameField.value);
    history.replaceState(null, '', url);
    try {
      await navigator.clipboard.writeText(url);
      status.textContent = 'link copiato negli appunti';
    } catch (e) {
      status.textContent = 'link nella barra degli indirizzi';
    }
  });

  // ---- examples
  const examples = window.basz80Examples || {};
  const menu = $('esempi');
  for (const name of Object.keys(examples).sort()) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    menu.appendChild(option);
  }
  menu.addEventListener('change', () => {
    if (!menu.value) return;
    source.value = examples[menu.value];
    nameField.value = menu.value;
    // Another program: the input rows come back as it reads its ports.
    inputs.innerHTML = '';
    inputValues.clear();
    changed();
  });

  // ---- the board
  const outputs = $('uscite');
  const inputs = $('ingressi');
  const clockText = $('tempo');
  let running = null;
  const inputValues = new Map();

  function portRow(parent, port, kind) {
    let row = parent.querySelector('[data-porta="' + port + '"]');
    if (row) return row;
    row = document.createElement('div');
    row.className = 'porta';
    row.dataset.porta = port;
    const label = document.createElement('span');
    label.className = 'nome';
    label.textContent = (kind === 'led' ? 'uscita ' : 'ingresso ') + port;
    row.appendChild(label);
    for (let bit = 7; bit >= 0; bit--) {
      const cell = document.createElement(kind === 'led' ? 'span' : 'button');
      cell.className = kind === 'led' ? 'led' : 'bit';
      cell.dataset.bit = bit;
      cell.title = 'bit ' + bit;
      if (kind !== 'led') cell.textContent = bit;
      row.appendChild(cell);
    }
    if (kind !== 'led') {
      // Buttons that close to ground read 1 when released: one click sets all eight.
      const invert = document.createElement('button');
      invert.className = 'inverti';
      invert.textContent = 'inverti';
      invert.title = 'inverte tutti gli otto bit';
      row.appendChild(invert);
    }
    const value = document.createElement('span');
    value.className = 'valore';
    row.appendChild(value);
    const rows = [...parent.children];
    const after = rows.find((r) => Number(r.dataset.porta) > port);
    parent.insertBefore(row, after || null);
    return row;
  }
  function showValue(row, value, kind) {
    for (const cell of row.querySelectorAll('[data-bit]')) {
      const on = (value >> Number(cell.dataset.bit)) & 1;
      cell.classList.toggle(kind === 'led' ? 'acceso' : 'alto', !!on);
    }
    row.querySelector('.valore').textContent = value + ' (' + value.toString(16).toUpperCase().padStart(2, '0') + 'h)';
  }
  inputs.addEventListener('click', (event) => {
    const cell = event.target.closest('.bit, .inverti');
    if (!cell) return;
    const port = Number(cell.closest('.porta').dataset.porta);
    const flipped = cell.classList.contains('inverti') ? 255 : 1 << Number(cell.dataset.bit);
    const value = (inputValues.get(port) || 0) ^ flipped;
    inputValues.set(port, value);
    showValue(cell.closest('.porta'), value, 'bit');
    if (running) running.press(port, value);
    if (debugging) debugging.press(port, value);
  });

  $('avvia').addEventListener('click', async () => {
    if (running) return;
    outputs.innerHTML = '';
    $('grafico').innerHTML = '';
    $('riepilogo').textContent = '';
    const clock = Number($('clock').value) || 4;
    const page = window.basz80Page;
    page.liveOutputs = [];
    page.liveApplied = [];
    const shownFaults = [];
    running = basz80.live(source.value, {
      name: programName(),
      clock,
      time: Number($('durata').value) || 10,
      speed: Number($('velocita').value),
      onOutput(tstate, port, value) {
        page.liveOutputs.push({ tstate, port, value });
        showValue(portRow(outputs, port, 'led'), value, 'led');
      },
      onInput(port) {
        const row = portRow(inputs, port, 'bit');
        showValue(row, inputValues.get(port) || 0, 'bit');
      },
      onApplied(tstate, port, value) { page.liveApplied.push({ tstate, port, value }); },
      onMessage(record) {
        shownFaults.push(record);
        showDiagnostics(shownFaults);
      },
      onTick(tstate) {
        clockText.textContent = (tstate / (clock * 1e6)).toFixed(3) + ' s';
      },
    });
    // The buttons already set when the run starts are its first changes.
    for (const [port, value] of inputValues) running.press(port, value);
    $('avvia').disabled = true;
    $('ferma').disabled = false;
    status.textContent = 'in esecuzione…';
    try {
      const result = await running.done;
      page.liveResult = result;
      $('riepilogo').textContent = result.summary;
      if (result.svg) $('grafico').innerHTML = result.svg;
      const faults = result.diagnostics;
      if (faults.length) showDiagnostics(faults);
      status.textContent = result.status === 0 ? 'fine dell\'esecuzione' : 'esecuzione fermata da un errore';
    } catch (e) {
      status.textContent = 'errore del simulatore: ' + e.message;
    }
    running = null;
    $('avvia').disabled = false;
    $('ferma').disabled = true;
  });
  $('ferma').addEventListener('click', () => { if (running) running.stop(); });

  // ---- the line debugger: the engine of --debug in the module, one slice of the run a call
  const editor = $('editor');
  let debugging = null;  // the session
  let debugBusy = false;
  let debugFaults = [];
  const debugButtons = ['passo', 'entra', 'esci', 'continua', 'ferma-debug', 'termina'];
  window.basz80Page.debugLog = [];

  numbers.addEventListener('click', (event) => {
    const line = Number(event.target.dataset.riga);
    if (!line) return;
    if (breakpoints.has(line)) breakpoints.delete(line);
    else breakpoints.add(line);
    if (debugging) takeBreakpoints(debugging.breakpoints([...breakpoints]));
    showDebugMarks();
  });
  // The breakpoints where the session put them: a line without code gives the next one.
  function takeBreakpoints(state) {
    breakpoints.clear();
    for (const b of state.breakpoints) breakpoints.add(b.line);
  }

  function tableRows(table, rows) {
    const body = table.tBodies[0];
    body.replaceChildren();
    for (const { cells, changed } of rows) {
      const row = body.insertRow();
      if (changed) row.className = 'cambiata';
      for (const text of cells) row.insertCell().textContent = text;
    }
  }
  const byteText = (value) => value + ' (' + value.toString(16).toUpperCase().padStart(2, '0') + 'h)';

  function showDebugState(state) {
    $('debug').hidden = false;
    $('tempo-debug').textContent = 'tempo ' + state.time;
    clockText.textContent = state.seconds;
    const changed = new Set(state.stop ? state.stop.changed.map((c) => c.name) : []);
    tableRows($('variabili'), state.variables.length ? state.variables.map((v) => ({ cells: [v.name, byteText(v.value)], changed: changed.has(v.name) }))
      : [{ cells: ['il programma non ha variabili'] }]);
    tableRows($('porte-debug'), state.ports.length ? state.ports.map((p) => ({ cells: ['porta ' + p.port, byteText(p.value)] }))
      : [{ cells: ['nessuna porta scritta'] }]);
    for (const p of state.ports) showValue(portRow(outputs, p.port, 'led'), p.value, 'led');
    for (const port of state.read) if (!inputs.querySelector('[data-porta="' + port + '"]')) showValue(portRow(inputs, port, 'bit'), inputValues.get(port) || 0, 'bit');
    if (state.diagnostics.length) {
      debugFaults = debugFaults.concat(state.diagnostics);
      showDiagnostics(debugFaults);
    }
    if (!state.stop) {
      $('fermata').textContent = 'in esecuzione…';
      return;
    }
    $('fermata').textContent = state.stop.text + (state.stop.summary ? state.stop.summary + '\n' : '');
    currentLine = state.stop.line;
    showDebugMarks();
    // The line in sight.
    const top = (currentLine - 1) * 20;
    if (top < editor.scrollTop || top > editor.scrollTop + editor.clientHeight - 40) editor.scrollTop = Math.max(0, top - editor.clientHeight / 2);
    status.textContent = state.stop.ended ? 'debug: ' + (state.stop.summary || 'programma terminato') : 'debug: fermo alla riga ' + currentLine;
  }

  function debugControls(state) {
    const on = !!debugging;
    const ended = state ? state.ended : false;
    $('passo').disabled = $('entra').disabled = $('continua').disabled = debugBusy || ended;
    $('esci').disabled = debugBusy || ended || !state || state.frames.length < 2;
    $('ferma-debug').disabled = !debugBusy;
    $('termina').disabled = !on;
    $('avvia').disabled = on || !!running;
  }

  async function debugOpen() {
    if (running) return null;
    outputs.innerHTML = '';
    $('grafico').innerHTML = '';
    $('riepilogo').textContent = '';
    debugFaults = [];
    const session = await basz80.debug(source.value, {
      name: programName(),
      clock: Number($('clock').value) || 4,
      time: Number($('durata').value) || 10,
      speed: Number($('velocita').value),
      onSlice: showDebugState,
    });
    if (!session.ok) {
      showDiagnostics(session.diagnostics);
      status.textContent = 'il programma non va sulla scheda: ' + ((session.diagnostics.at(-1) || {}).text || 'errore');
      return null;
    }
    debugging = session;
    for (const [port, value] of inputValues) session.press(port, value);
    takeBreakpoints(session.breakpoints([...breakpoints]));
    showDebugState(session.state);
    debugControls(session.state);
    return session;
  }

  async function debugGo(goal) {
    if (debugBusy) return;
    debugBusy = true;
    try {
      // The first Passo or Entra opens the session: its stop is the program's start.
      if (!debugging && (!(await debugOpen()) || goal !== 'proceed')) return;
      debugControls(debugging.state);
      const started = performance.now();
      const state = await debugging.go(goal);
      window.basz80Page.debugLog.push({ goal, ms: performance.now() - started, line: state.line, tstates: state.tstates });
      if (debugging) showDebugState(state);
    } finally {
      debugBusy = false;
      debugControls(debugging && debugging.state);
    }
  }
  function debugClose(note) {
    if (!debugging) return;
    debugging.close();
    debugging = null;
    currentLine = 0;
    showDebugMarks();
    if (note) status.textContent = note;
    debugControls(null);
  }
  $('passo').addEventListener('click', () => debugGo('over'));
  $('entra').addEventListener('click', () => debugGo('into'));
  $('esci').addEventListener('click', () => debugGo('out'));
  $('continua').addEventListener('click', () => debugGo('proceed'));
  $('ferma-debug').addEventListener('click', () => { if (debugging) debugging.pause(); });
  $('termina').addEventListener('click', () => debugClose('debug chiuso'));

  // ---- start: the shared link first, else what the browser kept, else an example
  async function start() {
    const fragment = location.hash.slice(1);
    let text = null;
    let name = null;
    try {
      const shared = await decodeShare(fragment);
      if (shared) {
        text = shared.s;
        name = shared.n;
      }
    } catch (e) {
      status.textContent = 'link non valido';
    }
    if (text === null) {
      try {
        text = localStorage.getItem(storageKey);
        name = localStorage.getItem(nameKey);
      } catch (e) { /* no storage */ }
    }
    if (text === null && examples.semaforo) { text = examples.semaforo; name = 'semaforo'; }
    source.value = text || '';
    nameField.value = name || 'programma';
    paint();
    try {
      localStorage.setItem(storageKey, source.value);
      localStorage.setItem(nameKey, nameField.value);
    } catch (e) { /* no storage */ }
    basz80.ready().then(() => {
      window.basz80Page.readyAt = performance.now();
      check();
    }, (e) => { status.textContent = 'impossibile avviare basz80: ' + e.message; });
  }
  start();

  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});
})();
