// Runs one of the library's test programs built for WebAssembly (web/CMakeLists.txt) under
// Node, or skips when the page's build had no GoogleTest sources to build it with.
//   node library.mjs --site DIR ... --program NAME
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { options, skip } from './harness.mjs';

const given = options();
const program = path.join(path.dirname(path.resolve(given.site)), 'tests', `${given.program}.js`);
if (!fs.existsSync(program)) skip(`${program} was not built (no GoogleTest sources for the WebAssembly build)`);
const result = spawnSync(process.execPath, [program], { stdio: 'inherit' });
process.exit(result.status === null ? 1 : result.status);
