// Times the reference engine on one template and data set.
// Usage: node bench.js INPUT.json OUTPUT.txt  (INPUT: {"template", "data", "iterations"})
// Prints {"seconds_per_render": s, "bytes": n} and writes the last output for comparison.
'use strict';
const fs = require('fs');
const { Handlebars, addHelpers } = require('./render.js');

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const h = Handlebars.create();
addHelpers(h);
const render = h.compile(input.template);
let out = render(input.data);  // compiles lazily and warms up
const iterations = input.iterations || 5;
const start = process.hrtime.bigint();
for (let i = 0; i < iterations; i++) out = render(input.data);
const seconds = Number(process.hrtime.bigint() - start) / 1e9 / iterations;
fs.writeFileSync(process.argv[3], out);
console.log(JSON.stringify({ seconds_per_render: seconds, bytes: Buffer.byteLength(out) }));
