#!/usr/bin/env node
// Checks the definition text files written by tools/import-hl7-dictionary.js.
//
// Usage:
//   node tools/check-definitions.js <catalogue.json> <definitions dir>
//
// For every data/definitions/v<version>.txt it checks that the text is in canonical form
// (definitions ordered B, C, S, G, M and by name, two-space items, "*" for unbounded), that
// names are unique and every type name resolves to a definition of a fitting kind, that
// VARIES is a base type represented as "varies", that OBX-5 is of type VARIES and that MSH-1
// and MSH-2 are FieldSeparator and EncodingCharacters (Encodingcharacters in 2.2). For the
// versions the catalogue lists it checks that every catalogued structure exists with the
// catalogue's item names, types, order and repetition. Prints one line per problem and a
// closing "N passed, N failed" line over the checked files; exits 1 when a check fails.
'use strict';

const fs = require('fs');
const path = require('path');

const KIND_ORDER = ['B', 'C', 'S', 'G', 'M'];
const CATALOGUE_KINDS = { primitives: 'B', composites: 'C', segments: 'S', groups: 'G',
  messages: 'M' };
const REPRESENTATIONS = new Set(['String', 'Numeric', 'NumericNonNegative', 'Date', 'Time',
  'DateTime', 'varies']);

function catalogueTypeName(type) {
  if (type === 'TVKValue') return 'VARIES';
  const match = /^Tvk(.+)_\d+$/.exec(type);
  return match ? match[1] : type;
}

// Parses one file, insisting on canonical form; returns { version, definitions, problems }.
function parse(text) {
  const problems = [];
  const definitions = new Map();
  const order = [];
  if (!text.endsWith('\n')) problems.push('does not end with a newline');
  const lines = text.split('\n');
  lines.pop();
  const head = /^version (\d+(\.\d+)*)$/.exec(lines[0] || '');
  if (!head) problems.push('first line is not "version <v>"');
  let current = null;
  for (let i = 1; i < lines.length; i++) {
    const line = lines[i];
    const at = `line ${i + 1}`;
    if (line === '') {
      if (!/^[BCSGM] /.test(lines[i + 1] || '')) problems.push(`${at}: blank line not before a definition`);
      continue;
    }
    let match = /^([BCSGM]) ([\x21-\x7e]{1,255})$/.exec(line);
    if (match) {
      if (lines[i - 1] !== '') problems.push(`${at}: no blank line before the definition`);
      current = { kind: match[1], name: match[2], items: [] };
      if (definitions.has(current.name)) problems.push(`${at}: ${current.name} defined twice`);
      definitions.set(current.name, current);
      order.push(current);
      continue;
    }
    match = /^ {2}([\x21-\x7e]{1,255}) ([\x21-\x7e]{1,255}) (0|1) (\*|[1-9]\d*)$/.exec(line);
    if (match && current) {
      current.items.push({ name: match[1], type: match[2], min: Number(match[3]),
        max: match[4] === '*' ? -1 : Number(match[4]) });
      continue;
    }
    problems.push(`${at}: not canonical: ${JSON.stringify(line)}`);
  }
  for (let i = 1; i < order.length; i++) {
    const a = order[i - 1];
    const b = order[i];
    const byKind = KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind);
    if (byKind > 0 || (byKind === 0 && !(a.name < b.name))) {
      problems.push(`${b.kind} ${b.name} is out of order`);
    }
  }
  return { version: head ? head[1] : '', definitions, problems };
}

function checkRules(version, definitions) {
  const problems = [];
  for (const definition of definitions.values()) {
    const where = `${definition.kind} ${definition.name}`;
    if (definition.items.length === 0) problems.push(`${where}: no items`);
    const seen = new Set();
    for (const item of definition.items) {
      if (seen.has(item.name.toLowerCase())) problems.push(`${where}: item ${item.name} twice`);
      seen.add(item.name.toLowerCase());
      if (definition.kind === 'B') {
        if (definition.items.length !== 1 || item.name !== definition.name ||
            !REPRESENTATIONS.has(item.type)) {
          problems.push(`${where}: malformed base type`);
        }
        continue;
      }
      const target = definitions.get(item.type);
      const allowed = definition.kind === 'M' || definition.kind === 'G' ? 'SG' : 'BC';
      if (!target || !allowed.includes(target.kind)) {
        problems.push(`${where}: ${item.name} has unresolved type ${item.type}`);
      }
    }
  }
  const varies = definitions.get('VARIES');
  if (!varies || varies.kind !== 'B' || varies.items[0].type !== 'varies') {
    problems.push('VARIES is not a base type represented as varies');
  }
  const obx = definitions.get('OBX');
  if (!obx || !obx.items[4] || obx.items[4].type !== 'VARIES') problems.push('OBX-5 is not VARIES');
  const msh = definitions.get('MSH');
  const encoding = version === '2.2' ? 'Encodingcharacters' : 'EncodingCharacters';
  if (!msh || msh.items[0].name !== 'FieldSeparator' || msh.items[1].name !== encoding) {
    problems.push('MSH-1/MSH-2 are misnamed');
  }
  return problems;
}

function checkCatalogue(sections, definitions) {
  const problems = [];
  for (const [section, kind] of Object.entries(CATALOGUE_KINDS)) {
    for (const entry of sections[section] || []) {
      const definition = definitions.get(entry.code);
      if (!definition || definition.kind !== kind) {
        problems.push(`catalogued ${kind} ${entry.code} is missing`);
        continue;
      }
      if (kind === 'B') continue;
      const want = entry.elements.map((e) =>
        `${e.key} ${catalogueTypeName(e.type)} ${e.repeating ? '*' : '1'}`);
      const have = definition.items.map((i) => `${i.name} ${i.type} ${i.max === -1 ? '*' : i.max}`);
      if (want.join('|') !== have.join('|')) {
        problems.push(`${kind} ${entry.code} differs from the catalogue:\n  want ${want.join(', ')}` +
          `\n  have ${have.join(', ')}`);
      }
    }
  }
  return problems;
}

function main(args) {
  if (args.length !== 2) {
    process.stderr.write('usage: node tools/check-definitions.js <catalogue.json> <definitions dir>\n');
    return 2;
  }
  const [catalogueFile, dir] = args;
  const catalogue = JSON.parse(fs.readFileSync(catalogueFile, 'utf8')).versions || {};
  const files = fs.readdirSync(dir).filter((f) => /^v[\d.]+\.txt$/.test(f)).sort();
  let passed = 0;
  let failed = 0;
  const covered = new Set();
  for (const file of files) {
    const { version, definitions, problems } =
      parse(fs.readFileSync(path.join(dir, file), 'utf8'));
    if (`v${version}.txt` !== file) problems.push(`names version ${version}`);
    problems.push(...checkRules(version, definitions));
    const key = version.replace(/\./g, '');
    if (catalogue[key]) {
      covered.add(key);
      problems.push(...checkCatalogue(catalogue[key], definitions));
    }
    const counts = KIND_ORDER.map((k) =>
      `${k} ${[...definitions.values()].filter((d) => d.kind === k).length}`).join(', ');
    if (problems.length === 0) {
      passed++;
      console.log(`ok ${file}: ${counts}`);
    } else {
      failed++;
      for (const problem of problems) console.log(`FAIL ${file}: ${problem}`);
    }
  }
  for (const key of Object.keys(catalogue)) {
    if (!covered.has(key)) {
      failed++;
      console.log(`FAIL no definition file for catalogued version ${key}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = main(process.argv.slice(2));
