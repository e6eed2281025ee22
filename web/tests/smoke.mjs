import { start, open } from './harness.mjs';
const t = await start();
const d = await open(t.page, '/work/i21/examples/demo.mod');
console.log(d.program, t.problems);
await t.page.screenshot({ path: '/tmp/i21shot.png', fullPage: true });
await t.close();
