// The basz80 extension: the language server (basz80 --lsp), the commands that compile,
// make the HEX, try the program on the simulated board and load it on the real one, and
// the debug type that starts basz80 --dap.
'use strict';

const path = require('path');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function settings() {
  return vscode.workspace.getConfiguration('basz80');
}

function executable() {
  return settings().get('path') || 'basz80';
}

// The options of one command, in the order basz80 takes them, before the file's name.
function commandArguments(command) {
  const board = settings().get('board');
  const clock = settings().get('clock');
  const port = settings().get('serialPort');
  const args = [];
  if (board && command !== 'compile') args.push('--board', board);
  if (command === 'hex') args.push('--hex');
  if (command === 'run') {
    args.push('--run');
    if (typeof clock === 'number') args.push('--clock', String(clock));
  }
  if (command === 'upload') {
    if (!port) throw new Error('Manca la porta seriale della scheda: impostare basz80.serialPort.');
    args.push('--upload', port);
  }
  return args;
}

// A task that runs basz80 on `file` in the terminal, its messages read by the problem
// matchers.
function taskFor(command, file) {
  const titles = { compile: 'Compila', hex: 'Crea HEX', run: 'Prova sulla scheda', upload: 'Carica sulla scheda' };
  const folder = vscode.workspace.getWorkspaceFolder(vscode.Uri.file(file)) || vscode.TaskScope.Workspace;
  const execution = new vscode.ProcessExecution(executable(), [...commandArguments(command), path.basename(file)], {
    cwd: path.dirname(file),
  });
  const task = new vscode.Task(
    { type: 'basz80', command, file },
    folder,
    `${titles[command]} ${path.basename(file)}`,
    'basz80',
    execution,
    ['$basz80', '$basz80-errori'],
  );
  task.presentationOptions = { reveal: vscode.TaskRevealKind.Always, clear: true, focus: command === 'upload' };
  return task;
}

async function runCommand(command) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'basz80') {
    vscode.window.showErrorMessage('Aprire prima un sorgente .bas di basz80.');
    return;
  }
  if (editor.document.isUntitled) {
    vscode.window.showErrorMessage('Salvare prima il sorgente: basz80 legge il file.');
    return;
  }
  if (editor.document.isDirty) await editor.document.save();
  const file = editor.document.uri.fsPath;
  try {
    if (vscode.workspace.getWorkspaceFolder(editor.document.uri)) {
      await vscode.tasks.executeTask(taskFor(command, file));
      return;
    }
    // A file outside any folder: a task needs a workspace, a terminal does not.
    const terminal = vscode.window.createTerminal({
      name: `basz80 ${path.basename(file)}`,
      shellPath: executable(),
      shellArgs: [...commandArguments(command), path.basename(file)],
      cwd: path.dirname(file),
    });
    terminal.show();
  } catch (error) {
    vscode.window.showErrorMessage(error.message);
  }
}

function startClient(context) {
  // The board decides the memory the layout check holds the program to.
  const board = settings().get('board');
  const args = board ? ['--lsp', '--board', board] : ['--lsp'];
  const server = { command: executable(), args, transport: TransportKind.stdio };
  client = new LanguageClient('basz80', 'basz80', server, {
    documentSelector: [
      { scheme: 'file', language: 'basz80' },
      { scheme: 'untitled', language: 'basz80' },
    ],
  });
  client.start().catch((error) => {
    vscode.window.showErrorMessage(
      `basz80 --lsp non parte (${error.message}): controllare l'impostazione basz80.path.`,
    );
  });
  context.subscriptions.push({ dispose: () => client && client.stop() });
}

function activate(context) {
  for (const command of ['compile', 'hex', 'run', 'upload'])
    context.subscriptions.push(vscode.commands.registerCommand(`basz80.${command}`, () => runCommand(command)));

  context.subscriptions.push(
    vscode.tasks.registerTaskProvider('basz80', {
      provideTasks: () => [],
      resolveTask: (task) => {
        const file = task.definition.file || vscode.window.activeTextEditor?.document.uri.fsPath;
        if (!file) return undefined;
        const resolved = taskFor(task.definition.command, file);
        resolved.definition = task.definition;
        return resolved;
      },
    }),
  );

  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('basz80', {
      createDebugAdapterDescriptor: () => new vscode.DebugAdapterExecutable(executable(), ['--dap']),
    }),
  );

  startClient(context);
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!event.affectsConfiguration('basz80.path')) return;
      if (client) await client.stop();
      startClient(context);
    }),
  );
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, commandArguments };
