// The browser build end to end: the page served by brambleway-server --web, played in headless
// Chromium by mouse, read through the page's debug hook (the driver's dump, cell and where). Each
// case runs in a browser context of its own (its own IndexedDB).
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const { launch, driver, until, press, drag, equalNeighbours } = require('./page');

const PAGE = process.env.BW_PAGE_URL;
const GAME = process.env.BW_GAME;  // the desktop game, for the same day's board

const cases = [
  // brambleway-page.json names the serving server: the page plays against it over fetch.
  { name: 'against the server that serves it', embedded: false, backendLine: /BackendManager backend: http:\/\/127\.0\.0\.1/ },
  // Without that file the page keeps its backend in its own store, like the desktop's default.
  { name: 'with the embedded backend', embedded: true, backendLine: /BackendManager backend: embedded \/brambleway\/backend\.sqlite/ },
];

let browser;
test.before(async () => {
  assert.ok(PAGE, 'BW_PAGE_URL names the served page (tests/web/run.sh)');
  browser = await launch();
});
test.after(async () => {
  if (browser) await browser.close();
});

async function playable(page) {
  return until('the board to take moves', async () => {
    const d = await driver(page, 'dump');
    return d.CurGameStatus === 'Gaming' && d.CurCtrlStatus === 'Enable' ? d : null;
  }, 30000);
}

for (const c of cases) {
  test(`a day is played by mouse and a reload keeps the profile (${c.name})`, async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 540, height: 1170 });
    const logs = [];
    const errors = [];
    page.on('console', (m) => logs.push(m.text()));
    page.on('pageerror', (e) => errors.push(e.message));
    if (c.embedded) {
      await page.setRequestInterception(true);
      page.on('request', (r) =>
        r.url().endsWith('/brambleway-page.json') ? r.respond({ status: 404, body: '' }) : r.continue());
    }
    try {
      await page.goto(PAGE, { waitUntil: 'load' });
      await until('the cover', async () => (await driver(page, 'dump')).OpenScreens.includes('UIStart'), 30000);
      assert.ok(logs.some((l) => c.backendLine.test(l)), `backend line in ${JSON.stringify(logs.slice(0, 20))}`);
      assert.ok(await page.evaluate(() => Module.bwFirstFrameMs > 0), 'the first frame is noted');

      // Coins from the cover's rewarded advert (the house advert, watched to its end).
      await until('the login', async () => (await driver(page, 'dump')).Backend.LoggedIn);
      await new Promise((r) => setTimeout(r, 1000));  // the advert is ready 0.5 s after the start
      await press(page, 'UIStart/Book/UITopBar/BtnAds');
      await until('the advert\'s coins', async () => (await driver(page, 'dump')).Profile.Coin === 1000, 30000);

      // A day, by mouse: Start, the guide closed by a click on its background, one merge.
      await press(page, 'UIStart/Book/BtnStart');
      let d = await playable(page);
      await new Promise((r) => setTimeout(r, 500));  // the first day's guide opens as the day starts
      d = await driver(page, 'dump');
      if (d.Popup && d.Popup.Type === 'UIGuide') {
        await page.mouse.click(8, 8);
        d = await until('the guide to close', async () => {
          const x = await driver(page, 'dump');
          return x.Popup === null ? x : null;
        });
      }
      const pair = equalNeighbours(d.GridUnits);
      assert.ok(pair, 'the laid-out board has two equal neighbours');
      const [[r0, c0], [r1, c1]] = pair;
      const kind = d.GridUnits[r0][c0].Type;
      const sum = d.GridUnits[r0][c0].CurNum + d.GridUnits[r1][c1].CurNum;
      await drag(page, [r0, c0], [r1, c1]);
      await until('the move to be taken', async () => (await driver(page, 'dump')).CurChance === d.CurChance - 1);
      await new Promise((r) => setTimeout(r, 2500));  // the slide, the settle check and any refill
      const settled = await until('the board at rest', async () => {
        const x = await driver(page, 'dump');
        return x.CurCtrlStatus === 'Enable' && x.CurChance === d.CurChance - 1 ? x : null;
      });
      // Once at rest the merged piece stands on the target cell with both numbers, unless a line
      // took it away.
      const target = settled.GridUnits[r1][c1];
      assert.ok((target && target.Type === kind && target.CurNum === sum) || settled.CurClearShotNum > d.CurClearShotNum,
        `cell ${r1},${c1} after the merge: ${JSON.stringify(target)}`);

      // The day's move log is written in the frame (the page has no writer thread): its header and
      // every input recorded so far are in the page's file system.
      assert.ok(settled.Replay && settled.Replay.Inputs >= 1, `the move log: ${JSON.stringify(settled.Replay)}`);
      const logLines = await page.evaluate((f) => FS.readFile('/brambleway/' + f, { encoding: 'utf8' }).trim().split('\n').length,
        settled.Replay.File);
      assert.strictEqual(logLines, 1 + settled.Replay.Inputs, 'the move log holds its header and every input');

      // Everything written is in IndexedDB before the reload.
      await until('the store to be saved', () => page.evaluate(() => Module.bwStoreIdle()));
      const before = settled.Profile;
      assert.strictEqual(before.Coin, 1000);
      assert.ok(before.LastGameData, 'the unfinished run is stored');

      await page.reload({ waitUntil: 'load' });
      const again = await until('the cover again', async () => {
        const x = await driver(page, 'dump');
        return x.OpenScreens.includes('UIStart') ? x : null;
      }, 30000);
      assert.strictEqual(again.Profile.Coin, 1000, 'the coins are kept');
      assert.strictEqual(again.Profile.LastGameData, before.LastGameData, 'the unfinished run is kept');
      // Start asks whether to go on with the kept run.
      await press(page, 'UIStart/Book/BtnStart');
      await press(page, 'UIContinue/Panel/BtnContinue');
      const resumed = await playable(page);
      assert.strictEqual(resumed.Run.CurLevel, settled.Run.CurLevel);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('the page\'s debug hook only reads', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.goto(PAGE, { waitUntil: 'load' });
    await until('the game', async () => Array.isArray((await driver(page, 'dump')).OpenScreens), 30000);
    for (const line of ['press UIStart/Book/BtnStart', 'set Coin 5', 'wait 1', 'dump\ndump', 'jump'])
      assert.ok((await driver(page, line)).error, `refused: ${JSON.stringify(line)}`);
    assert.strictEqual((await driver(page, 'dump')).Profile.Coin, undefined);
  } finally {
    await context.close();
  }
});

// ?code=DAYCODE opens that day as a one-day challenge, on the very board the desktop game lays
// out for the code; a code that names no day leaves the page at its cover.
test('a day code in the address opens that day, the same board as on the desktop', async () => {
  const script = 'set IsGuideShowed true\nday 2\ndump\n';
  const desk = JSON.parse(execFileSync(GAME, ['--headless', '--script', '-'], { input: script }).toString().trim());
  const code = desk.DayCode;
  assert.match(code, /^[0-9A-Z]{5}-[0-9A-Z]{5}$/);
  const played = JSON.parse(execFileSync(GAME, ['--headless', '--script', '-'], { input: `code ${code}\ndump\n` })
    .toString().trim().split('\n').pop());
  const cases = [
    { query: `?code=${code}`, opens: true },
    { query: '?code=00000-00000', opens: false },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const logs = [];
    page.on('console', (m) => logs.push(m.text()));
    await page.setViewport({ width: 540, height: 1170 });
    try {
      await page.goto(PAGE + c.query, { waitUntil: 'load' });
      if (c.opens) {
        const d = await until('the challenge day', async () => {
          const x = await driver(page, 'dump');
          return x.Challenge && x.CurGameStatus === 'Gaming' ? x : null;
        }, 30000);
        assert.strictEqual(d.Challenge.Code, code);
        assert.strictEqual(d.Challenge.Day, 2);
        const kinds = (g) => g.map((row) => row.map((u) => (u ? `${u.Type}${u.CurNum}` : '-')).join(' '));
        assert.deepStrictEqual(kinds(d.GridUnits), kinds(played.GridUnits));
      } else {
        await until('the cover', async () => (await driver(page, 'dump')).OpenScreens.includes('UIStart'), 30000);
        assert.strictEqual((await driver(page, 'dump')).Challenge, null);
        assert.ok(logs.some((l) => l.includes('--day-code 00000-00000')), 'the page says why');
      }
    } finally {
      await context.close();
    }
  }
});
