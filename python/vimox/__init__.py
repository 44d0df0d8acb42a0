"""Vimox frame files from Python: compile, check, decode and write back definitions.

The work is done by libvimox, the code vmxmk and vmftool are built from, so a frame compiled here
is the one vmxmk writes, byte for byte, and a check predicts vmxmk's result code. Every function
keeps nothing between calls and releases the interpreter lock while it works: threads compile in
parallel.

What the arguments may be:

- a definition: a `str` holds its text, so does a bytes-like object; a `pathlib.Path` (any
  `os.PathLike`) or a binary file object is read; a path given as a `str` goes through the
  `definition_path` keyword, since a `str` in the first place is always the text itself;
- a photo: a bytes-like object holds its content (never its name), a `str` or `os.PathLike` is
  its path, a binary file object is read; None is a frame without a photo;
- a frame (decode, to_xml, photo): a bytes-like object, an `os.PathLike` or a binary file object.

>>> import vimox
>>> frame = vimox.compile(open("sample.xml", "rb"), open("sample.jpg", "rb"))
>>> vimox.decode(frame)["actions"][0]["name"]
'gaussian_blur'
"""

from __future__ import annotations

import errno
import json
import os
from typing import Any, List, NamedTuple, Optional, Protocol, TypedDict, Union, cast

from . import _vimox

# compile stays out of the names `from vimox import *` brings in: there it would hide the builtin
# of the same name. It is used as vimox.compile.
__all__ = [
    "CheckResult",
    "CompileError",
    "Decoded",
    "Diagnostic",
    "Error",
    "FrameError",
    "Made",
    "PhotoNotFoundError",
    "Schema",
    "check",
    "compile_to_file",
    "decode",
    "make",
    "photo",
    "schema",
    "to_xml",
]

__version__: str = _vimox.version()

_DAMAGED = -102
_PHOTO_MISSING = 10  # vmxmk's result code for a photo that does not exist


class Readable(Protocol):
    """A binary file object, open for reading: its read() gives the rest of its bytes."""

    def read(self) -> bytes: ...


Buffer = Union[bytes, bytearray, memoryview]
StrPath = Union[str, "os.PathLike[str]"]
Definition = Union[str, Buffer, "os.PathLike[str]", Readable]
Photo = Union[Buffer, StrPath, Readable, None]
Frame = Union[Buffer, "os.PathLike[str]", Readable]


class Error(Exception):
    """A frame could not be made or read. `code` is vmxmk's result code (compiles) or the
    library's (-102: a damaged frame); `message` says why. Instances pickle, so that they cross
    from a worker process to the one that waits for its result."""

    code: int
    message: str

    def __init__(self, code: int, message: str) -> None:
        # Exception.__init__ by name: in a class that also derives from OSError the next
        # __init__ would read the code as an errno.
        Exception.__init__(self, code, message)
        self.code = code
        self.message = message

    def __str__(self) -> str:
        return f"[code {self.code}] {self.message}"

    def __reduce__(self) -> tuple[Any, ...]:
        # The arguments the instance was made with rebuild it; its attributes come back too.
        return (type(self), self.args, self.__dict__)


class CompileError(Error):
    """vmxmk's result code was not 0. `messages` is everything vmxmk would have printed;
    `message` its lines that say what failed."""

    messages: str

    def __init__(self, code: int, messages: str) -> None:
        failures = [line for line in messages.splitlines() if line and not line.startswith("@")]
        super().__init__(code, "\n".join(failures) or f"vmxmk result code {code}")
        self.args = (code, messages)
        self.messages = messages


class PhotoNotFoundError(CompileError, FileNotFoundError):
    """The photo named by its path does not exist (vmxmk's result code 10). Also a
    FileNotFoundError, with `filename` the photo's path, as an open() of it would raise."""

    def __init__(self, code: int, messages: str, filename: Optional[str] = None) -> None:
        super().__init__(code, messages)
        self.args = (code, messages, filename)
        self.errno = errno.ENOENT
        self.strerror = os.strerror(errno.ENOENT)
        self.filename = filename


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

    diagnostics: List[Diagnostic]
    result_code: int


class Made(NamedTuple):
    """A compile's outcome as vmxmk reports it: result code, frame (None unless the code is 0 and
    it was made in memory) and the messages vmxmk prints."""

    code: int
    frame: Optional[bytes]
    messages: str


# What decode returns. Values are typed by the schema: numbers, texts, choices by name, lists.
Value = Union[int, float, str, List[int], List[float]]


class Element(TypedDict):
    offset: int
    size: int
    fields: dict[str, Value]


class Action(TypedDict):
    offset: int
    size: int
    name: str
    type: int
    id: int
    params: dict[str, Value]


class Place(TypedDict):
    offset: int
    size: int


class Problem(TypedDict):
    offset: int
    severity: str  # "error" or "warning"
    message: str


class Decoded(TypedDict):
    size: int
    header: dict[str, Union[int, str]]
    elements: List[Element]
    actions: List[Action]
    photo: Optional[Place]
    problems: List[Problem]


# What schema returns: the definition format. Keys a field or parameter has only in some cases
# (limits, defaults, choices) are optional.
class Words(TypedDict):
    label: str
    description: str


class Choice(TypedDict):
    name: str
    value: int


class _Field(TypedDict):
    name: str
    words: dict[str, Words]  # by language: "en", "zh"


class HeaderField(_Field, total=False):
    offset: int
    width: int
    storage: str
    kind: str
    child: str
    fixed: Union[int, str]
    default: int
    maxBytes: int
    required: int


class ElementAttribute(_Field, total=False):
    kind: str
    storage: str
    offset: int
    default: int
    min: int
    max: int
    nonZero: bool


class Param(_Field, total=False):
    path: str
    where: str  # "attribute" or "child"
    kind: str
    storage: str
    offset: int
    default: Union[int, float, str]
    min: Union[int, float]
    max: Union[int, float]
    required: bool
    choices: List[Choice]
    maxBytes: int
    sizeParam: str
    colourOrder: List[int]
    numbersAllowed: bool
    override: bool


class SchemaAction(_Field):
    type: int
    family: str
    size: int
    variableSize: bool
    params: List[Param]


class SchemaHeader(TypedDict):
    size: int
    fields: List[HeaderField]


class SchemaElement(TypedDict):
    maxCount: int
    recordBase: int
    maxIds: int
    tokenChars: int
    attributes: List[ElementAttribute]


class _Rule(TypedDict):
    id: str
    kind: str
    level: str
    result: int
    what: str
    limits: dict[str, int]


class Rule(_Rule, total=False):
    param: str  # the parameter a rule about one parameter's value is for


class ResultCode(TypedDict):
    code: int
    meaning: str


class Schema(TypedDict):
    format: str
    formatVersion: int
    scrambleMask: int
    header: SchemaHeader
    element: SchemaElement
    actions: List[SchemaAction]
    rules: List[Rule]
    resultCodes: List[ResultCode]


def _content(value: object, what: str) -> Optional[memoryview]:
    """A bytes-like value's view (copying nothing), or the bytes a binary file object gives; None
    for anything else."""
    # Only what holds bytes: bytes(10**10) would make ten gigabytes of zeros, and bytes([1, 2]) a
    # definition nobody wrote.
    if isinstance(value, (int, list, tuple)):
        return None
    try:
        return memoryview(value)  # type: ignore[arg-type]
    except TypeError:
        pass
    read = getattr(value, "read", None)
    if not callable(read):
        return None
    data = read()
    if isinstance(data, str):
        raise TypeError(f"{what} needs a file opened in binary mode, not text mode")
    try:
        return memoryview(data)
    except TypeError:
        raise TypeError(f"{what}: read() gave {type(data).__name__}, not bytes") from None


def _path(path: StrPath, what: str) -> bytes:
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"{what} must be str or os.PathLike, not {type(path).__name__}")
    # The library reads names up to their first zero byte: "a.jpg\0/etc/passwd" would be a.jpg.
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"{what} contains a zero byte")
    return encoded


def _read(path: StrPath, what: str) -> bytes:
    _path(path, what)  # refuses a zero byte; open() then names the file as it was given
    with open(path, "rb") as file:
        return file.read()


def _refused(value: object, what: str, allowed: str) -> TypeError:
    return TypeError(f"{what} must be {allowed}, not {type(value).__name__}")


# Texts the library gives back hold bytes that are not UTF-8 as surrogates (a text cut at its
# field's size inside a character, say); encoding them back the same way gives the same bytes.
def _definition(
    definition: Optional[Definition], definition_path: Optional[StrPath]
) -> Union[bytes, memoryview]:
    if definition_path is not None:
        if definition is not None:
            raise TypeError("give a definition or a definition_path, not both")
        return _read(definition_path, "definition_path")
    if isinstance(definition, str):
        return definition.encode("utf-8", "surrogateescape")
    if isinstance(definition, os.PathLike):
        return _read(definition, "definition")
    content = _content(definition, "definition")
    if content is None:
        raise _refused(definition, "definition",
                       "str text, bytes-like, os.PathLike or a binary file object")
    return content


def _photo(photo: Photo) -> tuple[Optional[memoryview], Optional[bytes]]:
    """The photo's content, or its path for the library to read as vmxmk does."""
    if photo is None:
        return None, None
    if isinstance(photo, (str, os.PathLike)):
        return None, _path(photo, "photo path")
    content = _content(photo, "photo")
    if content is None:
        raise _refused(photo, "photo", "bytes-like, str or os.PathLike path, or a binary file object")
    return content, None


def _frame(frame: Frame) -> Union[bytes, memoryview]:
    if isinstance(frame, os.PathLike):
        return _read(frame, "frame")
    content = _content(frame, "frame")
    if content is None:
        raise _refused(frame, "frame", "bytes-like, os.PathLike or a binary file object")
    return content


def make(
    definition: Optional[Definition] = None,
    photo: Photo = None,
    output: Optional[StrPath] = None,
    *,
    definition_path: Optional[StrPath] = None,
) -> Made:
    """Compiles as vmxmk does and reports as it does, without raising for a result code.

    `definition` is the definition's text (`str` or bytes, read as vmxmk reads a definition file:
    to its first zero byte, line ends normalised), or an `os.PathLike` or binary file object to
    read it from; `definition_path` names its file by a `str` or `os.PathLike` instead. `photo`
    is the photo's content (bytes-like: bytes are always content, never a name), its path (`str`
    or `os.PathLike`), a binary file object, or None for a frame without one. With `output`, the
    frame is written to that file as vmxmk writes it (complete or not at all); without it, it is
    returned. Messages name a definition, photo or frame held in memory "(memory)"; a definition
    read from a file is held in memory.

    An argument of another type (an int, a list, a file in text mode) raises TypeError; a path
    with a zero byte in it raises ValueError; a definition file that cannot be read raises
    OSError (FileNotFoundError when it is missing). A missing photo is vmxmk's result code 10.
    """
    text = _definition(definition, definition_path)
    photo_bytes, photo_path = _photo(photo)
    target = None if output is None else _path(output, "output")
    return Made(*_vimox.compile(text, photo_bytes, photo_path, target))


def _failed(made: Made, photo: Photo) -> CompileError:
    if made.code == _PHOTO_MISSING and isinstance(photo, (str, os.PathLike)):
        return PhotoNotFoundError(made.code, made.messages, os.fsdecode(photo))
    return CompileError(made.code, made.messages)


def compile(
    definition: Optional[Definition] = None,
    photo: Photo = None,
    *,
    definition_path: Optional[StrPath] = None,
) -> bytes:
    """The frame file's bytes, vmxmk's own. Takes its arguments as make() does; raises
    CompileError when vmxmk would fail, PhotoNotFoundError (also a FileNotFoundError) when the
    photo's path names no file."""
    made = make(definition, photo, definition_path=definition_path)
    if made.code != 0 or made.frame is None:
        raise _failed(made, photo)
    return made.frame


def compile_to_file(
    definition: Optional[Definition],
    output: StrPath,
    photo: Photo = None,
    *,
    definition_path: Optional[StrPath] = None,
) -> str:
    """Writes the frame file at `output`; returns vmxmk's messages, raises CompileError (and
    PhotoNotFoundError) as compile() does. An output of None raises TypeError: there would be
    nothing written and nothing to return."""
    if output is None:
        raise TypeError("compile_to_file needs an output path, not None")
    made = make(definition, photo, output, definition_path=definition_path)
    if made.code != 0:
        raise _failed(made, photo)
    return made.messages


def check(
    definition: Optional[Definition] = None, *, definition_path: Optional[StrPath] = None
) -> CheckResult:
    """What vmftool check finds: errors (vmxmk fails), warnings (vmxmk passes over them) and the
    result code vmxmk would give with a readable photo and output. The definition is given as
    to make()."""
    code, found = _vimox.check(_definition(definition, definition_path))
    return CheckResult([Diagnostic(*d) for d in found], code)


def _each_object(value: dict[str, Any]) -> dict[str, Any]:
    # Called for every object the parser makes: a call into Python lets the interpreter hand the
    # lock to another thread while a large frame's text is turned into objects, which in one call
    # would hold it for as long as the whole parse takes (a second for 100,000 actions).
    return value


def _problems(decoded: Decoded) -> str:
    return "\n".join(f"{p['offset']}: {p['severity']}: {p['message']}" for p in decoded["problems"])


def decode(data: Frame) -> Decoded:
    """The frame decoded: "size", "header" (fields by name), "elements" and "actions" (offset,
    size, values by name: numbers, texts, choices by name, lists), "photo" (offset and size, or
    None) and "problems" (warnings only). Raises FrameError when the structure does not add up;
    untrusted bytes are safe to give."""
    status, text = _vimox.decode(_frame(data))
    parsed = json.loads(text, object_hook=_each_object)
    parsed.pop("file", None)
    decoded = cast(Decoded, parsed)
    if status == _DAMAGED:
        raise FrameError(status, _problems(decoded))
    return decoded


def to_xml(data: Frame) -> str:
    """A definition that compiles, with the frame's own photo, back to the same bytes. Raises
    FrameError for a damaged frame."""
    status, xml, notes = _vimox.to_xml(_frame(data))
    if status == _DAMAGED:
        raise FrameError(status, notes.rstrip("\n"))
    return xml


def photo(data: Frame) -> Optional[bytes]:
    """The photo the frame embeds, unscrambled, or None. Raises FrameError for a damaged frame."""
    status, embedded = _vimox.photo(_frame(data))
    if status == _DAMAGED:
        raise FrameError(status, "the frame file is damaged")
    return embedded


def schema() -> Schema:
    """The definition format: the header, the element attributes and every action with its
    parameters, as vmftool schema prints it."""
    return cast(Schema, json.loads(_vimox.schema()))
