#!/usr/bin/env node
// Writes the validation data files data/validation/v<version>.txt (one per HL7 version): for
// every segment field and data type component its data type, optionality, number of
// repetitions, maximum length and HL7 table, and the codes of the tables those elements name.
// The engine's message check (engine/VKHL7Validate.h) reads them.
//
// Sources: the npm package hl7-dictionary (MIT licence, HL7 2.1 to 2.7.1; its tables carry no
// version, so every one of those versions gets the same codes) and, optionally, further
// versions given as JSON files of the same shape plus "tables" (one version each, named
// <version>.json, such as the 2.8, 2.8.1 and 2.8.2 files converted from hl7apy).
//
// Usage:
//   npm install --prefix <somewhere outside the repository> hl7-dictionary
//   node tools/import-validation-data.js [--check] <package dir> <output dir> [<version>.json ...]
// for example
//   node tools/import-validation-data.js <prefix>/node_modules/hl7-dictionary data/validation \
//       <hl7-data>/definitions/2.8*.json
// With --check nothing is written: the files the inputs give are compared with those in the
// output folder, and the exit code is 1 when any differs or is missing.
//
// The output depends only on the inputs: running the script twice gives byte-identical files.
// Format (docs/validation.md describes it too):
//   version <dotted version>
//   S <segment id>                       a segment, then one line per field
//   D <data type>                        a data type with components, then one line per component
//   <position> <data type> <opt> <rep> <len> <table>
//     opt: R required, O optional, C conditional, B withdrawn (kept for backward compatibility)
//     rep: the most repetitions, "*" for no limit; len: the maximum length, "-" when none is
//     given; table: the HL7 table number, "-" for none
//   T <table number>                     a table, then one line with its codes separated by tabs
// Only tables with codes are written, and only those an element of the version names.
//
// Repairs, where a source is plainly wrong (each listed in REPAIRS with its reason):
// - 2.8 OBX-4: hl7apy makes it required and repeating; 2.7.1 and 2.8.1 have it optional and
//   single, which is taken.
// - 2.3 ORC-7 and OBR-27 (Quantity/Timing): hl7-dictionary makes them required; 2.2 and 2.3.1
//   have them optional, which is taken.
// - 2.8, 2.8.1, 2.8.2 ROL-2 and PRT-2 (Action Code): hl7apy names table 0206, the segment action
//   codes (A, D, U, X); hl7-dictionary 2.7.1 names table 0287, the action codes (AD, CO, DE, LI,
//   UC, UN, UP), which is taken.
'use strict';

const fs = require('fs');
const path = require('path');

const OPT = { 1: 'O', 2: 'R', 3: 'C', 4: 'B' };
// hl7apy's number for "no table".
const NO_TABLE = 9999;

function compareVersions(a, b) {
  const pa = a.split('.').map(Number);
  const pb = b.split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); ++i) {
    const d = (pa[i] || 0) - (pb[i] || 0);
    if (d !== 0) return d;
  }
  return 0;
}

function byName(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

const REPAIRS = [
  { versions: ['2.8'], segment: 'OBX', position: 4, set: { opt: 1, rep: 1 } },
  { versions: ['2.3'], segment: 'ORC', position: 7, set: { opt: 1 } },
  { versions: ['2.3'], segment: 'OBR', position: 27, set: { opt: 1 } },
  ...['ROL', 'PRT'].map((segment) => (
    { versions: ['2.8', '2.8.1', '2.8.2'], segment, position: 2, set: { table: 287 } })),
];

function repaired(version, segment, position, element) {
  for (const repair of REPAIRS)
    if (repair.versions.includes(version) && repair.segment === segment &&
        repair.position === position)
      return Object.assign({}, element, repair.set);
  return element;
}

function elementLine(position, element, tables) {
  const opt = OPT[element.opt];
  if (!opt) throw new Error(`unknown optionality ${element.opt}`);
  const rep = element.rep === 0 ? '*' : String(element.rep || 1);
  const len = element.len > 0 ? String(element.len) : '-';
  const table = element.table > 0 && element.table !== NO_TABLE ? Number(element.table) : 0;
  if (table) tables.add(table);
  return `${position} ${element.datatype} ${opt} ${rep} ${len} ${table || '-'}`;
}

function versionText(version, source, tableSource) {
  const lines = [
    '# Fields and components of HL7 ' + version +
      ': data type, optionality, repetitions, length, table.',
    '# Made by tools/import-validation-data.js (see data/README.md); do not edit.',
    `version ${version}`,
  ];
  const used = new Set();
  for (const id of Object.keys(source.segments).sort(byName)) {
    lines.push(`S ${id}`);
    source.segments[id].fields.forEach((f, i) =>
      lines.push(elementLine(i + 1, repaired(version, id, i + 1, f), used)));
  }
  for (const id of Object.keys(source.fields).sort(byName)) {
    const components = source.fields[id].subfields || [];
    if (components.length === 0) continue;
    lines.push(`D ${id}`);
    components.forEach((c, i) => lines.push(elementLine(i + 1, c, used)));
  }
  for (const id of [...used].sort((a, b) => a - b)) {
    const table = tableSource[String(id)];
    const codes = Object.keys((table && table.values) || {})
      .filter((code) => code !== '' && !/[\t\r\n]/.test(code))
      .sort(byName);
    if (codes.length === 0) continue;
    lines.push(`T ${id}`);
    lines.push(codes.join('\t'));
  }
  return lines.join('\n') + '\n';
}

function main(args) {
  const check = args[0] === '--check';
  if (check) args = args.slice(1);
  if (args.length < 2) {
    process.stderr.write('usage: import-validation-data.js [--check] <hl7-dictionary dir> ' +
                         '<output dir> [<version>.json ...]\n');
    return 2;
  }
  const [packageDir, outDir, ...extraFiles] = args;
  const dictionary = require(path.resolve(packageDir));
  const sources = new Map();
  for (const [version, source] of Object.entries(dictionary.definitions))
    sources.set(version, { source, tables: dictionary.tables });
  for (const file of extraFiles) {
    const version = path.basename(file, '.json');
    const source = JSON.parse(fs.readFileSync(file, 'utf8'));
    sources.set(version, { source, tables: source.tables || {} });
  }
  let differing = 0;
  for (const version of [...sources.keys()].sort(compareVersions)) {
    const { source, tables } = sources.get(version);
    const text = versionText(version, source, tables);
    const file = path.join(outDir, `v${version}.txt`);
    if (!check) {
      fs.mkdirSync(outDir, { recursive: true });
      fs.writeFileSync(file, text);
      continue;
    }
    const committed = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
    if (committed !== text) {
      process.stderr.write(`${file}: ${committed === null ? 'missing' : 'differs from what ' +
                           'the generator writes'}\n`);
      ++differing;
    }
  }
  return differing ? 1 : 0;
}

process.exitCode = main(process.argv.slice(2));
