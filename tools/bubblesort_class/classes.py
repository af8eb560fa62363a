"""The class key, FILE.key beside the answers' file: the key that signs each student's token,
and the number of the current class, so that both outlive a restart.

A student is made by the server: a random id, and a token that only this key makes, over
the class and the id. A page cannot then send answers for a student it was not given, nor
for a class that has ended."""

import errno
import hashlib
import hmac
import json
import os
import secrets
import stat

from . import CannotServe
from .store import sync_folder

KEY_BYTES = 32


def token_of(key, class_number, identity):
    """The student's token: the HMAC-SHA256 of "CLASS:ID", in lowercase hexadecimal."""
    return hmac.new(key, f"{class_number}:{identity}".encode("ascii"),
                    hashlib.sha256).hexdigest()


def new_student(key, class_number):
    identity = secrets.token_hex(16)
    return {"id": identity, "token": token_of(key, class_number, identity)}


def token_fits(key, class_number, identity, token):
    """Whether `token` is the one this key makes for the student, compared in constant time
    so that its answer tells nothing of how much of it is right."""
    return hmac.compare_digest(token_of(key, class_number, identity), token)


class ClassKey:
    """FILE.key: its key, and the class it names, written anew whenever the class changes."""

    def __init__(self, path, key, class_number, made):
        self.path = path
        self.key = key
        self.class_number = class_number
        # Made at this start: no token handed out before can fit it.
        self.made = made

    @classmethod
    def open(cls, answers):
        path = f"{answers}.key"
        try:
            descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
        except FileNotFoundError:
            return cls(path, secrets.token_bytes(KEY_BYTES), 0, made=True)
        except OSError as error:
            if error.errno == errno.ELOOP:
                raise CannotServe(f"--results {answers}: its key, {path}, is a symbolic link; "
                                  "remove it") from None
            raise CannotServe(f"--results {answers}: its key, {path}: {error.strerror}") from None
        try:
            if not stat.S_ISREG(os.fstat(descriptor).st_mode):
                raise CannotServe(f"--results {answers}: its key, {path}, is not a file")
            text = os.read(descriptor, 4096)
        finally:
            os.close(descriptor)
        try:
            kept = json.loads(text)
            key = bytes.fromhex(kept["key"])
            class_number = kept["class"]
            if len(key) != KEY_BYTES or type(class_number) is not int or class_number < 0:
                raise ValueError("out of bounds")
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            raise CannotServe(f"--results {answers}: its key, {path}, is not one this program "
                              "wrote; remove it, and a new class starts") from None
        return cls(path, key, class_number, made=False)

    def write(self, class_number):
        """Keeps `class_number` as the current class: a new file, synced, renamed over the
        old one and the folder synced, so that the key file is always whole."""
        text = json.dumps({"key": self.key.hex(), "class": class_number}).encode("ascii")
        folder, name = os.path.split(self.path)
        temporary = os.path.join(folder, f".{name}.{secrets.token_hex(4)}")
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW
                             | os.O_CLOEXEC, 0o600)
        try:
            os.fchmod(descriptor, 0o600)
            while text:
                text = text[os.write(descriptor, text):]
            os.fsync(descriptor)
        except BaseException:
            os.close(descriptor)
            os.unlink(temporary)
            raise
        os.close(descriptor)
        # A rename replaces a link at the path, never the file it leads to.
        os.replace(temporary, self.path)
        sync_folder(self.path)
        self.class_number = class_number

    def student(self, class_number):
        return new_student(self.key, class_number)

    def fits(self, class_number, identity, token):
        return token_fits(self.key, class_number, identity, token)

