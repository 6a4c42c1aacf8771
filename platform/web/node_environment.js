// Linked in front of the node build of the splash tool, so that it runs
// as the native tool does.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // The environment node was started with (CEREVANE_SIMD above all), instead of
  // emscripten's made-up one.
  for (var name in process.env) ENV[name] = process.env[name];
});
