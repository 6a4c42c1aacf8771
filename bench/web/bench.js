// Times the program's decoder (decode_bench.js) and the browser's
// createImageBitmap on the same picture, one after the other in this page,
// and shows the medians; window.benchResult holds them for a driver
// (bench/web-bench.py).
'use strict';

(async function () {
  const result = document.getElementById('result');
  const query = new URLSearchParams(location.search);
  const name = query.get('picture') || 'kfxdata.qwt';
  const runs = Math.max(1, parseInt(query.get('runs') || '20', 10));
  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const n = sorted.length;
    return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  };
  try {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`cannot fetch ${name}: ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());

    const module = await createCerevaneBench();
    module.FS.writeFile('kfxdata.qwt', bytes);
    const ours = module._CerevaneBenchDecode(runs);
    if (ours < 0) throw new Error(`${name} is not a picture the program shows (status ${-1 - ours})`);
    const path = module.UTF8ToString(module._CerevaneBenchPath());

    const blob = new Blob([bytes], { type: 'image/jpeg' });
    const times = [];
    for (let run = 0; run < runs; ++run) {
      const start = performance.now();
      const bitmap = await createImageBitmap(blob);
      times.push(performance.now() - start);
      bitmap.close();
    }
    const browser = median(times);
    window.benchResult = { picture: name, runs, cerevane: ours, path, createImageBitmap: browser };
    result.textContent = `${name}, ${runs} runs each, medians:\n` +
      `cerevane (WebAssembly, inverse DCT ${path}): ${ours.toFixed(3)} ms\n` +
      `createImageBitmap: ${browser.toFixed(3)} ms\n` +
      `cerevane over createImageBitmap: ${(ours / browser).toFixed(2)}x`;
  } catch (error) {
    window.benchResult = { error: String(error) };
    result.textContent = String(error);
  }
})();
