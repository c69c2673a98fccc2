// The simulation's cost per frame in the browser: the page runs one autoplayed arena run
// headless (no drawing, fixed 0.02 s steps) and prints the program's own figures; the same
// command natively gives the desktop's (a different run: the same seed plays differently).
//
//   node tests/web/bench.mjs [build/web] [seed]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startServer } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = path.resolve(process.argv[2] || path.join(here, '../../build/web'));
const seed = process.argv[3] || '7';
const stop = setTimeout(() => { console.error('bench: stopped after 300 s'); process.exit(1); }, 300000);
const { server, url } = await startServer(folder, 0);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sawarena-bench-'));
const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
                                         userDataDir: profile, args, protocolTimeout: 290000 });
const page = await browser.newPage();
const done = new Promise((resolve) => page.on('console', (m) => {
  const t = m.text();
  if (/^sawarena: autoplay/.test(t) || /^sawarena: \d+ frames/.test(t)) console.log(t);
  if (/^sawarena: \d+ frames/.test(t)) resolve();
}));
const query = new URLSearchParams({ args: `--headless --autoplay --seed ${seed} --data-dir /tmp/bench` });
const t0 = Date.now();
await page.goto(`${url}?${query}`);
await done;
console.log(`bench: ${((Date.now() - t0) / 1000).toFixed(1)} s of wall time`);
await browser.close();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
clearTimeout(stop);
