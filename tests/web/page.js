// Playing the page in headless Chromium: starting the browser, reading the game through its
// debug hook (the driver's read-only commands) and acting as a player does, by mouse.
const puppeteer = require('puppeteer-core');

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.BW_CHROMIUM || '/usr/bin/chromium-headless-shell',
    // WebGL through SwiftShader; root has no sandbox.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=user-gesture-required'],
  });
}

// One driver command that reads (dump, cell R C, where NAME), parsed.
async function driver(page, line) {
  const text = await page.evaluate((l) => Module.ccall('bw_driver', 'string', ['string'], [l]), line);
  return JSON.parse(text);
}

async function until(what, fn, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, everyMs));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

// The game's screen pixels (origin bottom-left, y up, in the canvas's own pixels) as page points.
async function toPage(page, x, y) {
  return page.evaluate((sx, sy) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.left + (sx * r.width) / c.width, y: r.top + ((c.height - sy) * r.height) / c.height };
  }, x, y);
}

async function clickAt(page, x, y) {
  const p = await toPage(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await frames(page);
  await page.mouse.up();
  await frames(page);
}

async function press(page, path) {
  const w = await until(`${path} shown`, async () => {
    const at = await driver(page, `where ${path}`);
    return at.Shown ? at : null;
  });
  await clickAt(page, w.X, w.Y);
}

// Resolves once the page has drawn two more frames (the game has run at least one).
function frames(page, n = 2) {
  return page.evaluate((count) => new Promise((done) => {
    const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : done());
    step(count);
  }), n);
}

// A drag from one cell's centre to another's, a step a frame, as a finger would: however slow
// the machine, the game sees the press, the way and the release in frames of their own.
async function drag(page, from, to) {
  const a = await driver(page, `cell ${from[0]} ${from[1]}`);
  const b = await driver(page, `cell ${to[0]} ${to[1]}`);
  const pa = await toPage(page, a.X, a.Y);
  const pb = await toPage(page, b.X, b.Y);
  await page.mouse.move(pa.x, pa.y);
  await frames(page);
  await page.mouse.down();
  await frames(page);
  for (let i = 1; i <= 8; ++i) {
    await page.mouse.move(pa.x + ((pb.x - pa.x) * i) / 8, pa.y + ((pb.y - pa.y) * i) / 8);
    await frames(page, 1);
  }
  await frames(page);
  await page.mouse.up();
  await frames(page);
}

// Two neighbours of the same kind, neither iced nor a prop: [[r, c], [r2, c2]].
function equalNeighbours(grid) {
  const movable = (u) => u && u.Type !== 'Prop' && !u.IsFrozen;
  for (let r = 0; r < 7; ++r)
    for (let c = 0; c < 7; ++c) {
      const u = grid[r][c];
      if (!movable(u)) continue;
      for (const [dr, dc] of [[0, 1], [1, 0]]) {
        const v = r + dr < 7 && c + dc < 7 ? grid[r + dr][c + dc] : null;
        if (movable(v) && v.Type === u.Type) return [[r, c], [r + dr, c + dc]];
      }
    }
  return null;
}

module.exports = { launch, driver, until, clickAt, press, drag, equalNeighbours, toPage, frames };
