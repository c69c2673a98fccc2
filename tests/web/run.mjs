// The browser build's tests, in Debian's Chromium (headless, WebGL 2 on SwiftShader) driven by
// puppeteer-core, which never downloads a browser. The page is played as a player would: by
// touch taps and drags at the places the game draws its buttons (the page's live status,
// Module.sawStatus, says where they are and what the run is doing).
//
//   node tests/web/run.mjs [build/web]      exit 0 when every check passed
//
// Saves docs/screenshots/web-menu.png, web-hud.png and web-result.png. Bounded: every wait has
// its own limit, and the whole run stops (exit 1) after WEB_TEST_LIMIT_SEC (240) seconds.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const folder = path.resolve(process.argv[2] || path.join(repo, 'build/web'));
const shots = path.join(repo, 'docs/screenshots');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const limitSec = Number(process.env.WEB_TEST_LIMIT_SEC || 240);

const hardStop = setTimeout(() => {
  console.error(`web tests: stopped after ${limitSec} s`);
  process.exit(1);
}, limitSec * 1000);

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.error('web tests: puppeteer-core is missing (cd tests/web && npm ci)');
  process.exit(1);
}
if (!fs.existsSync(path.join(folder, 'index.html'))) {
  console.error(`web tests: no build in ${folder} (scripts/web.sh builds it)`);
  process.exit(1);
}
if (!fs.existsSync(chromium)) {
  console.error(`web tests: no browser at ${chromium} (apt-get install chromium)`);
  process.exit(1);
}

const results = [];
const figures = {};
function check(name, ok, detail = '') {
  results.push({ name, ok: !!ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  return !!ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const { server, collected, url } = await startServer(folder, 0);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sawarena-web-'));
const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=540,960',
              '--autoplay-policy=user-gesture-required'];
// Chromium's sandbox cannot start as root; anyone else keeps it.
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args,
                                         protocolTimeout: 60000 });
const pageErrors = [];
let consoleLines = [];
let page;

async function openPage() {
  page = await browser.newPage();
  await page.setViewport({ width: 540, height: 960, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => consoleLines.push(m.text()));
  await page.goto(`${url}?analytics=${encodeURIComponent(url + 'collect')}`, { waitUntil: 'load', timeout: 30000 });
}

const status = () => page.evaluate(() => (window.Module && Module.sawStatus) || null);
async function waitStatus(test, what, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  let s = null;
  while (Date.now() < until) {
    s = await status();
    if (s && test(s)) return s;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}; last status: ${JSON.stringify(s && { ...s, prefs: undefined })}`);
}
// a button's centre in CSS pixels (the status gives drawable pixels from the top left)
async function at(s, name) {
  const b = s.buttons[name];
  if (!b) throw new Error(`no button ${name} on screen: ${Object.keys(s.buttons)}`);
  const k = s.screen[0] / (await page.evaluate(() => window.innerWidth));
  return { x: b[0] / k, y: b[1] / k };
}
async function tap(name, s) {
  const p = await at(s || (await status()), name);
  await page.touchscreen.tap(p.x, p.y);
  return p;
}
async function waitPersisted() {
  await page.waitForFunction(() => !Module.sawPersistPending(), { timeout: 10000 });
}
async function shot(name) {
  fs.mkdirSync(shots, { recursive: true });
  const file = path.join(shots, name);
  await page.screenshot({ path: file });
  return file;
}
// the share of pixels of a screenshot region near a colour (menu drawn, not a blank canvas)
async function pixelStats() {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const gl = c.getContext('webgl2');
    return { width: c.width, height: c.height, gl: !!gl };
  });
}

let failed = false;
try {
  // --- load ------------------------------------------------------------------------------
  const t0 = Date.now();
  await openPage();
  let s = await waitStatus((x) => x.appState === 'MainMenuEntered' && x.buttons.TabToPlayButton, 'the main menu', 30000);
  figures.firstFrameMs = Math.round(await page.evaluate(() => Module.sawFirstStatusAt));
  figures.menuMs = Date.now() - t0;
  check('the page loads, WebGL2 context, no page error', pageErrors.length === 0 && (await pixelStats()).gl,
        pageErrors.join(' | '));
  check('first frame within 3 s of navigation', figures.firstFrameMs <= 3000, `${figures.firstFrameMs} ms`);

  // --- the menu is drawn --------------------------------------------------------------------
  await sleep(500);
  const menuFile = await shot('web-menu.png');
  const png = await page.screenshot({ encoding: 'base64' });
  const drawn = await page.evaluate(async (b64, px) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) colours.add((d[i] >> 4) * 256 + (d[i + 1] >> 4) * 16 + (d[i + 2] >> 4));
    const p = g.getImageData(Math.round(px.x), Math.round(px.y), 1, 1).data;
    return { colours: colours.size, play: [p[0], p[1], p[2]] };
  }, png, await at(s, 'TabToPlayButton'));
  check('the main menu is drawn (many colours, a green PLAY button)',
        drawn.colours > 20 && drawn.play[1] > 120 && drawn.play[1] > drawn.play[0] + 40,
        `${drawn.colours} colours, PLAY at rgb(${drawn.play})`);
  console.log(`     ${menuFile}`);

  // --- a tap on PLAY, a drag steers the saw ---------------------------------------------------
  await tap('TabToPlayButton', s);
  s = await waitStatus((x) => x.run && x.appState !== 'MainMenuEntered', 'the arena after PLAY');
  const audio = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
  check('audio runs after the first tap', audio === 'running', audio);
  const w = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  const start = { x: w[0] / 2, y: w[1] * 0.7 };
  await page.touchscreen.touchStart(start.x, start.y);
  const before = await waitStatus((x) => x.run, 'the run');
  for (let i = 1; i <= 30; ++i) {
    await page.touchscreen.touchMove(start.x + Math.min(i * 4, 90), start.y - Math.min(i * 3, 60));
    await sleep(50);
  }
  await sleep(1200);
  const during = await status();
  await page.touchscreen.touchEnd();
  const moved = Math.hypot(during.run.x - before.run.x, during.run.z - before.run.z);
  check('a touch drag steers the saw and the run clock runs',
        moved > 1 && during.run.seconds > before.run.seconds,
        `moved ${moved.toFixed(2)} m, clock ${before.run.seconds.toFixed(2)} -> ${during.run.seconds.toFixed(2)} s`);

  // frames per second while playing (the browser's animation frames)
  figures.fps = await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const t = performance.now();
    const step = () => (++n, performance.now() - t < 2000 ? requestAnimationFrame(step) : resolve(n / ((performance.now() - t) / 1000)));
    requestAnimationFrame(step);
  }));
  await shot('web-hud.png');

  // --- a hidden page pauses at once, and the run's clock stands still until it is back --------
  const pausedLines = () => consoleLines.filter((t) => /appstate: paused$/.test(t)).length;
  const pausesBefore = pausedLines();
  const other = await browser.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 5000 }).catch(() => {});
  const hidden = await page.evaluate(() => document.visibilityState);
  const clockBefore = (await status()).run.seconds;
  await sleep(1500);
  const clockHidden = (await status()).run.seconds;
  await page.bringToFront();
  await other.close();
  await sleep(1000);
  const clockBack = (await status()).run.seconds;
  check('a hidden page pauses the game (the pause is logged; the clock stops, then runs on)',
        hidden === 'hidden' && pausedLines() > pausesBefore && clockHidden === clockBefore && clockBack > clockHidden,
        `${hidden}; clock ${clockBefore.toFixed(2)} -> ${clockHidden.toFixed(2)} hidden -> ${clockBack.toFixed(2)}`);

  // --- a level-up card picked by a tap (Left Shift + U deals a free level-up) -----------------
  const levelBefore = during.run.sawLevel;
  // (held over several frames: the game reads the shortcut from the keys down in one frame)
  await page.keyboard.down('ShiftLeft');
  await sleep(100);
  await page.keyboard.press('KeyU', { delay: 100 });
  await sleep(100);
  await page.keyboard.up('ShiftLeft');
  s = await waitStatus((x) => Object.keys(x.buttons).some((k) => /^Upgrade.*Buy$/.test(k)), 'the level-up cards', 10000);
  const card = Object.keys(s.buttons).find((k) => /^Upgrade.*Buy$/.test(k));
  const kind = card.replace(/^Upgrade|Buy$/g, '');
  const upgradesBefore = s.upgrades;
  await sleep(600);  // the cards fly in before they take a tap
  await tap(card);
  s = await waitStatus((x) => !Object.keys(x.buttons).some((k) => /^Upgrade.*Buy$/.test(k)), 'the cards to go', 10000);
  const raised = Object.keys(s.upgrades).filter((k) => s.upgrades[k] > (upgradesBefore[k] ?? 0));
  check('a level-up card is picked by a tap', raised.length === 1 && raised[0].toLowerCase().includes(kind.toLowerCase()),
        `${card}: raised ${raised.map((k) => `${k} ${upgradesBefore[k]} -> ${s.upgrades[k]}`)} (saw level ${levelBefore})`);

  // --- the run lost (Left Meta + Left Shift + Escape), the result screen (after the simulated
  // level-end ad, when one is due: it is closed by a tap) ---------------------------------------
  await page.keyboard.down('MetaLeft');
  await page.keyboard.down('ShiftLeft');
  await sleep(100);
  await page.keyboard.press('Escape', { delay: 100 });
  await sleep(100);
  await page.keyboard.up('ShiftLeft');
  await page.keyboard.up('MetaLeft');
  s = await waitStatus((x) => x.buttons.RestartButton || x.buttons.AdCloseButton, 'the result screen or an ad', 30000);
  if (s.buttons.AdCloseButton) {
    await sleep(500);
    await tap('AdCloseButton', s);
    s = await waitStatus((x) => x.buttons.RestartButton, 'the result screen after the ad', 20000);
  }
  await sleep(2500);  // the panels and the wheel settle
  await shot('web-result.png');
  check('a lost run ends on the result screen', !!s.buttons.RestartButton);

  // --- the sound setting and progress survive a reload -----------------------------------------
  await tap('RestartButton', s);
  s = await waitStatus((x) => x.run && x.buttons.GameplaySettings && !x.buttons.RestartButton, 'the arena again', 20000);
  await tap('GameplaySettings', s);
  s = await waitStatus((x) => x.buttons.SoundOnButton || x.buttons.SoundOffButton, 'the settings panel', 10000);
  if (s.buttons.SoundOnButton) {
    await tap('SoundOnButton', s);
    s = await waitStatus((x) => x.sound === false, 'the sound off', 10000);
  }
  await tap('SettingsCloseButton', s);
  await sleep(500);
  // a level won (Left Meta + Left Shift + W) and the next one started: progress to keep
  const levelWon = (await status()).level;
  await page.keyboard.down('MetaLeft');
  await page.keyboard.down('ShiftLeft');
  await sleep(100);
  await page.keyboard.press('KeyW', { delay: 100 });
  await sleep(100);
  await page.keyboard.up('ShiftLeft');
  await page.keyboard.up('MetaLeft');
  s = await waitStatus((x) => x.buttons.NextLevelButton, 'the success panel', 20000);
  await sleep(1000);
  await tap('NextLevelButton', s);
  s = await waitStatus((x) => x.level > levelWon && x.appState === 'MainMenuEntered', 'the next level\'s menu', 20000);
  check('a won level leads to the next', s.level === levelWon + 1, `level ${levelWon} -> ${s.level}`);
  await sleep(500);
  s = await status();
  await waitPersisted();
  const kept = { sound: s.sound, coins: s.coins, level: s.level, prefs: s.prefs };
  await page.reload({ waitUntil: 'load', timeout: 30000 });
  // (the start-up scene comes first; the arena's menu reads the stored settings when it starts)
  s = await waitStatus((x) => x.appState === 'MainMenuEntered' && x.buttons.TabToPlayButton, 'the menu after a reload', 30000);
  // the mouse is a primary pointer too: a click opens the settings, another closes them
  {
    const p = await at(s, 'MainMenuSettings');
    await page.mouse.click(p.x, p.y);
    const open = await waitStatus((x) => x.buttons.SettingsCloseButton, 'the settings by a click', 10000).catch(() => null);
    if (open) {
      const q = await at(open, 'SettingsCloseButton');
      await page.mouse.click(q.x, q.y);
    }
    const closed = open && (await waitStatus((x) => !x.buttons.SettingsCloseButton, 'the settings closed', 10000).catch(() => null));
    check('mouse clicks press buttons (the settings open and close)', !!open && !!closed);
  }
  const progressKeys = Object.keys(kept.prefs).filter((k) => /currency_|SceneLevelCounts|Best|best|currlevel|SoundFx/.test(k));
  const changed = progressKeys.filter((k) => JSON.stringify(kept.prefs[k]) !== JSON.stringify(s.prefs[k]));
  check('the sound setting survives a reload', kept.sound === false && s.sound === false,
        `sound ${kept.sound} -> ${s.sound}, SoundFx ${kept.prefs.SoundFx} -> ${s.prefs.SoundFx}`);
  check('progress survives a reload (coins, level, upgrade levels, best time)',
        changed.length === 0 && s.coins === kept.coins && s.level === kept.level && progressKeys.length > 0,
        changed.length ? `changed: ${changed.map((k) => `${k} ${kept.prefs[k]} -> ${s.prefs[k]}`)}` :
                         `${progressKeys.length} keys, coins ${s.coins}, level ${s.level}`);

  // --- analytics reach the collector on 127.0.0.1 --------------------------------------------
  const until = Date.now() + 20000;
  while (collected.length === 0 && Date.now() < until) await sleep(250);
  check('analytics events reach the collector', collected.length > 0,
        `${collected.length} uploads${collected[0] ? ', ' + (collected[0].headers['content-encoding'] || 'plain') : ''}`);
  // --- the page resized, at another pixel ratio: the drawable follows ----------------------
  await page.setViewport({ width: 600, height: 900, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  s = await waitStatus((x) => x.screen[0] === 1200 && x.screen[1] === 1800, 'a 1200x1800 drawable', 10000)
    .catch(() => null);
  const now = s || (await status());
  check('a resized page at devicePixelRatio 2 draws 1200x1800 pixels', !!s, `drawable ${now.screen}`);
  // --- a tab hidden and closed at once still sends what was queued --------------------------
  s = await waitStatus((x) => x.buttons.TabToPlayButton, 'the menu', 10000);
  await sleep(5500);  // past the last upload (they go 5 s apart)
  const errorsSoFar = pageErrors.slice();
  const sentBefore = collected.length;
  await tap('TabToPlayButton', s);  // the level's start is recorded, to go within 5 s
  await waitStatus((x) => x.run && !x.buttons.TabToPlayButton, 'the level', 5000);
  const away = await browser.newPage();
  await away.bringToFront();
  await page.close();
  const closedUntil = Date.now() + 5000;
  while (collected.length === sentBefore && Date.now() < closedUntil) await sleep(100);
  const last = collected[collected.length - 1];
  check('a tab hidden and closed at once still sends its queued events (keepalive fetch at the pause)',
        collected.length > sentBefore && /"progression"/.test(last.body),
        `${collected.length - sentBefore} more uploads; the last ${last ? last.body.length : 0} bytes` +
        `${last && /"progression"/.test(last.body) ? ', with the level\'s start' : ''}`);
  check('no page error', errorsSoFar.length === 0, errorsSoFar.join(' | '));
  // --- a browser without WebGL 2 gets the page's message, and nothing starts ------------------
  const bare = await puppeteer.launch({ executablePath: chromium, headless: true, args: [...args, '--disable-3d-apis'],
                                        protocolTimeout: 30000 });
  try {
    const p = await bare.newPage();
    const errors = [];
    p.on('pageerror', (e) => errors.push(e.message));
    await p.goto(url, { waitUntil: 'load', timeout: 30000 });
    await sleep(1000);
    const seen = await p.evaluate(() => ({ text: document.getElementById('message').textContent, none: !!window.sawNoWebGL2,
                                          started: !!(window.Module && Module.sawStatus) }));
    check('without WebGL 2 the page says so and starts nothing', seen.none && /WebGL 2/.test(seen.text) && !seen.started &&
          errors.length === 0, seen.text.slice(0, 60));
  } finally {
    await bare.close().catch(() => {});
  }
} catch (e) {
  check('the scripted session', false, e.message);
  console.log(consoleLines.slice(-20).join('\n'));
} finally {
  failed = results.some((r) => !r.ok);
  console.log(`web tests: ${results.filter((r) => r.ok).length}/${results.length} passed; figures ${JSON.stringify(figures)}`);
  await browser.close().catch(() => {});
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  clearTimeout(hardStop);
}
process.exit(failed ? 1 : 0);
