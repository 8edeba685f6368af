// Runs DOSBox-X (the WebAssembly build of the npm package "emulators") with
// no window and lets a test runner drive it over a line protocol.
//
//   node driver.js FOLDER
//
// FOLDER holds dosbox.conf and the files that make up drive C: (each file
// of FOLDER but dosbox.conf, by its own name). The driver answers "ready"
// once DOSBox-X runs, then one line for each line it reads on stdin:
//
//   key CODE 1|0      press (1) or release (0) the key with GLFW key code
//                     CODE                                -> "ok"
//   frame PATH        the current picture as a binary PPM in PATH
//                                                         -> "frame W H" or "none"
//   read NAME PATH    the file NAME of drive C: (the folder DOSBox-X runs
//                     in) copied to PATH                  -> "file SIZE" or "missing"
//   quit              DOSBox-X stops, the driver ends.
//
// Whatever DOSBox-X's shell prints, and its errors, go to stderr. A line
// "error TEXT" answers a request that failed; "crashed TEXT" comes unasked
// when DOSBox-X itself failed.
'use strict';

const fs = require('fs');
const path = require('path');
const readline = require('readline');

require('emulators');
const emulators = globalThis.emulators;
emulators.pathPrefix = path.dirname(require.resolve('emulators')) + '/';

const folder = process.argv[2];
if (!folder) {
    process.stderr.write('usage: node driver.js FOLDER\n');
    process.exit(2);
}

function answer(line) {
    process.stdout.write(line + '\n');
}

// The emulator sends a file's whole ArrayBuffer, so each file needs one of
// its own: a Buffer from readFileSync may be a window on a shared pool.
function ownBytes(file) {
    return new Uint8Array(fs.readFileSync(file));
}

function initialFiles() {
    const entries = [{
        dosboxConf: fs.readFileSync(path.join(folder, 'dosbox.conf'), 'latin1'),
        jsdosConf: {version: '8'},
    }];
    for (const name of fs.readdirSync(folder)) {
        if (name === 'dosbox.conf') continue;
        const file = path.join(folder, name);
        if (fs.statSync(file).isFile()) entries.push({path: name, contents: ownBytes(file)});
    }
    return entries;
}

// The names at the top of drive C:, as DOSBox-X's host file system has them.
async function topNames(ci) {
    const tree = await ci.fsTree();
    return (tree.nodes || []).filter((n) => n.nodes === null).map((n) => n.name);
}

async function main() {
    const ci = await emulators.dosboxXNode(initialFiles());
    let picture = null;
    ci.events().onFrame((rgb, rgba) => {
        picture = rgb !== null ? {bytes: rgb, step: 3} : {bytes: rgba, step: 4};
    });
    ci.events().onStdout((text) => process.stderr.write(text));
    ci.events().onMessage((type, ...args) => {
        const text = args.join(' ');
        process.stderr.write('[' + type + '] ' + text + '\n');
        if (text.startsWith('[panic]')) answer('crashed ' + text);
    });
    answer('ready');

    const requests = readline.createInterface({input: process.stdin});
    // One request at a time, in order.
    let queue = Promise.resolve();
    requests.on('line', (line) => {
        queue = queue.then(() => serve(ci, line.split(' '), () => picture)).catch((e) => {
            answer('error ' + String(e && e.message ? e.message : e).replace(/\n/g, ' '));
        });
    });
    requests.on('close', () => queue.then(() => stop(ci)));
}

async function serve(ci, words, currentPicture) {
    switch (words[0]) {
    case 'key': {
        const code = Number(words[1]), down = words[2] === '1';
        // The package passes on only changes of a key's state; a press of a
        // key that is down is a typematic repeat and must reach the PC too.
        if (down && ci.keyMatrix && ci.keyMatrix[code] === true) ci.keyMatrix[code] = false;
        ci.sendKeyEvent(code, down);
        answer('ok');
        return;
    }
    case 'frame': {
        const picture = currentPicture();
        const width = ci.width(), height = ci.height();
        if (picture === null || picture.bytes.length < width * height * picture.step) {
            answer('none');
            return;
        }
        const rgb = Buffer.alloc(width * height * 3);
        for (let i = 0, o = 0; o < rgb.length; i += picture.step) {
            rgb[o++] = picture.bytes[i];
            rgb[o++] = picture.bytes[i + 1];
            rgb[o++] = picture.bytes[i + 2];
        }
        fs.writeFileSync(words[1], Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
        answer(`frame ${width} ${height}`);
        return;
    }
    case 'read': {
        // Reading a file that is not there would fail inside the emulator.
        const wanted = words[1].toUpperCase();
        const name = (await topNames(ci)).find((n) => n.toUpperCase() === wanted);
        if (name === undefined) {
            answer('missing');
            return;
        }
        const bytes = await ci.fsReadFile(name);
        fs.writeFileSync(words[2], bytes);
        answer('file ' + bytes.length);
        return;
    }
    case 'quit':
        await stop(ci);
        return;
    default:
        answer('error unknown request ' + words[0]);
    }
}

async function stop(ci) {
    // DOSBox-X's shutdown can fail inside the emulator; the process ends anyway.
    const ended = Promise.race([ci.exit().catch(() => {}), new Promise((r) => setTimeout(r, 2000))]);
    await ended;
    process.exit(0);
}

main().catch((e) => {
    answer('crashed ' + String(e && e.message ? e.message : e).replace(/\n/g, ' '));
    process.exit(1);
});
