// The browser build's figures (README "The game in a browser"), measured on the page's own clock:
//   node tests/web/figures.js URL
// first frame after the page load (median of 5 fresh loads), the cost of an idle day's frames,
// and the longest frame of the cascades after line-making moves. Prints one JSON line.
const { launch, driver, until, press, drag } = require('./page');

const url = process.argv[2];
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const frames = (page) => page.evaluate(() => JSON.parse(Module.ccall('bw_frame_times', 'string', [], [])));

// A swap of two different neighbours that makes a line of three or more.
function lineMove(g) {
  const type = (r, c) => (r >= 0 && r < 7 && c >= 0 && c < 7 && g[r][c] && g[r][c].Type !== 'Prop' && !g[r][c].IsFrozen ? g[r][c].Type : null);
  const lineAt = (t, r, c, at) => {
    const k = (rr, cc) => (rr === at[0][0] && cc === at[0][1] ? at[1][2] : rr === at[1][0] && cc === at[1][1] ? at[0][2] : type(rr, cc));
    let h = 1, v = 1;
    for (let x = c - 1; k(r, x) === t; --x) ++h;
    for (let x = c + 1; k(r, x) === t; ++x) ++h;
    for (let y = r - 1; k(y, c) === t; --y) ++v;
    for (let y = r + 1; k(y, c) === t; ++y) ++v;
    return h >= 3 || v >= 3;
  };
  for (let r = 0; r < 7; ++r)
    for (let c = 0; c < 7; ++c)
      for (const [dr, dc] of [[0, 1], [1, 0]]) {
        const a = type(r, c), b = type(r + dr, c + dc);
        if (!a || !b || a === b) continue;
        const at = [[r, c, a], [r + dr, c + dc, b]];
        if (lineAt(b, r, c, at) || lineAt(a, r + dr, c + dc, at)) return [[r, c], [r + dr, c + dc]];
      }
  return null;
}

(async () => {
  const browser = await launch();
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const ctx = await browser.createBrowserContext();
    const page = await ctx.newPage();
    await page.setViewport({ width: 540, height: 1170 });
    await page.goto(url, { waitUntil: 'load' });
    firsts.push(await until('the first frame', () => page.evaluate(() => Module.bwFirstFrameMs), 30000));
    await ctx.close();
  }
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 540, height: 1170 });
  await page.goto(url, { waitUntil: 'load' });
  await until('the cover', async () => (await driver(page, 'dump')).OpenScreens.includes('UIStart'), 30000);
  await press(page, 'UIStart/Book/BtnStart');
  await until('the day', async () => { const d = await driver(page, 'dump'); return d.CurGameStatus === 'Gaming' && d.CurCtrlStatus === 'Enable'; }, 30000);
  await page.mouse.click(8, 8);  // the first day's guide
  await new Promise((r) => setTimeout(r, 3000));
  await frames(page);
  await new Promise((r) => setTimeout(r, 5000));
  const idleAll = await frames(page);
  const idle = idleAll.Frame, idleUpdate = idleAll.Update;
  let cascadeMax = 0, cascades = 0, cascadeFrames = 0;
  for (let m = 0; m < 5; ++m) {
    const d = await driver(page, 'dump');
    const move = lineMove(d.GridUnits);
    if (!move || d.CurChance < 1) break;
    await frames(page);
    await drag(page, move[0], move[1]);
    await new Promise((r) => setTimeout(r, 3000));
    const f = (await frames(page)).Frame;
    cascades += 1;
    cascadeFrames += f.length;
    cascadeMax = Math.max(cascadeMax, ...f);
  }
  console.log(JSON.stringify({
    firstFrameMs: firsts.map((x) => Math.round(x)), firstFrameMedianMs: Math.round(median(firsts)),
    idleFrames: idle.length, idleFrameMedianMs: median(idle), idleFrameMeanMs: idle.reduce((a, b) => a + b, 0) / idle.length,
    idleUpdateMedianMs: median(idleUpdate), idleUpdateMeanMs: idleUpdate.reduce((a, b) => a + b, 0) / idleUpdate.length,
    cascades, cascadeFrames, cascadeMaxFrameMs: cascadeMax,
  }));
  await browser.close();
})();
