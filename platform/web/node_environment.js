// Linked in front of the node build of the splash tool, so that it runs
// as the native tool does.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // The environment node was started with (CEREVANE_SIMD above all), instead of
  // emscripten's made-up one.
  for (var name in process.env) ENV[name] = process.env[name];
  // emscripten's fchdir goes to the path the directory was opened by; keep
  // that path absolute, or fchdir after a chdir would go to the wrong place.
  var openByPath = FS.open;
  FS.open = function (path) {
    var stream = openByPath.apply(this, arguments);
    if (typeof path === 'string') stream.path = require('path').resolve(path);
    return stream;
  };
});
