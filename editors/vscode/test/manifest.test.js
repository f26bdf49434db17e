// The packaged .vsix (named by BASZ80_VSIX): its manifest contributes the language, the
// grammar, the commands, the problem matchers and the debug type, and it holds the files
// they name and the language client.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const yauzl = require('yauzl');

// Every entry of the zip, by name, with its bytes.
function readZip(file) {
  return new Promise((resolve, reject) => {
    yauzl.open(file, { lazyEntries: true }, (error, zip) => {
      if (error) return reject(error);
      const entries = new Map();
      zip.on('entry', (entry) => {
        zip.openReadStream(entry, (streamError, stream) => {
          if (streamError) return reject(streamError);
          const chunks = [];
          stream.on('data', (chunk) => chunks.push(chunk));
          stream.on('end', () => {
            entries.set(entry.fileName, Buffer.concat(chunks));
            zip.readEntry();
          });
        });
      });
      zip.on('end', () => resolve(entries));
      zip.on('error', reject);
      zip.readEntry();
    });
  });
}

test('the vsix holds what the manifest promises', async () => {
  const file = process.env.BASZ80_VSIX;
  assert.ok(file, 'BASZ80_VSIX names the package');
  const entries = await readZip(file);
  const manifest = JSON.parse(entries.get('extension/package.json').toString('utf8'));
  const contributes = manifest.contributes;

  assert.deepEqual(contributes.languages.map((l) => [l.id, l.extensions]), [['basz80', ['.bas']]]);
  assert.equal(contributes.grammars[0].scopeName, 'source.basz80');
  assert.ok(entries.has(`extension/${contributes.grammars[0].path.replace('./', '')}`), 'the grammar file');
  assert.ok(entries.has('extension/language-configuration.json'));
  assert.deepEqual(
    contributes.commands.map((c) => [c.command, c.title]),
    [
      ['basz80.compile', 'Compila'],
      ['basz80.hex', 'Crea HEX'],
      ['basz80.run', 'Prova sulla scheda'],
      ['basz80.upload', 'Carica sulla scheda'],
    ],
  );
  assert.deepEqual(
    contributes.keybindings.map((k) => k.command),
    ['basz80.compile', 'basz80.hex', 'basz80.run', 'basz80.upload'],
  );
  assert.deepEqual(contributes.problemMatchers.map((m) => m.name), ['basz80', 'basz80-errori']);
  const warning = new RegExp(contributes.problemMatchers[0].pattern.regexp);
  const found = warning.exec('blink.bas:12: avviso: il numero 300 non sta in un byte [-Wvalore]');
  assert.deepEqual([found[1], found[2], found[3], found[4]], ['blink.bas', '12', 'il numero 300 non sta in un byte', 'valore']);
  const error = new RegExp(contributes.problemMatchers[1].pattern.regexp);
  assert.equal(error.exec('p.bas:4: errore: blocco asm non chiuso da endasm')[3], 'blocco asm non chiuso da endasm');

  assert.deepEqual(contributes.debuggers.map((d) => d.type), ['basz80']);
  assert.equal(contributes.debuggers[0].initialConfigurations[0].request, 'launch');
  assert.deepEqual(Object.keys(contributes.configuration.properties).sort(), [
    'basz80.board',
    'basz80.clock',
    'basz80.path',
    'basz80.serialPort',
  ]);

  assert.ok(entries.has('extension/extension.js'));
  assert.ok(entries.has('extension/node_modules/vscode-languageclient/package.json'), 'the language client');
  assert.ok(![...entries.keys()].some((name) => name.includes('node_modules/@vscode/vsce/')), 'no packaging tool');
  assert.ok(![...entries.keys()].some((name) => name.startsWith('extension/test/')), 'no tests');
});
