"""Vimox frame files from Python: compile, check, decode and write back definitions.

The work is done by libvimox, the code vmxmk and vmftool are built from, so a frame compiled here
is the one vmxmk writes, byte for byte, and a check predicts vmxmk's result code. Every function
keeps nothing between calls and releases the interpreter lock while it works: threads compile in
parallel.

>>> import vimox
>>> frame = vimox.compile(open("sample.xml", "rb").read(), open("sample.jpg", "rb").read())
>>> vimox.decode(frame)["actions"][0]["name"]
'gaussian_blur'
"""

from __future__ import annotations

import json
import os
from typing import Any, NamedTuple, Optional, Union

from . import _vimox

__all__ = [
    "CheckResult",
    "CompileError",
    "Diagnostic",
    "Error",
    "FrameError",
    "Made",
    "check",
    "compile",
    "compile_to_file",
    "decode",
    "make",
    "photo",
    "schema",
    "to_xml",
]

__version__: str = _vimox.version()

Definition = Union[str, bytes, bytearray, memoryview]
Photo = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", None]

_DAMAGED = -102


class Error(Exception):
    """A frame could not be made or read. `code` is vmxmk's result code (compiles) or the
    library's (-102: a damaged frame); `message` says why."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code
        self.message = message


class CompileError(Error):
    """vmxmk's result code was not 0. `messages` is everything vmxmk would have printed."""

    def __init__(self, code: int, messages: str) -> None:
        failures = [line for line in messages.splitlines() if line and not line.startswith("@")]
        super().__init__(code, "\n".join(failures) or f"vmxmk result code {code}")
        self.messages = messages


class FrameError(Error):
    """The bytes are not a sound frame file; `message` lists the problems, each at its offset."""


class Diagnostic(NamedTuple):
    """One finding of a check."""

    severity: str  # "error": vmxmk fails; "warning": vmxmk passes it over
    line: int  # 1-based; 0 when the finding has no place in the text
    column: int
    kind: str  # a stable identifier, such as "unknown-child"
    message: str


class CheckResult(NamedTuple):
    """The findings in the order of their place, and the result code vmxmk would give."""

    diagnostics: list[Diagnostic]
    result_code: int


class Made(NamedTuple):
    """A compile's outcome as vmxmk reports it: result code, frame (None unless the code is 0 and
    it was made in memory) and the messages vmxmk prints."""

    code: int
    frame: Optional[bytes]
    messages: str


def _bytes_like(value: Any, what: str) -> memoryview:
    # Only what holds bytes: bytes(10**10) would make ten gigabytes of zeros, and bytes([1, 2]) a
    # definition nobody wrote. The view copies nothing.
    if isinstance(value, (int, list, tuple)):
        raise TypeError(f"{what} must be bytes-like or str, not {type(value).__name__}")
    try:
        return memoryview(value)
    except TypeError:
        raise TypeError(f"{what} must be bytes-like or str, not {type(value).__name__}") from None


# Texts the library gives back hold bytes that are not UTF-8 as surrogates (a text cut at its
# field's size inside a character, say); encoding them back the same way gives the same bytes.
def _definition(definition: Definition) -> Union[bytes, memoryview]:
    if isinstance(definition, str):
        return definition.encode("utf-8", "surrogateescape")
    return _bytes_like(definition, "definition")


def _path(path: Union[str, "os.PathLike[str]"], what: str) -> bytes:
    # The library reads names up to their first zero byte: "a.jpg\0/etc/passwd" would be a.jpg.
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"{what} contains a zero byte")
    return encoded


def _photo(photo: Photo) -> tuple[Any, Optional[bytes]]:
    if photo is None:
        return None, None
    if isinstance(photo, (str, os.PathLike)):
        return None, _path(photo, "photo path")
    return _bytes_like(photo, "photo"), None


def make(definition: Definition, photo: Photo = None, output: Union[str, "os.PathLike[str]", None] = None) -> Made:
    """Compiles as vmxmk does and reports as it does, without raising for a result code.

    `definition` is the text of a definition file (read as vmxmk reads one: to its first zero
    byte, line ends normalised). `photo` is the photo's bytes, or a path to it, or None for a
    frame without one. With `output`, the frame is written to that file as vmxmk writes it
    (complete or not at all); without it, it is returned. Messages name a definition, photo or
    frame held in memory "(memory)".

    A definition or photo that is neither text nor bytes-like (an int, a list) raises TypeError;
    a path with a zero byte in it raises ValueError.
    """
    photo_bytes, photo_path = _photo(photo)
    target = None if output is None else _path(output, "output")
    return Made(*_vimox.compile(_definition(definition), photo_bytes, photo_path, target))


def compile(definition: Definition, photo: Photo = None) -> bytes:
    """The frame file's bytes, vmxmk's own; raises CompileError when vmxmk would fail."""
    made = make(definition, photo)
    if made.code != 0 or made.frame is None:
        raise CompileError(made.code, made.messages)
    return made.frame


def compile_to_file(definition: Definition, output: Union[str, "os.PathLike[str]"], photo: Photo = None) -> str:
    """Writes the frame file at `output`; returns vmxmk's messages, raises CompileError. An output
    of None raises TypeError: there would be nothing written and nothing to return."""
    if output is None:
        raise TypeError("compile_to_file needs an output path, not None")
    made = make(definition, photo, output)
    if made.code != 0:
        raise CompileError(made.code, made.messages)
    return made.messages


def check(definition: Definition) -> CheckResult:
    """What vmftool check finds: errors (vmxmk fails), warnings (vmxmk passes over them) and the
    result code vmxmk would give with a readable photo and output."""
    code, found = _vimox.check(_definition(definition))
    return CheckResult([Diagnostic(*d) for d in found], code)


def _each_object(value: dict[str, Any]) -> dict[str, Any]:
    # Called for every object the parser makes: a call into Python lets the interpreter hand the
    # lock to another thread while a large frame's text is turned into objects, which in one call
    # would hold it for as long as the whole parse takes (a second for 100,000 actions).
    return value


def _problems(decoded: dict[str, Any]) -> str:
    return "\n".join(
        f"{p['offset']}: {p['severity']}: {p['message']}" for p in decoded.get("problems", [])
    )


def decode(data: Union[bytes, bytearray, memoryview]) -> dict[str, Any]:
    """The frame decoded: "size", "header" (fields by name), "elements" and "actions" (offset,
    size, values by name: numbers, texts, choices by name, lists), "photo" (offset and size, or
    None) and "problems" (warnings only). Raises FrameError when the structure does not add up;
    untrusted bytes are safe to give."""
    status, text = _vimox.decode(data)
    decoded = json.loads(text, object_hook=_each_object)
    decoded.pop("file", None)
    if status == _DAMAGED:
        raise FrameError(status, _problems(decoded))
    return decoded


def to_xml(data: Union[bytes, bytearray, memoryview]) -> str:
    """A definition that compiles, with the frame's own photo, back to the same bytes. Raises
    FrameError for a damaged frame."""
    status, xml, notes = _vimox.to_xml(data)
    if status == _DAMAGED:
        raise FrameError(status, notes.rstrip("\n"))
    return xml


def photo(data: Union[bytes, bytearray, memoryview]) -> Optional[bytes]:
    """The photo the frame embeds, unscrambled, or None. Raises FrameError for a damaged frame."""
    status, embedded = _vimox.photo(data)
    if status == _DAMAGED:
        raise FrameError(status, "the frame file is damaged")
    return embedded


def schema() -> dict[str, Any]:
    """The definition format: the header, the element attributes and every action with its
    parameters, as vmftool schema prints it."""
    return json.loads(_vimox.schema())
