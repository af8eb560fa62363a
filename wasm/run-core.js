// Runs the WebAssembly build of the program once: the same code for the
// page's worker and for node. The caller hands over the program's factory
// (the build's createBubblesort), the module (compiled, or its bytes),
// standard input as bytes and the clock value; output comes back through
// onWrite(fd, bytes) as the program writes it, bytes being a view that is
// valid only during the call.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('../viewer/logic/shared.js');

    // Resolves to the program's exit status.
    function runOnce(factory, options) {
        return new Promise((resolve, reject) => {
            let status = null;
            const encoder = new TextEncoder();
            const module = {
                input: options.input,
                inputAt: 0,
                clock: options.clock,
                onWrite: options.onWrite,
                noInitialRun: true,
                onExit: (code) => {
                    status = code;
                },
                // The glue's default would end node's own process.
                quit: (code, thrown) => {
                    throw thrown;
                },
                // The glue's own messages, such as an abort's: on standard
                // error, as they are none of the program's output.
                print: (text) => options.onWrite(2, encoder.encode(text + '\n')),
                printErr: (text) => options.onWrite(2, encoder.encode(text + '\n')),
                // Handing over the module keeps the glue from fetching the
                // file itself, which fails from file:// and under node.
                instantiateWasm: (imports, receive) => {
                    WebAssembly.instantiate(options.wasm, imports).then(
                        (result) => receive(result.instance || result),
                        reject,
                    );
                    return {};
                },
            };
            factory(module).then((ready) => {
                try {
                    ready.callMain([]);
                } catch (caught) {
                    reject(caught);
                    return;
                }
                resolve(status);
            }, reject);
        });
    }

    Shared.publish('BubblesortRun', { runOnce }, typeof module === 'object' ? module : null);
})();
