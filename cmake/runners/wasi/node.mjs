// Runs a WASI (preview 1) command module under Node.js's node:wasi, with the arguments given and
// no environment, no files and the host's standard streams; exits with the module's status.
//
// usage: node --no-warnings node.mjs MODULE [ARG...]
import { readFile } from 'node:fs/promises';
import { argv } from 'node:process';
import { WASI } from 'node:wasi';

const [module, ...args] = argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [module, ...args], env: {}, returnOnExit: true });
const compiled = await WebAssembly.compile(await readFile(module));
process.exitCode = wasi.start(await WebAssembly.instantiate(compiled, wasi.getImportObject()));
