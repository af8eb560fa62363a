"""The answers' file.

The file is the teacher's as much as the server's: it may be opened in an editor or a
spreadsheet and saved, emptied or removed while the room answers. Before each write the
server looks at what the path names now, so that an answer acknowledged is never lost and a
row the teacher removed never comes back.
"""

import csv
import errno
import fcntl
import io
import os
import stat

from . import CannotServe, PROG, say
from .checking import COLUMNS, EARLIER_COLUMNS, TEXT_COLUMNS, as_text

# Past this the file takes no more answers; a new file continues the class. Some 350,000 rows
# of the usual size, far past a term of a class.
LARGEST_FILE = 64 * 1024 * 1024
# What following the path found.
STARTED, CHANGED = "started", "changed"


def csv_text(rows, guarded=True):
    """The rows as the file holds them; `guarded` False for rows read from a file, whose
    text fields have their guard already."""
    out = io.StringIO()
    writer = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\r\n")
    for row in rows:
        writer.writerow([as_text(field) if guarded and index in TEXT_COLUMNS else field
                         for index, field in enumerate(row)])
    return out.getvalue()


class FileFull(Exception):
    """The answers' file is at its bound."""


def rows_of(descriptor):
    """The rows of the open file, read from its start as a restart reads them; a file that
    is not text has one empty row."""
    copy = os.dup(descriptor)
    os.lseek(copy, 0, os.SEEK_SET)
    with open(copy, "r", encoding="utf-8", newline="") as file:
        try:
            yield from csv.reader(file)
        except (UnicodeDecodeError, csv.Error):
            yield []


def rows_of_text(text):
    """The rows of a text in the file's format, as they are read back."""
    return csv.reader(io.StringIO(text, newline=""))


def header_of(descriptor):
    return tuple(next(rows_of(descriptor), ()))


def key_of(row):
    # A row's own key: the class, the student's id and the event's seq, and for the six
    # rows of a growth series its question. Names and times are left out: the teacher may
    # change them in an editor.
    if len(row) != len(COLUMNS):
        return None
    kind, answer = row[COLUMNS.index("kind")], row[COLUMNS.index("answer")]
    question = (row[COLUMNS.index("report")], answer.partition(":")[0]) if kind == "growth" else ()
    return hash((row[1], row[2], row[-1], *question))


def open_file(path, flags=0):
    """A descriptor of the regular file at `path`, never followed through a link; a file
    it makes is readable by its owner alone."""
    descriptor = os.open(path, os.O_RDWR | os.O_APPEND | os.O_NOFOLLOW | os.O_CLOEXEC | flags,
                         0o600)
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        raise OSError(errno.EINVAL, "not a regular file")
    return descriptor


def adopt(descriptor):
    """The file made the server's: readable by its owner alone, as it holds names."""
    os.fchmod(descriptor, 0o600)
    return descriptor


def sync_folder(path):
    folder = os.open(os.path.dirname(path), os.O_RDONLY | os.O_CLOEXEC)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def take_lock(path):
    """A lock on FILE.lock, held while the server runs, beside the file rather than on it
    so that it holds when the file is replaced; CannotServe naming the server that has it."""
    lock = f"{path}.lock"
    try:
        descriptor = adopt(open_file(lock, os.O_CREAT))
    except OSError as error:
        raise CannotServe(f"--results {path}: its lock, {lock}: {error.strerror}") from None
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        holder = os.pread(descriptor, 100, 0).decode("ascii", "replace").split()
        os.close(descriptor)
        pid, port = (holder + ["unknown", "unknown"])[:2]
        raise CannotServe(f"--results {path}: another {PROG} gathers the answers into this "
                          f"file already (process {pid}, port {port}); stop that one, or "
                          "name another file") from None
    return descriptor


class Results:
    """The answers' file. A row is on the disk before its answer is acknowledged; a write
    that fails is taken back, so that the file holds whole rows only. Its caller holds it
    for one thread at a time."""

    def __init__(self, path, descriptor, lock):
        self.path = path
        self.named = path  # the path given, where the lock and the key stay
        self.paths = {path}
        self.descriptor = descriptor
        self.lock_descriptor = lock
        self.size = os.fstat(descriptor).st_size
        # Made, or found empty, as the server started: its rows start a new class.
        self.started_empty = self.size == 0
        self.notice = None
        self.told_full = False

    @classmethod
    def open(cls, given):
        name = os.path.basename(given)
        # A link on the way to the file's folder is followed; the file itself is no link.
        path = os.path.join(os.path.realpath(os.path.dirname(os.path.abspath(given))), name)
        if not os.path.isdir(os.path.dirname(path)):
            raise CannotServe(f"--results {given}: there is no such folder")
        lock = take_lock(path)
        try:
            descriptor = open_file(path, os.O_CREAT)
        except OSError as error:
            os.close(lock)
            if error.errno == errno.ELOOP:
                raise CannotServe(f"--results {given}: a symbolic link; name the file it "
                                  "leads to, or a new file") from None
            raise CannotServe(f"--results {given}: {error.strerror}") from None
        results = cls(path, descriptor, lock)
        results.tell_port("unknown")
        header = header_of(descriptor) if results.size else COLUMNS
        if header != COLUMNS:
            results.close()
            if header == EARLIER_COLUMNS:
                raise CannotServe(f"--results {given}: this file holds answers in an earlier "
                                  f"{PROG}'s format, which this one does not add to; name a "
                                  "new file")
            raise CannotServe(f"--results {given}: this file is not one of {PROG}'s answers "
                              f"(its first line is not {','.join(COLUMNS)}); name a new file, "
                              "or one this program wrote")
        adopt(descriptor)
        if results.size == 0:
            results.start_with_header()
        else:
            results.end_a_cut_row()
        return results

    def close(self):
        """Closes the file and lets go of its lock, for another server to take."""
        os.close(self.descriptor)
        os.close(self.lock_descriptor)

    def tell_port(self, port):
        """Writes the server's process and port into the lock, for a second server to say."""
        os.ftruncate(self.lock_descriptor, 0)
        os.write(self.lock_descriptor, f"{os.getpid()} {port}\n".encode())

    def rows(self):
        """The rows after the header, as a restart reads them."""
        rows = rows_of(self.descriptor)
        next(rows, None)
        return rows

    def start_with_header(self):
        self.append(csv_text([COLUMNS]))
        sync_folder(self.path)

    def end_a_cut_row(self):
        window = min(self.size, 1 << 16)  # far longer than a row
        cut = os.pread(self.descriptor, window, self.size - window).rpartition(b"\n")[2]
        if cut:
            # A row cut short (the machine stopped while it was written, so it was never
            # acknowledged) is closed and ended here, or the next row would join it and
            # be lost when the file is read again. Its quotes are doubled inside a field.
            self.append(('"' if cut.count(b'"') % 2 else "") + "\r\n")

    def append(self, text):
        data = text.encode("utf-8")
        size = os.fstat(self.descriptor).st_size
        try:
            while data:
                data = data[os.write(self.descriptor, data):]
            os.fsync(self.descriptor)
        except OSError:
            os.ftruncate(self.descriptor, size)
            raise
        finally:
            self.size = os.fstat(self.descriptor).st_size

    def write(self, rows):
        """Writes `rows` to the disk, their text fields guarded; the text written, or
        FileFull."""
        if not rows:
            return ""
        text = csv_text(rows)
        if self.size + len(text.encode("utf-8")) > LARGEST_FILE:
            self.tell_full()
            raise FileFull(f"the teacher's file is full ({LARGEST_FILE // 2 ** 20} MB)")
        self.append(text)
        return text

    def tell_full(self):
        if not self.told_full:
            say(f"{PROG}: {self.path} is full, at {LARGEST_FILE // 2 ** 20} MB: it takes no "
                f"more answers. Start {PROG} with --results NEW_FILE to go on.")
            self.told_full = True

    def follow_the_path(self):
        """Takes in whatever was done to the file at the path since the last look: STARTED
        when the file was started anew (removed or emptied), CHANGED when its rows may have
        changed, else None."""
        ours = os.fstat(self.descriptor)
        try:
            now = os.stat(self.path, follow_symlinks=False)
        except FileNotFoundError:
            return self.start_again("was removed")
        if (now.st_dev, now.st_ino) == (ours.st_dev, ours.st_ino):
            if ours.st_size == 0:
                return self.start_again("was emptied")
            if ours.st_size != self.size:
                # Changed in place: the view is the file's again.
                self.size = ours.st_size
                self.end_a_cut_row()
                return CHANGED
            return None
        try:
            other = open_file(self.path) if stat.S_ISREG(now.st_mode) else None
        except OSError:
            other = None
        if other is not None and os.fstat(other).st_size == 0:
            os.close(other)
            return self.start_again("was emptied")
        if other is not None and header_of(other) == COLUMNS:
            return self.follow_a_save(adopt(other))
        if other is not None:
            os.close(other)
        self.move_aside()
        return None

    def switch_to(self, descriptor):
        # The folder's entry, which names the file now written to, reaches the disk before
        # any row written to it is acknowledged: else a row acknowledged could be in a file
        # that the path does not name after a power cut.
        os.close(self.descriptor)
        self.descriptor = descriptor
        self.size = os.fstat(descriptor).st_size
        sync_folder(self.path)

    def start_again(self, what):
        """The teacher removed or emptied the file: a new one with its header, without the
        rows before, for a new class."""
        try:
            descriptor = adopt(open_file(self.path, os.O_CREAT))
        except OSError:
            self.move_aside()
            return None
        self.switch_to(descriptor)
        if self.size == 0:
            self.start_with_header()
        say(f"{PROG}: {self.path} {what} while the room answered: a new class begins, its "
            "answers in a new file there, without the rows before.")
        return STARTED

    def follow_a_save(self, descriptor):
        """Another program saved the file anew, as an editor or a spreadsheet does: from now
        on the answers go to the new file, with the rows it lacks that came after it was
        read, those after the last row both files hold. Saved with its header alone, it was
        emptied."""
        # The keys' hashes, not the keys: a file of a term's rows takes a few megabytes.
        theirs = {key_of(row) for row in rows_of(descriptor)} - {None, key_of(COLUMNS)}
        lacking = []
        for row in self.rows():
            if key_of(row) in theirs:
                lacking = []
            elif key_of(row) is not None:
                lacking.append(row)
        self.switch_to(descriptor)
        self.end_a_cut_row()
        if not theirs:
            say(f"{PROG}: {self.path} was saved anew by another program with its header "
                "alone: a new class begins, its answers in it.")
            return STARTED
        if lacking:
            self.append(csv_text(lacking, guarded=False))
        again = (f"; {len(lacking)} rows it lacked, taken after it was read, are written again"
                 if lacking else "")
        say(f"{PROG}: {self.path} was saved anew by another program: the answers go on in "
            f"it{again}.")
        return CHANGED

    def move_aside(self):
        """The path names what is no answers' file: the answers go on in a new file beside
        it, a copy of the one written so far."""
        stem, extension = os.path.splitext(self.path)
        for number in range(1, 10000):
            path = f"{stem}-{number}{extension}"
            try:
                descriptor = open_file(path, os.O_CREAT | os.O_EXCL)
                break
            except FileExistsError:
                continue
        else:
            raise OSError(errno.EEXIST, f"no free name beside {self.path}")
        # Copied by hand: neither sendfile nor copy_file_range writes to a file opened to
        # append.
        for offset in range(0, self.size, 1 << 20):
            data = os.pread(self.descriptor, 1 << 20, offset)
            while data:
                data = data[os.write(descriptor, data):]
        os.fsync(descriptor)
        sync_folder(path)
        moved = self.path
        self.switch_to(descriptor)
        self.path = path
        self.paths.add(path)
        self.notice = (f"{moved} is no longer the answers' file: they go on in {path}, "
                       "with every row before.")
        say(f"{PROG}: {self.notice}")

    def holds(self, path):
        """Whether `path`, a file of the site, is the answers' file, one it was, or the
        lock or the key beside it."""
        return path in self.paths or path in (f"{self.named}.lock", f"{self.named}.key")
