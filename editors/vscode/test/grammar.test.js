// The TextMate grammar on the examples, tokenised as VS Code tokenises it (vscode-textmate
// with the Oniguruma regular expressions): the scopes of a few tokens of each kind.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const oniguruma = require('vscode-oniguruma');
const textmate = require('vscode-textmate');

const root = path.join(__dirname, '..', '..', '..');
const examples = path.join(root, 'examples');

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.basz80') return null;
      const file = path.join(__dirname, '..', 'syntaxes', 'basz80.tmLanguage.json');
      return textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
  return registry.loadGrammar('source.basz80');
}

// Every token of `text`, line by line: its text, its line (from 1) and its scopes.
function tokenise(grammar, text) {
  const tokens = [];
  let stack = textmate.INITIAL;
  text.split(/\r\n|\r|\n/).forEach((line, index) => {
    const result = grammar.tokenizeLine(line, stack);
    for (const token of result.tokens)
      tokens.push({ text: line.slice(token.startIndex, token.endIndex), line: index + 1, scopes: token.scopes });
    stack = result.ruleStack;
  });
  return tokens;
}

// The scopes of the first token `text` on `line`.
function scopesOf(tokens, line, text) {
  const token = tokens.find((t) => t.line === line && t.text.trim() === text);
  assert.ok(token, `no token "${text}" on line ${line}`);
  return token.scopes;
}

function assertScope(tokens, line, text, scope) {
  const scopes = scopesOf(tokens, line, text);
  assert.ok(scopes.some((s) => s.startsWith(scope)), `"${text}" (line ${line}): ${scopes.join(' ')} lacks ${scope}`);
}

test('the examples get their scopes', async () => {
  const grammar = await loadGrammar();
  const blink = tokenise(grammar, fs.readFileSync(path.join(examples, 'blink.bas'), 'latin1'));
  assertScope(blink, 1, 'rem', 'keyword.other.rem');
  assert.ok(blink.filter((t) => t.line === 1).every((t) => t.scopes.some((s) => s.startsWith('comment.line.rem'))));
  assertScope(blink, 7, "'", 'punctuation.definition.comment');
  assertScope(blink, 5, 'rambottom', 'storage.type');
  assertScope(blink, 5, '49152', 'constant.numeric.decimal');
  assertScope(blink, 8, 'led', 'variable.other.constant');
  assertScope(blink, 10, 'start', 'keyword.control');
  assertScope(blink, 12, 'ciclo', 'entity.name.label');
  assertScope(blink, 14, 'xor', 'keyword.operator.word');
  assertScope(blink, 15, 'output', 'keyword.other.io');
  assertScope(blink, 15, '#', 'punctuation.definition.port');
  assertScope(blink, 15, 'led', 'variable.other.constant.port');
  assertScope(blink, 19, 'goto', 'keyword.control');
  assertScope(blink, 19, 'ciclo', 'entity.name.label');

  const asm = tokenise(grammar, fs.readFileSync(path.join(examples, 'asm.bas'), 'latin1'));
  const open = asm.find((t) => t.text.trim() === 'asm' && t.scopes.some((s) => s.startsWith('keyword.control.asm')));
  assert.ok(open, 'the asm line opens a block');
  assertScope(asm, open.line + 1, 'ld', 'keyword.mnemonic.z80');
  assertScope(asm, open.line + 1, 'a', 'variable.language.register.z80');
  assertScope(asm, open.line + 4, 'in', 'meta.embedded.block.z80');
  assertScope(asm, open.line + 6, 'endasm', 'keyword.control.asm');
  // After endasm the lines are BASIC again.
  assertScope(asm, open.line + 7, 'xor', 'keyword.operator.word.basz80');
});

test('numbers in every spelling', async () => {
  const grammar = await loadGrammar();
  const rows = [
    ['x = 200', '200', 'constant.numeric.decimal'],
    ['x = &h1F', '&h1F', 'constant.numeric.hex'],
    ['x = $1f', '$1f', 'constant.numeric.hex'],
    ['x = 0x1f', '0x1f', 'constant.numeric.hex'],
    ['x = 0FFh', '0FFh', 'constant.numeric.hex'],
    ['x = &o17', '&o17', 'constant.numeric.octal'],
    ['x = 17q', '17q', 'constant.numeric.octal'],
    ['x = &b101', '&b101', 'constant.numeric.binary'],
    ['x = %101', '%101', 'constant.numeric.binary'],
    ['x = 101b', '101b', 'constant.numeric.binary'],
    ["x = 'a'", "'a'", 'constant.character'],
  ];
  for (const [line, text, scope] of rows) assertScope(tokenise(grammar, line), 1, text, scope);
});
