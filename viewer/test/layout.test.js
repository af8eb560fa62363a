// The page's sources as pages.json lays them out: each page loads the
// scripts it lists, in that order, every script after those it uses; every
// source is in its folder and in a page; and the pages written side by side
// for the built site (scripts/flat-page.cmake) name files that are there.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const viewerDir = path.resolve(__dirname, '..');
const layout = require('../pages.json');
// Written by the build into the site, not a source.
const BUILT = 'program.js';

function pageScripts(page) {
    const html = fs.readFileSync(path.join(viewerDir, page), 'utf8');
    return Array.from(html.matchAll(/<script src="([^"]+)"><\/script>/g), (m) => m[1]);
}

function sourcePath(script) {
    return path.join(viewerDir, script.replace(/^\//, ''));
}

// The globals a script makes ('Name' of Shared.publish, or root.Name and
// globalThis.Name set), and those of them it reads.
function globalsMade(text) {
    return [...text.matchAll(/Shared\.publish\('([A-Z]\w*)'|(?:root|globalThis)\.([A-Z]\w*) = /g)].map((m) => m[1] || m[2]);
}

function globalsRead(text, known) {
    const read = new Set();
    for (const m of text.matchAll(/globalThis\.([A-Z]\w*)/g)) {
        read.add(m[1]);
    }
    for (const m of text.matchAll(/const \{([^}]*)\} = globalThis;/g)) {
        for (const name of m[1].split(',').map((n) => n.trim())) {
            read.add(name);
        }
    }
    return [...read].filter((name) => known.has(name));
}

test('each page loads the scripts pages.json lists, in its order, and nothing else', () => {
    for (const [page, scripts] of Object.entries(layout.pages)) {
        assert.deepEqual(pageScripts(page), scripts, page);
        for (const script of scripts.filter((s) => path.basename(s) !== BUILT)) {
            assert.ok(fs.existsSync(sourcePath(script)), page + ': ' + script);
        }
    }
});

test('every script of a page comes after the scripts whose globals it uses', () => {
    const maker = new Map();
    for (const scripts of Object.values(layout.pages)) {
        for (const script of scripts.filter((s) => path.basename(s) !== BUILT)) {
            for (const name of globalsMade(fs.readFileSync(sourcePath(script), 'utf8'))) {
                maker.set(name, script.replace(/^\//, ''));
            }
        }
    }
    assert.ok(maker.size > 20, 'the globals were found');
    const known = new Set(maker.keys());
    for (const [page, scripts] of Object.entries(layout.pages)) {
        const loaded = new Set();
        for (const script of scripts) {
            const source = script.replace(/^\//, '');
            if (path.basename(source) !== BUILT) {
                const text = fs.readFileSync(sourcePath(script), 'utf8');
                for (const name of globalsRead(text, known)) {
                    assert.ok(loaded.has(maker.get(name)) || maker.get(name) === source,
                        page + ': ' + source + ' uses ' + name + ', made by ' + maker.get(name) + ', which loads after it');
                }
            }
            loaded.add(source);
        }
    }
});

test('every source stands in the folder of its role, and is a page\'s', () => {
    const listed = new Set(Object.values(layout.pages).flat().map((s) => s.replace(/^\//, '')));
    const names = new Map();
    for (const folder of layout.folders) {
        assert.ok(layout.roles[folder], folder + ' has a role');
        for (const name of fs.readdirSync(path.join(viewerDir, folder))) {
            const source = folder + '/' + name;
            if (name.endsWith('.js')) {
                assert.ok(listed.has(source), source + ' is loaded by no page');
            }
            // The built site holds them side by side.
            assert.ok(!names.has(name), name + ' in ' + folder + ' and in ' + names.get(name));
            names.set(name, folder);
        }
    }
    const loose = fs.readdirSync(viewerDir).filter((name) => /\.(js|css)$/.test(name));
    assert.deepEqual(loose, ['app.js'], 'only the page\'s wiring beside the pages');
    // The rules, with no DOM, are tested under node.
    for (const name of fs.readdirSync(path.join(viewerDir, 'logic'))) {
        const text = fs.readFileSync(path.join(viewerDir, 'logic', name), 'utf8');
        assert.doesNotMatch(text, /\bdocument\.|\bwindow\./, 'logic/' + name + ' holds no DOM');
        assert.match(text, /typeof module === 'object' \? module : null/, 'logic/' + name + ' is given to node');
    }
});

test('the pages written side by side for the site name only files the site holds', () => {
    const site = fs.mkdtempSync(path.join(os.tmpdir(), 'flat-page-'));
    try {
        const files = new Set([BUILT, ...layout.folders.flatMap((folder) => fs.readdirSync(path.join(viewerDir, folder))), 'app.js']);
        for (const page of Object.keys(layout.pages)) {
            const out = path.join(site, page);
            const made = spawnSync('cmake', ['-DIN=' + path.join(viewerDir, page), '-DOUT=' + out, '-P',
                path.join(viewerDir, 'scripts', 'flat-page.cmake')], { encoding: 'utf8' });
            assert.equal(made.status, 0, made.stderr);
            const html = fs.readFileSync(out, 'utf8');
            const named = Array.from(html.matchAll(/(?:src|href)="(\/?)([^"]+\.(?:js|css))"/g), (m) => m[2]);
            assert.ok(named.length >= layout.pages[page].length, page);
            for (const name of named) {
                assert.ok(!name.includes('/') && files.has(name), page + ' names ' + name);
            }
            // Nothing but the names changes.
            const source = fs.readFileSync(path.join(viewerDir, page), 'utf8');
            assert.equal(html.replace(/(src|href)="\/?[^"]*"/g, ''), source.replace(/(src|href)="\/?[^"]*"/g, ''), page);
        }
    } finally {
        fs.rmSync(site, { recursive: true, force: true });
    }
});
