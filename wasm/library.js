// What the program asks of its surroundings, supplied by whoever runs it (the
// page's worker, or node): the clock that seeds the random case, standard
// input as bytes, and standard output and error in whole buffers. Emscripten's
// own versions read no piped input under node and hand output over a byte at
// a time.
mergeInto(LibraryManager.library, {
    // The seconds the host chose, as the C library's 32-bit time_t: a clock
    // value above 2147483647 arrives negative, and the program's cast to
    // unsigned gives it back whole.
    time: function (ptr) {
        var clock = Module['clock'] | 0;
        if (ptr) {
            HEAP32[ptr >> 2] = clock;
        }
        return clock;
    },

    // Standard input is the bytes of Module.input, then end of file;
    // Module.inputAt counts what has been read.
    fd_read: function (fd, iov, iovcnt, pnum) {
        if (fd !== 0) {
            return 8; // EBADF
        }
        var input = Module['input'];
        var total = 0;
        for (var i = 0; i < iovcnt; i++) {
            var ptr = HEAPU32[(iov + i * 8) >> 2];
            var len = HEAPU32[(iov + i * 8 + 4) >> 2];
            var at = Module['inputAt'];
            var count = Math.min(len, input.length - at);
            HEAPU8.set(input.subarray(at, at + count), ptr);
            Module['inputAt'] = at + count;
            total += count;
            if (count < len) {
                break;
            }
        }
        HEAPU32[pnum >> 2] = total;
        return 0;
    },

    // Every write goes out whole; the buffer is a view of the program's
    // memory, valid only during the call.
    fd_write: function (fd, iov, iovcnt, pnum) {
        if (fd !== 1 && fd !== 2) {
            return 8; // EBADF
        }
        var total = 0;
        for (var i = 0; i < iovcnt; i++) {
            var ptr = HEAPU32[(iov + i * 8) >> 2];
            var len = HEAPU32[(iov + i * 8 + 4) >> 2];
            if (len > 0) {
                Module['onWrite'](fd, HEAPU8.subarray(ptr, ptr + len));
            }
            total += len;
        }
        HEAPU32[pnum >> 2] = total;
        return 0;
    },
});
