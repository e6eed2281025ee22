"""The kavrin package as a script uses it, installed into a new virtual environment.

    KAVRIN_LIBRARY=... KAVRIN_DEMO=demo.mod KAVRIN_EXPECTED_KV=demo.kv KAVRIN_VERSION=1.0.0 \
        python -m unittest discover -s tests
KAVRIN_EXPECTED_KV is the demo module as the kavrin program converts it.
"""
import json
import os
import subprocess
import sys
import unittest

import kavrin


def read(path):
    with open(path, "rb") as f:
        return f.read()


def module_with(sample_words=100, orders=(0,), cut=0):
    """A small MOD image: one sample, empty patterns, the orders given."""
    image = bytearray(1084)
    image[0:6] = b"python"
    image[20:24] = b"tone"
    image[42:44] = sample_words.to_bytes(2, "big")
    image[45] = 64
    image[48:50] = (1).to_bytes(2, "big")  # no loop
    image[950] = len(orders)
    for k, order in enumerate(orders):
        image[952 + k] = order
    image[1080:1084] = b"M.K."
    image += bytes(1024 * (max(orders) + 1))
    image += bytes(2 * sample_words)
    return bytes(image[:len(image) - cut])


class Package(unittest.TestCase):
    demo = read(os.environ["KAVRIN_DEMO"])

    def test_version_is_the_librarys(self):
        self.assertEqual(kavrin.version(), os.environ["KAVRIN_VERSION"])

    def test_convert_writes_what_the_program_writes(self):
        conversion = kavrin.convert(self.demo)
        self.assertEqual(conversion.kv, read(os.environ["KAVRIN_EXPECTED_KV"]))
        self.assertEqual([(n.kind, n.effect) for n in conversion.notes][0], ("effect", 4))
        self.assertIn("vibrato", conversion.notes[0].text)
        self.assertEqual(kavrin.convert(bytearray(self.demo)).kv, conversion.kv)
        self.assertEqual(kavrin.convert(memoryview(self.demo)).kv, conversion.kv)

    def test_failures_are_exceptions_with_the_reason(self):
        with self.assertRaises(kavrin.NotAModule) as caught:
            kavrin.convert(b"x" * 2000)
        self.assertIn("not a MOD module", str(caught.exception))
        with self.assertRaises(kavrin.Refused) as caught:
            kavrin.convert(module_with(sample_words=32768))
        self.assertIn("65534", str(caught.exception))
        kv = bytearray(kavrin.convert(self.demo).kv)
        kv[7] = 9
        with self.assertRaises(kavrin.InvalidKv) as caught:
            kavrin.read_kv(bytes(kv))
        self.assertEqual(caught.exception.offset, 7)
        self.assertIsInstance(caught.exception, kavrin.Error)
        with self.assertRaises(ValueError):
            kavrin.Preview(kavrin.convert(self.demo).kv, rate=100)

    def test_options_are_the_programs(self):
        damaged = module_with(orders=(0, 0), cut=50)
        self.assertTrue(kavrin.convert(damaged).kv)
        with self.assertRaises(kavrin.Refused) as caught:
            kavrin.convert(damaged, strict=True)
        self.assertIn("damaged, not converted", str(caught.exception))
        song = kavrin.read_kv(kavrin.convert(module_with(orders=(0, 1, 2, 1)), positions=(1, 2)).kv)
        self.assertEqual(song.orders, [0, 1])  # the slice's patterns alone, renumbered
        with self.assertRaises(kavrin.Refused):
            kavrin.convert(module_with(orders=(0, 1)), positions=(5, 6))
        with self.assertRaises(ValueError):
            kavrin.convert(self.demo, positions=(3, 1))

    def test_report_is_plain_data(self):
        report = kavrin.report(self.demo)
        self.assertEqual(report["outcome"], "converts")
        self.assertEqual(report["tag"], "M.K.")
        self.assertTrue(report["orders"])
        self.assertTrue(report["samples"])
        kinds = [change["kind"] for change in report["changes"]]
        self.assertIn("effect", kinds)
        vibrato = report["changes"][kinds.index("effect")]
        self.assertEqual(vibrato["effect"], 4)
        self.assertFalse(vibrato["slight"])
        self.assertTrue(vibrato["places"])
        self.assertEqual(json.loads(json.dumps(report)), report)
        # What the listener hears first: the demo's channels 2 and 4 change sides.
        self.assertTrue(any(line.startswith("channels 2 and 4 sit on the other side") for line in report["listener"]))

        refused = kavrin.report(module_with(sample_words=32768))
        self.assertEqual(refused["outcome"], "refused")
        self.assertIn("65534", refused["reason"])
        self.assertEqual(refused["title"], "python")
        self.assertEqual(refused["samples"][0]["name"], "tone")
        self.assertEqual(kavrin.report(b"")["outcome"], "not-a-module")

    def test_check_reads_the_header(self):
        self.assertEqual(kavrin.check(self.demo)["converts"], True)
        refused = kavrin.check(module_with(sample_words=32768))
        self.assertEqual((refused["converts"], refused["title"], refused["tag"]), (False, "python", "M.K."))
        self.assertIn("65534", refused["reason"])

    def test_preview_in_blocks(self):
        kv = kavrin.convert(self.demo).kv
        song = kavrin.read_kv(kv)
        self.assertGreater(song.pattern_count, 0)
        self.assertIn("code", song.event(0, 0, 0))
        preview = kavrin.preview(song, rate=8000, frame_limit=8000)
        self.assertEqual((preview.channels, preview.total_frames), (2, 8000))
        blocks = list(preview.blocks(1000))
        self.assertEqual(sum(len(b) for b in blocks), 8000 * 2 * 2)
        self.assertTrue(any(any(b) for b in blocks))
        self.assertEqual(preview.render(), b"")
        mono = kavrin.Preview(kv, rate=8000, mono=True, frame_limit=10)
        self.assertEqual(len(mono.render(100)), 20)

    def test_a_missing_library_is_said_with_the_variable(self):
        env = dict(os.environ, KAVRIN_LIBRARY=os.path.join(os.getcwd(), "no-such-libkavrin.so"))
        run = subprocess.run([sys.executable, "-c", "import kavrin"], env=env, capture_output=True, text=True,
                             timeout=30)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("KAVRIN_LIBRARY", run.stderr)


if __name__ == "__main__":
    unittest.main()
