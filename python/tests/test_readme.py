"""The README's C and Python examples, as a reader would copy them."""

import os
import re
import subprocess
import sys
from pathlib import Path

README = Path(os.environ["VMX_README"]).read_text()
PROJECT = Path(os.environ["VMX_README"]).parent


def example(language: str) -> str:
    blocks = re.findall(rf"^```{language}\n(.*?)^```$", README, re.S | re.M)
    assert len(blocks) == 1, f"the README holds {len(blocks)} {language} examples"
    return blocks[0]


def test_c_example_compiles_the_sample(tmp_path):
    (tmp_path / "demo.c").write_text(example("c"))
    library = os.environ["VIMOX_LIBRARY_DIR"]
    subprocess.run(
        [os.environ.get("VIMOX_CC", "cc"), *os.environ.get("VIMOX_CFLAGS", "").split(),
         "-Wall", "-Wextra", "-Werror", str(tmp_path / "demo.c"), "-o", str(tmp_path / "demo"),
         "-I", os.environ["VIMOX_INCLUDE_DIR"], "-L", library, "-lvimox",
         f"-Wl,-rpath,{library}"],
        check=True)
    run = subprocess.run(
        [str(tmp_path / "demo"), "examples/sample.xml", "examples/sample.jpg",
         str(tmp_path / "sample.vmf")], cwd=PROJECT, capture_output=True, text=True)
    assert (run.returncode, run.stdout, run.stderr) == (0, "result code 0\n", "")
    subprocess.run([os.environ["VMXMK"], "-if", "examples/sample.xml", "-ii",
                    "examples/sample.jpg", "-o", str(tmp_path / "vmxmk.vmf")],
                   cwd=PROJECT, check=True, capture_output=True)
    assert (tmp_path / "sample.vmf").read_bytes() == (tmp_path / "vmxmk.vmf").read_bytes()


def test_python_example_prints_what_the_readme_says():
    printed = README.split("```python\n", 1)[1].split("which prints\n\n", 1)[1]
    expected = "".join(line[4:] + "\n" for line in printed.split("\n\n", 1)[0].splitlines())
    run = subprocess.run([sys.executable, "-c", example("python")], cwd=PROJECT,
                         capture_output=True, text=True)
    assert (run.returncode, run.stderr) == (0, "")
    assert run.stdout == expected
