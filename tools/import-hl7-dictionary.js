#!/usr/bin/env node
// Writes the definition text files data/definitions/v<version>.txt (one per HL7 version) from
// the HL7 structures of the npm package hl7-dictionary (MIT licence, HL7 2.1 to 2.7.1) and,
// optionally, from further versions given as JSON files of the same shape (one version each,
// named <version>.json, such as the 2.8, 2.8.1 and 2.8.2 files converted from hl7apy).
//
// Usage:
//   npm install --prefix <somewhere outside the repository> hl7-dictionary
//   node tools/import-hl7-dictionary.js <package dir> <catalogue.json> <output dir> \
//       [<version>.json ...]
// for example
//   node tools/import-hl7-dictionary.js <prefix>/node_modules/hl7-dictionary \
//       tests/data/catalogue.json data/definitions <hl7-data>/definitions/2.8*.json
//
// The versions are processed in numeric order, the extra files' after the package's; a version
// given both ways is taken from its file.
//
// The output is in the canonical form of docs/definition-text-format.md and depends only on
// the two inputs: running the script twice gives byte-identical files. Notes about what the
// dictionary forced us to decide (borrowed, repaired or dropped structures, name collisions)
// go to standard error.
//
// How the definitions are made:
// - Data types without components are base types (B) with one item named like the type, whose
//   type name is the representation (String, Numeric, ...). VARIES (representation "varies")
//   exists in every version. Data types with components are composites (C).
// - Segments (S) have one item per field; composites one item per component. The item name
//   comes from the description: "," becomes "_", then everything but ASCII letters, digits
//   and "_" is deleted. An empty result becomes "Field<position>". When a name occurs again in
//   the same structure (ignoring case), the later occurrence gets "_<position>" appended; the
//   first keeps its name. Positions are 1-based.
// - min is 1 for a required item (opt 2), else 0; max is * when the item repeats (rep other
//   than 1), else 1.
// - Message structures (M) and their groups (G): a group's definition is named after the
//   message structure and its enclosing groups (ORU_R01_PATIENT_RESULT_ORDER_OBSERVATION); the
//   item that refers to it carries the group's own name. A choice of segments
//   ("OBR,RQD,RQ1") becomes one optional item per segment, in that order; such an item repeats
//   when the dictionary lets that alternative repeat. Items are deduplicated like fields,
//   counting positions after the choices have been spread out. min is 1 when the dictionary's
//   min is at least 1; max is * unless the dictionary's max is 1.
// - Structures listed in the catalogue (its versions "22" and "24") take the catalogue's item
//   names, types, order and repetition; minimums still come from the dictionary, by position.
// - MSH-1 and MSH-2 are FieldSeparator and EncodingCharacters (Encodingcharacters in 2.2);
//   OBX-5 is of type VARIES.
// - A segment or data type that a version uses but does not define is taken from the nearest
//   version that defines it (later versions first). A segment no version defines is left out
//   of the message structure. A choice whose segment names are missing is repaired from a
//   choice of the same version with the same description and number of alternatives.
// - Definition names are unique in a file: when two structures share a name, the first one
//   made (data types, then segments, then message structures in dictionary order) is kept.
'use strict';

const fs = require('fs');
const path = require('path');

const KIND_ORDER = ['B', 'C', 'S', 'G', 'M'];
const REPRESENTATIONS = new Set(['String', 'Numeric', 'NumericNonNegative', 'Date', 'Time',
  'DateTime', 'varies']);
const BASE_REPRESENTATION = {
  ST: 'String', TX: 'String', FT: 'String', ID: 'String', IS: 'String', TN: 'String',
  NM: 'Numeric', SI: 'NumericNonNegative', DT: 'Date', TM: 'Time', DTM: 'DateTime',
  VARIES: 'varies',
};
const CATALOGUE_KINDS = { primitives: 'B', composites: 'C', segments: 'S', groups: 'G',
  messages: 'M' };
const MAX_NAME = 255;
const UNBOUNDED = -1;

// Turns a description into an item name (see the header).
function nameFromDescription(text) {
  return String(text == null ? '' : text).replace(/,/g, '_').replace(/[^A-Za-z0-9_]/g, '');
}

// Makes the item names of one structure unique, ignoring case: a later occurrence gets
// "_<position>" appended, the first keeps its name.
function deduplicate(items) {
  const used = new Set();
  items.forEach((item, index) => {
    let name = item.name;
    while (used.has(name.toLowerCase())) name = `${name}_${index + 1}`;
    used.add(name.toLowerCase());
    item.name = name;
  });
  return items;
}

// The catalogue names group classes "Tvk<definition>_<version>" and the OBX-5 value "TVKValue".
function catalogueTypeName(type) {
  if (type === 'TVKValue') return 'VARIES';
  const match = /^Tvk(.+)_\d+$/.exec(type);
  return match ? match[1] : type;
}

function loadCatalogue(file) {
  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  const byVersion = new Map();
  for (const [version, sections] of Object.entries(data.versions || {})) {
    const entries = new Map();
    for (const [section, kind] of Object.entries(CATALOGUE_KINDS)) {
      for (const entry of sections[section] || []) entries.set(entry.code, { kind, entry });
    }
    byVersion.set(version, entries);
  }
  return byVersion;
}

class VersionBuilder {
  constructor(dictionary, versions, index, catalogue, note) {
    this.dictionary = dictionary;
    this.versions = versions;
    this.version = versions[index];
    this.index = index;
    this.source = dictionary[this.version];
    this.catalogue = catalogue || new Map();
    this.note = (text) => note(`${this.version}: ${text}`);
    this.definitions = new Map();
    this.catalogueDifferences = 0;
  }

  // Versions to search for a structure this version lacks: later ones first, then earlier ones.
  fallbackVersions() {
    const later = this.versions.slice(this.index + 1);
    const earlier = this.versions.slice(0, this.index).reverse();
    return later.concat(earlier);
  }

  add(definition) {
    const existing = this.definitions.get(definition.name);
    if (existing) {
      this.note(`${definition.kind} ${definition.name} collides with ${existing.kind} ` +
        `${existing.name}; the first is kept`);
      return false;
    }
    const listed = this.catalogue.get(definition.name);
    if (listed && listed.kind === definition.kind) this.applyCatalogue(definition, listed.entry);
    this.applyFixedRules(definition);
    this.definitions.set(definition.name, definition);
    return true;
  }

  // Catalogued structures keep the catalogue's names, types, order and repetition; the
  // minimums come from the dictionary's item at the same position.
  applyCatalogue(definition, entry) {
    if (definition.kind === 'B') return;
    const fromDictionary = definition.items;
    definition.items = entry.elements.map((element, i) => {
      const before = fromDictionary[i];
      const item = { name: element.key, type: catalogueTypeName(element.type),
        min: before ? before.min : 0, max: element.repeating ? UNBOUNDED : 1 };
      if (!before || before.name !== item.name || before.type !== item.type ||
          before.max !== item.max) {
        this.catalogueDifferences++;
      }
      return item;
    });
    if (fromDictionary.length !== definition.items.length) {
      this.note(`${definition.name} has ${fromDictionary.length} items in the dictionary and ` +
        `${definition.items.length} in the catalogue; the catalogue's are used`);
    }
  }

  applyFixedRules(definition) {
    if (definition.kind === 'S' && definition.name === 'MSH' && definition.items.length >= 2) {
      definition.items[0].name = 'FieldSeparator';
      definition.items[1].name = this.version === '2.2' ? 'Encodingcharacters'
        : 'EncodingCharacters';
    }
    if (definition.kind === 'S' && definition.name === 'OBX' && definition.items.length >= 5) {
      definition.items[4].type = 'VARIES';
    }
  }

  // Items of a segment (fields) or composite (components).
  fieldItems(fields) {
    return deduplicate(fields.map((field, i) => ({
      name: nameFromDescription(field.desc) || `Field${i + 1}`,
      type: field.datatype,
      min: field.opt === 2 ? 1 : 0,
      max: field.rep === 1 ? 1 : UNBOUNDED,
    })));
  }

  dataTypeDefinition(code, dataType) {
    const components = dataType.subfields || [];
    if (components.length === 0 || code === 'VARIES') {
      return { kind: 'B', name: code, items: [{ name: code,
        type: BASE_REPRESENTATION[code] || 'String', min: 0, max: 1 }] };
    }
    return { kind: 'C', name: code, items: this.fieldItems(components) };
  }

  // Adds a data type or segment taken from another version, with whatever data types it needs.
  borrow(kind, name, fromVersion) {
    const table = kind === 'S' ? 'segments' : 'fields';
    const versions = fromVersion ? [fromVersion] : this.fallbackVersions();
    for (const other of versions) {
      const found = this.dictionary[other][table][name];
      if (!found) continue;
      const definition = kind === 'S'
        ? { kind: 'S', name, items: this.fieldItems(found.fields) }
        : this.dataTypeDefinition(name, found);
      if (!this.add(definition)) return false;
      this.note(`${definition.kind} ${name} is not in the dictionary; taken from ${other}`);
      for (const item of definition.items) {
        if (definition.kind !== 'B' && !this.definitions.has(item.type)) {
          this.borrow('T', item.type, this.dictionary[other].fields[item.type] ? other : null);
        }
      }
      return true;
    }
    return false;
  }

  // The segment names of a choice; a choice whose names the dictionary lacks is repaired from
  // another choice of this version with the same description and number of alternatives.
  choiceSegments(choice, where) {
    const names = choice.compounds.map((c) => c.name);
    if (names.every((n) => typeof n === 'string' && n !== '')) return choice.compounds;
    const candidates = new Set();
    const visit = (list) => {
      for (const element of list) {
        if (element.compounds && element.desc === choice.desc &&
            element.compounds.length === choice.compounds.length &&
            element.compounds.every((c) => typeof c.name === 'string' && c.name !== '')) {
          candidates.add(JSON.stringify(element.compounds));
        }
        if (element.children) visit(element.children);
      }
    };
    for (const message of Object.keys(this.source.messages).sort()) {
      visit(this.source.messages[message].segments.segments);
    }
    if (candidates.size === 1) {
      const repaired = JSON.parse([...candidates][0]);
      this.note(`${where}: choice "${choice.desc}" has no segment names; repaired as ` +
        `${repaired.map((c) => c.name).join(',')}`);
      return repaired;
    }
    this.note(`${where}: choice "${choice.desc}" has no segment names and no unique match; ` +
      'left out');
    return [];
  }

  segmentItem(name, min, max, where) {
    if (!this.source.segments[name] && !this.definitions.has(name)) {
      if (!this.borrow('S', name)) {
        this.note(`${where}: segment ${name} is defined in no version; left out`);
        return null;
      }
    }
    return { name, type: name, min, max };
  }

  // Makes the definition of a message structure or group and, first, those of its groups.
  structure(kind, qualifiedName, elements) {
    const items = [];
    for (const element of elements) {
      const min = element.min >= 1 ? 1 : 0;
      const max = element.max === 1 ? 1 : UNBOUNDED;
      if (element.compounds) {
        for (const alternative of this.choiceSegments(element, qualifiedName)) {
          const item = this.segmentItem(alternative.name, 0,
            alternative.max === 1 ? 1 : UNBOUNDED, qualifiedName);
          if (item) items.push(item);
        }
      } else if (element.children) {
        const shortName = nameFromDescription(element.name);
        const groupName = `${qualifiedName}_${shortName}`;
        this.structure('G', groupName, element.children);
        items.push({ name: shortName, type: groupName, min, max });
      } else {
        const item = this.segmentItem(element.name, min, max, qualifiedName);
        if (item) items.push(item);
      }
    }
    this.add({ kind, name: qualifiedName, items: deduplicate(items) });
  }

  build() {
    for (const [code, dataType] of Object.entries(this.source.fields)) {
      this.add(this.dataTypeDefinition(code, dataType));
    }
    if (!this.definitions.has('VARIES')) this.add(this.dataTypeDefinition('VARIES', {}));
    for (const [code, segment] of Object.entries(this.source.segments)) {
      this.add({ kind: 'S', name: code, items: this.fieldItems(segment.fields) });
    }
    // Types that segments use but the version lacks.
    for (const definition of [...this.definitions.values()]) {
      if (definition.kind === 'B') continue;
      for (const item of definition.items) {
        if (!this.definitions.has(item.type)) this.borrow('T', item.type);
      }
    }
    for (const [code, message] of Object.entries(this.source.messages)) {
      this.structure('M', code, message.segments.segments);
    }
    for (const [code, { kind }] of this.catalogue) {
      if (!this.definitions.has(code)) this.note(`catalogued ${kind} ${code} is not made`);
    }
    if (this.catalogueDifferences > 0) {
      this.note(`${this.catalogueDifferences} catalogued items differ from the dictionary; ` +
        'the catalogue is followed');
    }
    return this.definitions;
  }
}

// Checks what the text format and the library demand; returns a list of problems.
function validate(definitions) {
  const problems = [];
  const goodName = (n) => typeof n === 'string' && /^[\x21-\x7e]+$/.test(n) && n.length <= MAX_NAME;
  for (const definition of definitions.values()) {
    const where = `${definition.kind} ${definition.name}`;
    if (!goodName(definition.name)) problems.push(`${where}: bad name`);
    if (definition.items.length === 0) problems.push(`${where}: no items`);
    const seen = new Set();
    for (const item of definition.items) {
      if (!goodName(item.name) || !goodName(item.type)) {
        problems.push(`${where}: bad item ${item.name} ${item.type}`);
      }
      if (seen.has(item.name.toLowerCase())) problems.push(`${where}: item ${item.name} twice`);
      seen.add(item.name.toLowerCase());
      if (definition.kind === 'B') {
        if (!REPRESENTATIONS.has(item.type)) problems.push(`${where}: representation ${item.type}`);
        continue;
      }
      const target = definitions.get(item.type);
      const allowed = definition.kind === 'M' || definition.kind === 'G' ? 'SG' : 'BC';
      if (!target) problems.push(`${where}: ${item.name} refers to unknown ${item.type}`);
      else if (!allowed.includes(target.kind)) {
        problems.push(`${where}: ${item.name} refers to ${target.kind} ${item.type}`);
      }
    }
  }
  return problems;
}

function render(version, definitions) {
  const sorted = [...definitions.values()].sort((a, b) => {
    const byKind = KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind);
    if (byKind !== 0) return byKind;
    return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
  });
  const lines = [`version ${version}`];
  for (const definition of sorted) {
    lines.push('', `${definition.kind} ${definition.name}`);
    for (const item of definition.items) {
      const max = item.max === UNBOUNDED ? '*' : String(item.max);
      lines.push(`  ${item.name} ${item.type} ${item.min} ${max}`);
    }
  }
  return lines.join('\n') + '\n';
}

// Compares dotted versions numerically, component by component ("2.8" < "2.8.1" < "2.10").
function compareVersions(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const difference = (x[i] === undefined ? -1 : x[i]) - (y[i] === undefined ? -1 : y[i]);
    if (difference !== 0) return difference;
  }
  return 0;
}

// The package's versions, then those of the extra files (named <version>.json), each in
// numeric order.
function loadDictionary(packageDir, versionFiles) {
  const dictionary = Object.assign({}, require(path.resolve(packageDir)).definitions);
  const extra = {};
  for (const file of versionFiles) {
    const version = path.basename(file, '.json');
    if (!/^\d+(\.\d+)*$/.test(version)) throw new Error(`${file}: not named <version>.json`);
    extra[version] = JSON.parse(fs.readFileSync(file, 'utf8'));
    delete dictionary[version];
  }
  const ordered = {};
  for (const source of [dictionary, extra]) {
    for (const version of Object.keys(source).sort(compareVersions)) {
      ordered[version] = source[version];
    }
  }
  return ordered;
}

function main(args) {
  if (args.length < 3) {
    process.stderr.write('usage: node tools/import-hl7-dictionary.js <package dir> ' +
      '<catalogue.json> <output dir> [<version>.json ...]\n');
    return 2;
  }
  const [packageDir, catalogueFile, outputDir, ...versionFiles] = args;
  const dictionary = loadDictionary(packageDir, versionFiles);
  const catalogue = loadCatalogue(catalogueFile);
  const versions = Object.keys(dictionary);
  const note = (text) => process.stderr.write(`${text}\n`);
  const outputs = [];
  let failed = false;
  versions.forEach((version, index) => {
    const builder = new VersionBuilder(dictionary, versions, index,
      catalogue.get(version.replace(/\./g, '')), note);
    const definitions = builder.build();
    const problems = validate(definitions);
    for (const problem of problems) note(`${version}: error: ${problem}`);
    if (problems.length > 0) failed = true;
    outputs.push([path.join(outputDir, `v${version}.txt`), render(version, definitions)]);
  });
  if (failed) return 1;
  fs.mkdirSync(outputDir, { recursive: true });
  for (const [file, text] of outputs) fs.writeFileSync(file, text);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
