// Installs the viewer's npm packages with `npm ci` unless viewer/node_modules
// already holds what viewer/package-lock.json asks for, so that the suite
// runs offline once a machine is set up. npm keeps a copy of the lock it
// installed from in node_modules/.package-lock.json.
//
// The lock pins playwright-core 1.61.1: the newest release that runs on
// Debian 12's own nodejs 18 (1.62.0 and later need Node 20). Keep it there
// until the suite no longer has to run on Debian 12's node.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const viewer = path.resolve(process.argv[2] || path.join(__dirname, '..', 'viewer'));

function lockedPackages(file) {
    try {
        const { packages = {} } = JSON.parse(fs.readFileSync(file, 'utf8'));
        delete packages[''];  // the viewer itself, which the installed copy leaves out
        return JSON.stringify(packages);
    } catch {
        return null;
    }
}

const wanted = lockedPackages(path.join(viewer, 'package-lock.json'));
const installed = lockedPackages(path.join(viewer, 'node_modules', '.package-lock.json'));
if (wanted !== null && wanted === installed) {
    console.log('viewer/node_modules matches viewer/package-lock.json: nothing to install');
    process.exit(0);
}
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
const result = spawnSync(npm, ['ci', '--no-audit', '--no-fund'], { cwd: viewer, stdio: 'inherit' });
process.exit(result.status === null ? 1 : result.status);
