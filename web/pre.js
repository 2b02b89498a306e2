// Runs in the page before the game starts.
// - The game's arguments: the shipped content at /shipped (the page's .data file), the writable
//   data folder at /brambleway, a day code from the address (?code=DAYCODE), and the backend the
//   page's own server names in brambleway-page.json (brambleway-server --web); without that file
//   the game uses its embedded backend.
// - /brambleway lives in the browser's IndexedDB: read back before the game starts, and written
//   out after every frame that changed a file there, so a reload keeps the profile, the embedded
//   backend and the unfinished run.
(function () {
  var DATA = '/brambleway';
  var params = new URLSearchParams(window.location.search);
  var args = ['--content', '/shipped', '--data-dir', DATA];
  var code = params.get('code');
  if (code) args.push('--day-code', code);
  Module.arguments = args;
  // libsodium's random numbers in a page come from the browser's own generator.
  Module.getRandomValue = function () {
    var b = new Uint32Array(1);
    window.crypto.getRandomValues(b);
    return b[0] >>> 0;
  };

  var saving = false, again = false, queued = false;
  function save() {
    if (saving) { again = true; return; }
    saving = true;
    FS.syncfs(false, function (err) {
      saving = false;
      if (err) console.error('Brambleway: the progress could not be saved in this browser: ' + err);
      if (again) { again = false; save(); }
    });
  }
  // Many writes of one frame (a store's commit, its journal) become one save once the frame is over.
  function changed(path) {
    if (typeof path !== 'string' || path.indexOf(DATA + '/') !== 0 || queued) return;
    queued = true;
    setTimeout(function () { queued = false; save(); }, 0);
  }
  // Every change of a file or folder goes through these; each one that touches /brambleway
  // queues a save.
  function watch() {
    function pathOf(name, args) {
      if (name === 'write') return args[0] && args[0].path;
      if (name === 'ftruncate') { var s = FS.getStream(args[0]); return s && s.path; }
      return args[0];
    }
    ['write', 'rename', 'unlink', 'rmdir', 'mkdir', 'truncate', 'ftruncate', 'symlink'].forEach(function (name) {
      var original = FS[name];
      if (typeof original !== 'function') return;
      FS[name] = function () {
        var r = original.apply(this, arguments);
        changed(pathOf(name, arguments));
        if (name === 'rename') changed(arguments[1]);
        return r;
      };
    });
  }
  // Whether everything written so far is in IndexedDB (the page test waits for it).
  Module.bwStoreIdle = function () { return !saving && !queued && !again; };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(DATA);
    FS.mount(IDBFS, {}, DATA);
    addRunDependency('brambleway-store');
    FS.syncfs(true, function (err) {
      if (err) console.error('Brambleway: the saved progress could not be read: ' + err);
      watch();
      removeRunDependency('brambleway-store');
    });
    addRunDependency('brambleway-page');
    fetch('brambleway-page.json', { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (cfg) {
        if (cfg && typeof cfg.Backend === 'string' && cfg.Backend) {
          var url = new URL(cfg.Backend, window.location.href);
          if (url.protocol === 'http:' || url.protocol === 'https:') args.push('--backend', url.href);
        }
      })
      .catch(function () {})
      .then(function () { removeRunDependency('brambleway-page'); });
  });
  // A closed or hidden tab saves what is still waiting.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && typeof FS !== 'undefined' && Module.calledRun) save();
  });
})();
