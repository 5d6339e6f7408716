// Renders a batch of template cases with the reference engine, for the differential tests and the
// benchmark. Usage: node render.js CASES.json RESULTS.json
//   CASES: [{ "template": "...", "data": {...}, "partials": {"name": "..."} }]
//   RESULTS: [{ "ok": true, "output": "..." } | { "ok": false, "error": "..." }]
// Registers the helpers our engine has built in beyond the reference's, with the same meaning.
'use strict';
const fs = require('fs');
const path = require('path');
const Handlebars = require(path.join(__dirname, 'node_modules', 'handlebars'));

function isEmpty(v) {
  return (!v && v !== 0) || (Array.isArray(v) && v.length === 0);
}
function truthy(v) {
  return !!v && !isEmpty(v);
}
function deepEqual(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a), kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every(k => Object.prototype.hasOwnProperty.call(b, k) && deepEqual(a[k], b[k]));
}
function args(name, list, count) {
  const params = Array.prototype.slice.call(list, 0, list.length - 1);
  if (params.length < count) {
    throw new Error(`Helper/Decorator ${name} param at index ${params.length} required but not found`);
  }
  return params;
}
function order(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a < b ? -1 : a > b ? 1 : 0;
  if (typeof a === 'string' && typeof b === 'string') return a < b ? -1 : a > b ? 1 : 0;
  return undefined;
}
function compareHelper(name, test) {
  return function () {
    const [a, b] = args(name, arguments, 2);
    const c = order(a, b);
    return c === undefined ? false : test(c);
  };
}

function addHelpers(h) {
  h.registerHelper('raw', function (options) {
    return options.fn(this);
  });
  h.registerHelper('eq', function () {
    const [a, b] = args('eq', arguments, 2);
    return deepEqual(a === undefined ? null : a, b === undefined ? null : b);
  });
  h.registerHelper('ne', function () {
    const [a, b] = args('ne', arguments, 2);
    return !deepEqual(a === undefined ? null : a, b === undefined ? null : b);
  });
  h.registerHelper('gt', compareHelper('gt', c => c > 0));
  h.registerHelper('gte', compareHelper('gte', c => c >= 0));
  h.registerHelper('lt', compareHelper('lt', c => c < 0));
  h.registerHelper('lte', compareHelper('lte', c => c <= 0));
  h.registerHelper('and', function () {
    return args('and', arguments, 2).every(truthy);
  });
  h.registerHelper('or', function () {
    return args('or', arguments, 2).some(truthy);
  });
  h.registerHelper('not', function () {
    return !truthy(args('not', arguments, 1)[0]);
  });
  h.registerHelper('len', function () {
    const [v] = args('len', arguments, 1);
    if (Array.isArray(v)) return v.length;
    if (typeof v === 'string') return Array.from(v).length;
    if (v && typeof v === 'object') return Object.keys(v).length;
    return 0;
  });
  // The log helper writes nothing into the output; keep its messages off the test's stdout.
  h.log = function () {};
}

function renderCase(c) {
  const h = Handlebars.create();
  addHelpers(h);
  for (const [name, text] of Object.entries(c.partials || {})) h.registerPartial(name, text);
  try {
    return { ok: true, output: h.compile(c.template, c.options || {})(c.data) };
  } catch (e) {
    return { ok: false, error: String(e && e.message) };
  }
}

module.exports = { Handlebars, addHelpers, renderCase };

if (require.main === module) {
  const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  fs.writeFileSync(process.argv[3], JSON.stringify(cases.map(renderCase)));
}
