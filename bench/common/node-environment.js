// Ahead of a benchmark program for Node.js: the program sees the variable
// that names the show's folder (a WebAssembly program has an environment of
// its own, which holds none of the process's variables by itself).
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  if (process.env.TAVIK_BENCH_SHOW !== undefined) ENV.TAVIK_BENCH_SHOW = process.env.TAVIK_BENCH_SHOW;
});
