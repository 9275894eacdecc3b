// Runs a WASI (preview 1) command module under npm's @wasmer/wasi, with the arguments given and no
// environment. @wasmer/wasi collects what the module writes to its standard output and error and
// hands it to its host: here it goes to the host's own, and a write that fails there is dropped,
// as the module drops its own; this exits with the module's status.
//
// usage: node wasmer.mjs NODE_MODULES MODULE [ARG...]
//   NODE_MODULES  the node_modules folder that npm installed @wasmer/wasi into
import { writeSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { argv } from 'node:process';

const [modules, module, ...args] = argv.slice(2);
// Required from inside the folder, whose own packages are the first that Node looks for.
const { init, WASI } = createRequire(`${modules}/`)('@wasmer/wasi');
await init();
const wasi = new WASI({ args: [module, ...args], env: {} });
await wasi.instantiate(await WebAssembly.compile(await readFile(module)), {});
const status = wasi.start();
for (const [fd, bytes] of [[1, wasi.getStdoutBuffer()], [2, wasi.getStderrBuffer()]]) {
  try {
    for (let written = 0; written < bytes.length; ) written += writeSync(fd, bytes, written);
  } catch {
    // The host's stream is closed or full: what the module wrote is lost, and it still succeeded.
  }
}
process.exitCode = status;
