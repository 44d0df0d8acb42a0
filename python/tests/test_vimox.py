"""The vimox module against the real vmxmk: the same frames, messages and result codes over the
examples and definitions generated from the schema, checks that predict vmxmk's code, decodes
that write back to the same frame, and frames that are broken or hostile."""

import json
import os
import random
import subprocess
from pathlib import Path

import pytest

import vimox

VMXMK = os.environ["VMXMK"]
VMFTOOL = os.environ["VMFTOOL"]
EXAMPLES = Path(os.environ["VMX_EXAMPLES_DIR"])
SAMPLE_XML = (EXAMPLES / "sample.xml").read_bytes()
SAMPLE_JPG = (EXAMPLES / "sample.jpg").read_bytes()
SCHEMA = vimox.schema()


def run_vmxmk(definition: bytes, photo, tmp: Path):
    """vmxmk's status, its output without the configuration file's line, and its frame."""
    (tmp / "def.xml").write_bytes(definition)
    out = tmp / "vmxmk.vmf"
    args = [VMXMK, "-if", str(tmp / "def.xml"), "-o", str(out)]
    if photo is not None:
        args += ["-ii", str(photo)]
    run = subprocess.run(args, capture_output=True, timeout=60)
    output = b"".join(
        line
        for line in run.stdout.splitlines(keepends=True)
        if not line.startswith(b"@vxf_read_config")
    )
    frame = out.read_bytes() if out.exists() else None
    return run.returncode if run.returncode < 128 else run.returncode - 256, output, frame


# --- definitions generated from the schema -------------------------------------------------


def value_text(param, rng: random.Random) -> str:
    kind = param["kind"]
    low, high = param.get("min", -1000), param.get("max", 1000)
    if kind == "int":
        return str(rng.choice([low, high, 0, 1, rng.randint(max(low, -500), min(high, 500))]))
    if kind == "float":
        return rng.choice(["0", "1.5", "-2.25", "100", "0.1", "1e3", "abc"])
    if kind == "choice":
        names = [c["name"] for c in param["choices"]]
        return rng.choice(names + [str(param["choices"][0]["value"])])
    if kind == "colour":
        return ",".join(str(rng.randint(0, 255)) for _ in range(rng.choice([3, 4, 4])))
    if kind == "intlist":
        return ",".join(str(rng.randint(-50, 50)) for _ in range(rng.randint(1, 6)))
    if kind == "kernel":
        side = rng.choice([1, 3, 5])
        return ",".join(str(rng.randint(-9, 9)) for _ in range(side * side))
    if kind == "text":
        limit = param.get("maxBytes", 40)
        return "".join(rng.choice("abc XYZ_-&<'\u00e9") for _ in range(rng.randint(0, limit + 2)))
    return "1"


def escaped(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace("'", "&apos;")


def action_xml(action, action_id: int, rng: random.Random) -> str:
    attributes, children = [f"name='{action['name']}'", f"id='{action_id}'"], {}
    for param in action.get("params", []):
        if not param.get("required") and rng.random() < 0.4:
            continue
        if param.get("required") and rng.random() < 0.03:
            continue  # vmxmk drops the action, or the definition fails
        text = escaped(value_text(param, rng))
        if param["where"] == "attribute":
            attributes.append(f"{param['path']}='{text}'")
        else:
            group, _, leaf = param["path"].rpartition("/")
            children.setdefault(group, []).append(f"<{leaf}>{text}</{leaf}>")
    if rng.random() < 0.05:
        children.setdefault("", []).append("<unknown>1</unknown>")
    body = "".join(children.pop("", []))
    body += "".join(f"<{g}>{''.join(c)}</{g}>" for g, c in children.items())
    return f"<action {' '.join(attributes)}>{body}</action>"


def generated_definition(seed: int) -> bytes:
    rng = random.Random(seed)
    header = "<version>1</version>" if rng.random() > 0.02 else "<version>2</version>"
    for field in SCHEMA["header"]["fields"]:
        if field.get("child") and field["child"] != "version" and rng.random() < 0.5:
            header += f"<{field['child']}>{escaped(value_text(field, rng))}</{field['child']}>"
    actions = rng.sample(SCHEMA["actions"], rng.randint(1, 6))
    ids = list(range(1, len(actions) + 1))
    elements = ""
    for _ in range(rng.choice([1, 1, 2, 5]) if rng.random() > 0.02 else 0):
        attrs = []
        for attribute in SCHEMA["element"]["attributes"]:
            if attribute["kind"] == "idlist":
                attrs.append(f"actions='{','.join(map(str, rng.sample(ids, rng.randint(0, len(ids)))))}'")
            elif attribute.get("nonZero") or rng.random() < 0.5:
                attrs.append(f"{attribute['name']}='{rng.randint(-5, 300) or 1}'")
        elements += f"<element {' '.join(attrs)}/>"
    body = "".join(action_xml(a, i, rng) for a, i in zip(actions, ids))
    line_end = "\r\n" if rng.random() < 0.1 else "\n"
    return line_end.join(
        ["<frame>", f"<header>{header}</header>", f"<elements>{elements}</elements>",
         f"<actions>{body}</actions>", "</frame>", ""]
    ).encode()


DEFINITIONS = [("sample", SAMPLE_XML, True)] + [
    (f"generated-{seed}", generated_definition(seed), seed % 4 != 0) for seed in range(300)
]


@pytest.mark.parametrize("name,definition,with_photo", DEFINITIONS, ids=[d[0] for d in DEFINITIONS])
def test_as_vmxmk(name, definition, with_photo, tmp_path):
    photo_path = tmp_path / "photo.jpg"
    photo_path.write_bytes(SAMPLE_JPG)
    code, output, frame = run_vmxmk(definition, photo_path if with_photo else None, tmp_path)

    # On disk: the code, the messages and the file, byte for byte.
    made = vimox.make(definition, photo_path if with_photo else None, tmp_path / "lib.vmf")
    assert made.code == code
    assert os.fsencode(made.messages).replace(b"lib.vmf", b"vmxmk.vmf") == output
    assert (tmp_path / "lib.vmf").exists() == (frame is not None)
    if frame is not None:
        assert (tmp_path / "lib.vmf").read_bytes() == frame

    # In memory, the photo's bytes given.
    if code == 0:
        assert vimox.compile(definition, SAMPLE_JPG if with_photo else None) == frame
    else:
        with pytest.raises(vimox.CompileError) as raised:
            vimox.compile(definition, SAMPLE_JPG if with_photo else None)
        assert raised.value.code == code

    assert vimox.check(definition).result_code == code

    if frame is not None:
        decoded = vimox.decode(frame)
        assert decoded["size"] == len(frame)
        assert (decoded["photo"] is not None) == with_photo
        assert vimox.photo(frame) == (SAMPLE_JPG if with_photo else None)
        assert vimox.compile(vimox.to_xml(frame), SAMPLE_JPG if with_photo else None) == frame


def test_decode_reads_values_by_name(tmp_path):
    frame = vimox.compile(SAMPLE_XML, SAMPLE_JPG)
    decoded = vimox.decode(frame)
    assert decoded["header"]["name"] == "Sample frame"
    assert decoded["header"]["image_width"] == 64
    blur, rgb = decoded["actions"][0], decoded["actions"][1]
    assert (blur["name"], blur["id"]) == ("gaussian_blur", 1)
    assert blur["params"]["radius"] == 2.5
    assert (rgb["params"]["red"], rgb["params"]["blue"]) == (20, -10)
    assert decoded["elements"][0]["fields"]["actions"] == [1, 2, 3]
    assert decoded["photo"]["size"] == len(SAMPLE_JPG)
    assert decoded["problems"] == []
    # The same document vmftool dump --json prints, but for the file's name.
    (tmp_path / "sample.vmf").write_bytes(frame)
    printed = subprocess.run([VMFTOOL, "dump", "--json", str(tmp_path / "sample.vmf")],
                             capture_output=True, check=True).stdout
    tool = json.loads(printed)
    tool.pop("file")
    assert tool == decoded


def test_errors_carry_code_and_message(tmp_path):
    cases = [
        (b"", 13, "Make: xml lose 'root' node!"),
        (b"<frame/>", 14, "Make: xml lose 'header' node!"),
        (SAMPLE_XML.replace(b"<version>1<", b"<version>7<"), 3,
         "Make: vmf header version(7) was invalid!"),
    ]
    for definition, code, first_line in cases:
        with pytest.raises(vimox.CompileError) as raised:
            vimox.compile(definition)
        assert raised.value.code == code
        assert raised.value.message.splitlines()[0] == first_line
        assert "@Make begin!" in raised.value.messages

    with pytest.raises(vimox.CompileError) as raised:
        vimox.compile(SAMPLE_XML, tmp_path / "missing.jpg")
    assert raised.value.code == 10
    with pytest.raises(vimox.CompileError) as raised:
        vimox.compile_to_file(SAMPLE_XML, tmp_path / "no" / "such" / "folder.vmf")
    assert raised.value.code == 1
    assert isinstance(raised.value, vimox.Error)

    diagnostics, code = vimox.check(b"<frame><header><version>1</version></header></frame>")
    assert code == 15
    assert any(d.severity == "error" and d.kind for d in diagnostics)


def hostile_frames():
    good = vimox.compile(SAMPLE_XML, SAMPLE_JPG)

    def with_word(offset, value, scrambled=True):
        word = (value ^ (0x5A5A5A5A if scrambled else 0)).to_bytes(4, "little")
        return good[:offset] + word + good[offset + 4:]

    rng = random.Random(21)
    yield "empty", b""
    yield "the magic alone", b"vimox"
    yield "header cut short", good[:200]
    yield "records cut short", good[:300]
    yield "photo cut short", good[:-1]
    yield "a byte after the photo", good + b"\0"
    yield "element size 2 GiB", with_word(253, 0x7FFFFFFF)
    yield "element size -1", with_word(253, 0xFFFFFFFF)
    yield "element count 2^31-1", with_word(13, 0x7FFFFFFF, scrambled=False)
    yield "image offset past the end", with_word(37, len(good) + 10, scrambled=False)
    yield "image size negative", with_word(41, 0x80000000, scrambled=False)
    for n in range(20):
        noisy = bytearray(good)
        for _ in range(8):
            noisy[rng.randrange(253, len(good) - len(SAMPLE_JPG))] ^= 1 << rng.randrange(8)
        yield f"flipped bits {n}", bytes(noisy)
    for n in range(10):
        yield f"random {n}", bytes(rng.randrange(256) for _ in range(rng.randrange(1, 600)))


@pytest.mark.parametrize("name,data", list(hostile_frames()))
def test_hostile_frames_raise_or_decode_cleanly(name, data):
    # Flipped bits may land where any value is sound; everything else must be refused.
    try:
        decoded = vimox.decode(data)
    except vimox.FrameError as error:
        assert error.code == -102 and error.message
        with pytest.raises(vimox.FrameError):
            vimox.to_xml(data)
        with pytest.raises(vimox.FrameError):
            vimox.photo(data)
        return
    assert name.startswith("flipped"), f"{name} decoded: {decoded['problems']}"
    assert vimox.photo(data) is not None


def test_schema_is_vmftools():
    printed = subprocess.run([VMFTOOL, "schema"], capture_output=True, check=True).stdout
    assert vimox.schema() == json.loads(printed)


def test_threads_share_the_module():
    # The lock is released during each call: threads decode and compile at once, each getting
    # the frames one thread gets, with buffers the others go on using.
    from concurrent.futures import ThreadPoolExecutor

    definitions = [generated_definition(seed) for seed in range(40)]
    photo = bytearray(SAMPLE_JPG)
    expected = [vimox.make(d, photo) for d in definitions]
    with ThreadPoolExecutor(max_workers=4) as pool:
        got = list(pool.map(lambda d: vimox.make(d, memoryview(photo)), definitions * 3))
    assert got == expected * 3


def test_arguments_that_are_not_what_they_stand_for_are_refused(tmp_path):
    # An int or a list is no definition or photo (bytes(10**10) would have made 10 GB of zeros);
    # a name with a zero byte would be cut there by the library and name another file.
    (tmp_path / "sample.jpg").write_bytes(SAMPLE_JPG)
    refused = [
        (TypeError, lambda: vimox.compile(10**10)),
        (TypeError, lambda: vimox.compile([60, 102, 47, 62])),
        (TypeError, lambda: vimox.make(SAMPLE_XML, 7)),
        (TypeError, lambda: vimox.make(SAMPLE_XML, [1, 2, 3])),
        (TypeError, lambda: vimox.check(12)),
        (TypeError, lambda: vimox.decode(12)),
        (TypeError, lambda: vimox.compile_to_file(SAMPLE_XML, None)),
        (ValueError, lambda: vimox.compile(SAMPLE_XML, str(tmp_path / "sample.jpg") + "\0/x")),
        (ValueError, lambda: vimox.compile_to_file(SAMPLE_XML, str(tmp_path / "a.vmf") + "\0b")),
        (TypeError, lambda: vimox._vimox.compile(SAMPLE_XML, None, "sample.jpg", None)),
        (ValueError, lambda: vimox._vimox.compile(SAMPLE_XML, None, b"sample.jpg\0x", None)),
        (ValueError, lambda: vimox._vimox.compile(SAMPLE_XML, None, None, b"a.vmf\0b")),
    ]
    for error, call in refused:
        with pytest.raises(error):
            call()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["sample.jpg"]
    # What holds bytes still passes, without a copy.
    assert vimox.compile(memoryview(bytearray(SAMPLE_XML)), bytearray(SAMPLE_JPG)) == vimox.compile(
        SAMPLE_XML, SAMPLE_JPG
    )


def test_definitions_photos_and_frames_come_as_text_bytes_paths_or_files(tmp_path):
    # A Path is the file at that path, never the text of its name; a str is text unless it goes
    # through definition_path; bytes are always content.
    xml, jpg = tmp_path / "frame.xml", tmp_path / "photo.jpg"
    xml.write_bytes(SAMPLE_XML)
    jpg.write_bytes(SAMPLE_JPG)
    expected = vimox.compile(SAMPLE_XML, SAMPLE_JPG)
    with open(xml, "rb") as xml_file, open(jpg, "rb") as jpg_file:
        made = [
            vimox.compile(SAMPLE_XML.decode(), jpg),
            vimox.compile(xml, str(jpg)),
            vimox.compile(xml_file, jpg_file),
            vimox.compile(definition_path=str(xml), photo=jpg),
            vimox.compile(definition_path=xml, photo=SAMPLE_JPG),
        ]
    assert made == [expected] * len(made)
    assert vimox.check(xml).result_code == vimox.check(definition_path=str(xml)).result_code == 0

    (tmp_path / "frame.vmf").write_bytes(expected)
    with open(tmp_path / "frame.vmf", "rb") as frame_file:
        assert vimox.decode(frame_file) == vimox.decode(tmp_path / "frame.vmf") == vimox.decode(expected)
    assert vimox.photo(tmp_path / "frame.vmf") == SAMPLE_JPG
    assert vimox.to_xml(tmp_path / "frame.vmf") == vimox.to_xml(expected)

    with open(xml, "r") as text_file:
        with pytest.raises(TypeError, match="binary mode"):
            vimox.compile(text_file)
    with pytest.raises(TypeError, match="not both"):
        vimox.compile(SAMPLE_XML, definition_path=xml)
    with pytest.raises(FileNotFoundError):
        vimox.compile(tmp_path / "missing.xml")
    with pytest.raises(TypeError):
        vimox.decode(str(tmp_path / "frame.vmf"))  # a frame is bytes; its path comes as a Path


def every_error():
    return [
        vimox.Error(-103, "x"),
        vimox.CompileError(14, "@Make begin!\nMake: xml lose 'header' node!\n"),
        vimox.PhotoNotFoundError(10, "Make: no photo\n", "/tmp/p.jpg"),
        vimox.FrameError(-102, "5: error: short"),
    ]


@pytest.mark.parametrize("error", every_error(), ids=lambda e: type(e).__name__)
def test_errors_pickle_and_show_their_code(error):
    import pickle

    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error)
    assert (copy.code, copy.message, copy.args) == (error.code, error.message, error.args)
    assert vars(copy) == vars(error)
    assert str(error.code) in str(error) and error.message.splitlines()[-1] in str(error)
    assert repr(error).startswith(type(error).__name__ + f"({error.code}, ")


def test_errors_cross_from_worker_processes():
    from concurrent.futures import ProcessPoolExecutor

    with ProcessPoolExecutor(max_workers=1) as pool:
        with pytest.raises(vimox.FrameError) as raised:
            pool.submit(vimox.decode, b"junk").result(timeout=120)
        assert raised.value.code == -102 and raised.value.message
        with pytest.raises(vimox.CompileError) as raised:
            pool.submit(vimox.compile, "<frame/>").result(timeout=120)
        assert raised.value.code == 14


def test_a_missing_photo_is_a_file_not_found(tmp_path):
    missing = tmp_path / "missing.jpg"
    for call in (lambda: vimox.compile(SAMPLE_XML, missing),
                 lambda: vimox.compile_to_file(SAMPLE_XML, tmp_path / "a.vmf", str(missing))):
        with pytest.raises(FileNotFoundError) as raised:
            call()
        error = raised.value
        assert isinstance(error, vimox.CompileError) and error.code == 10
        assert (error.errno, error.filename) == (2, str(missing))
    assert vimox.make(SAMPLE_XML, missing).code == 10  # make reports, never raises


def test_star_import_leaves_the_builtin_compile():
    names: dict = {}
    exec("from vimox import *", names)
    assert "compile" not in names and "decode" in names
    assert all(hasattr(vimox, name) for name in vimox.__all__)
