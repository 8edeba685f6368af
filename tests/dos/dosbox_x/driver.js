// Runs DOSBox-X (the WebAssembly build of the npm package "emulators") with
// no window and lets a test runner drive it over a line protocol.
//
//   node driver.js
//
// The driver compiles the emulator once and answers "ready"; then it boots
// one DOSBox-X after another, each a new instance of the module (its own
// memory, its own files), so that every machine starts as freshly as in a
// process of its own. One line answers each line read on stdin:
//
//   start FOLDER      a new DOSBox-X from FOLDER, which holds dosbox.conf and
//                     the files that make up drive C: (each file of FOLDER
//                     but dosbox.conf, by its own name)      -> "started"
//   key CODE 1|0      press (1) or release (0) the key with GLFW key code
//                     CODE                                -> "ok"
//   frame PATH        the current picture as a binary PPM in PATH
//                                                         -> "frame W H",
//                     "same W H" when the picture is the one last written
//                     to PATH (the file is left as it is), or "none"
//   read NAME PATH    the file NAME of drive C: (the folder DOSBox-X runs
//                     in) copied to PATH                  -> "file SIZE" or "missing"
//   stop              this DOSBox-X ends                  -> "stopped", or
//                     "stuck" when it did not end: then only a new driver
//                     may start the next one
//   quit              the driver ends.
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

function answer(line) {
    process.stdout.write(line + '\n');
}

function oneLine(e) {
    return String(e && e.message ? e.message : e).replace(/\n/g, ' ');
}

// The emulator sends a file's whole ArrayBuffer, so each file needs one of
// its own: a Buffer from readFileSync may be a window on a shared pool.
function ownBytes(file) {
    return new Uint8Array(fs.readFileSync(file));
}

function initialFiles(folder) {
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

// The DOSBox-X running now: its command interface, its latest picture and
// the picture last written to each path.
let machine = null;

async function start(folder) {
    if (machine !== null) throw new Error('a DOSBox-X is running already');
    const ci = await emulators.dosboxXNode(initialFiles(folder));
    const current = {ci, picture: null, written: new Map()};
    ci.events().onFrame((rgb, rgba) => {
        current.picture = rgb !== null ? {bytes: rgb, step: 3} : {bytes: rgba, step: 4};
    });
    ci.events().onStdout((text) => process.stderr.write(text));
    ci.events().onMessage((type, ...args) => {
        const text = args.join(' ');
        process.stderr.write('[' + type + '] ' + text + '\n');
        // A machine that was stopped can say nothing about the next one.
        if (text.startsWith('[panic]') && machine === current) answer('crashed ' + text);
    });
    machine = current;
}

async function stop() {
    const current = machine;
    machine = null;
    if (current === null) return true;
    // DOSBox-X's shutdown can fail inside the emulator.
    let ended = false;
    await Promise.race([
        current.ci.exit().then(() => { ended = true; }, () => {}),
        new Promise((r) => setTimeout(r, 2000).unref()),
    ]);
    return ended;
}

function running() {
    if (machine === null) throw new Error('no DOSBox-X is running');
    return machine;
}

async function serve(words) {
    switch (words[0]) {
    case 'start':
        await start(words.slice(1).join(' '));
        answer('started');
        return;
    case 'key': {
        const ci = running().ci;
        const code = Number(words[1]), down = words[2] === '1';
        // The package passes on only changes of a key's state; a press of a
        // key that is down is a typematic repeat and must reach the PC too.
        if (down && ci.keyMatrix && ci.keyMatrix[code] === true) ci.keyMatrix[code] = false;
        ci.sendKeyEvent(code, down);
        answer('ok');
        return;
    }
    case 'frame': {
        const m = running();
        const picture = m.picture;
        const width = m.ci.width(), height = m.ci.height();
        if (picture === null || picture.bytes.length < width * height * picture.step) {
            answer('none');
            return;
        }
        // Most requests find the picture as it was: compared as it came,
        // it costs neither a conversion nor a file.
        const size = width * height * picture.step;
        const came = Buffer.from(picture.bytes.buffer, picture.bytes.byteOffset, size);
        const last = m.written.get(words[1]);
        if (last !== undefined && last.width === width && last.height === height &&
            last.step === picture.step && last.came.equals(came)) {
            answer(`same ${width} ${height}`);
            return;
        }
        const rgb = Buffer.alloc(width * height * 3);
        for (let i = 0, o = 0; o < rgb.length; i += picture.step) {
            rgb[o++] = picture.bytes[i];
            rgb[o++] = picture.bytes[i + 1];
            rgb[o++] = picture.bytes[i + 2];
        }
        fs.writeFileSync(words[1], Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
        m.written.set(words[1], {width, height, step: picture.step, came: Buffer.from(came)});
        answer(`frame ${width} ${height}`);
        return;
    }
    case 'read': {
        const ci = running().ci;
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
    case 'stop':
        answer((await stop()) ? 'stopped' : 'stuck');
        return;
    case 'quit':
        await stop();
        process.exit(0);
        return;
    default:
        answer('error unknown request ' + words[0]);
    }
}

async function main() {
    // Compiled now, once: every DOSBox-X after is an instance of it.
    await (await emulators.wasmModules()).dosboxx();
    answer('ready');
    const requests = readline.createInterface({input: process.stdin});
    // One request at a time, in order.
    let queue = Promise.resolve();
    requests.on('line', (line) => {
        queue = queue.then(() => serve(line.split(' '))).catch((e) => {
            answer('error ' + oneLine(e));
        });
    });
    requests.on('close', () => queue.then(() => stop()).then(() => process.exit(0)));
}

main().catch((e) => {
    answer('crashed ' + oneLine(e));
    process.exit(1);
});
