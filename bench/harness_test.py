# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""The benchmark harness's arithmetic and refusals (bench/harness.py): the
order of the runs, medians and ratios to the floor, a picture that does not
settle and two windows that differ refused, the rows of the tables.

    harness_test.py
"""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def runs_of(key, program, floor):
    return {"linedraw": [{key: v} for v in program], "floor": [{key: v} for v in floor]}


class Order(unittest.TestCase):
    def test_rounds(self):
        for names, alternate, want in [
                ("AB", True, ["AB", "BA", "AB", "BA"]),
                ("AB", False, ["AB", "AB", "AB", "AB"]),
                ("ABC", True, ["ABC", "CBA", "ABC", "CBA"])]:
            with self.subTest(names=names, alternate=alternate):
                got = ["".join(o) for _, o in harness.order(names, 4, alternate)]
                self.assertEqual(got, want)

    def test_passes_add_to_the_rounds_run(self):
        calls = []

        def first(name):
            calls.append("1" + name)
            return {"first": len(calls)}

        def second(name):
            calls.append("2" + name)
            return {"second": len(calls)}
        runs = harness.measure("AB", 2, [first, second])
        # Each pass over the round's order before the next pass.
        self.assertEqual(calls, ["1A", "1B", "2A", "2B", "1B", "1A", "2B", "2A"])
        self.assertEqual(runs, {"A": [{"first": 1, "second": 3}, {"first": 6, "second": 8}],
                                "B": [{"first": 2, "second": 4}, {"first": 5, "second": 7}]})


class Summary(unittest.TestCase):
    def test_medians_and_ratios(self):
        # program, floor, times?, want: medians, ratio, range, slower, ratio quartiles
        for program, floor, times, want in [
                # odd: the middle; the ratio the median of each round's ratio,
                # not the ratio of the medians (2/3).
                ([1, 2, 9], [4, 1, 3], False, (2, 3, 2.0, 0.25, 3.0, 2, (1.125, 2.5))),
                # even: the mean of the two middle values.
                ([1, 2, 3, 4], [2, 2, 2, 2], False, (2.5, 2, 1.25, 0.5, 2.0, 2, (0.875, 1.625))),
                # seconds given in ms; the ratios are those of the seconds.
                ([0.010, 0.030, 0.020], [0.010, 0.010, 0.010], True, (20, 10, 2, 1, 3, 2, (1.5, 2.5))),
                # a single round.
                ([3], [2], False, (3, 2, 1.5, 1.5, 1.5, 1, (1.5, 1.5)))]:
            with self.subTest(program=program, floor=floor):
                s = harness.summarise(runs_of("x", program, floor), ["x"],
                                      ["x"] if times else ())["x"]
                a, b, ratio, low, high, slower, (q1, q3) = want
                self.assertAlmostEqual(s["linedraw"], a)
                self.assertAlmostEqual(s["floor"], b)
                self.assertAlmostEqual(s["ratio"], ratio)
                self.assertAlmostEqual(s["ratio_min"], low)
                self.assertAlmostEqual(s["ratio_max"], high)
                self.assertEqual(s["slower"], slower)
                self.assertAlmostEqual(s["spread"]["ratio"]["q1"], q1)
                self.assertAlmostEqual(s["spread"]["ratio"]["q3"], q3)

    def test_a_floor_of_nothing_gives_no_ratio(self):
        self.assertTrue(math.isnan(harness.ratios([1], [0])[0]))

    def test_another_variant_against_the_floor(self):
        runs = {"floor": [{"x": 2}], "module": [{"x": 3}]}
        s = harness.summarise(runs, ["x"], program="module")["x"]
        self.assertEqual((s["module"], s["floor"], s["ratio"]), (3, 2, 1.5))


class Refusals(unittest.TestCase):
    def test_windows_that_differ(self):
        same = bytes(4 * 6)
        other = bytearray(same)
        other[4 * 4] = 1   # pixel (1, 1) of a 3-pixel-wide area
        other[4 * 5 + 2] = 1   # pixel (2, 1)
        self.assertIsNone(harness.refuse_different("b", same, bytes(same), 3, 4))
        for a, b, message in [
                (same, bytes(other), "differ in 2 pixels, from (1, 1) to (2, 1)"),
                (same, same[:-4], "differ in size")]:
            with self.subTest(message=message):
                with self.assertRaises(SystemExit) as e:
                    harness.refuse_different("b", a, b, 3, 4)
                self.assertIn(message, str(e.exception))

    def test_a_picture_that_settles(self):
        looks = iter([1, 2, 3, 3, 4])
        self.assertEqual(harness.settle(lambda: next(looks), "it", "b", 5, 0.001), 3)

    def test_a_picture_that_does_not_settle(self):
        looks = iter(range(10**9))
        with self.assertRaises(SystemExit) as e:
            harness.settle(lambda: next(looks), "the window", "b", 0.05, 0.001)
        self.assertEqual(str(e.exception), "b: the window did not settle")


class Rows(unittest.TestCase):
    def test_the_tables_rows(self):
        runs = runs_of("x", [1.0, 2.0, 4.0, 3.0], [2.0, 2.0, 2.0, 2.0])
        s = harness.summarise(runs, ["x"])
        judged = harness.Figure("x", "a figure", 1, "≤ 1.10×", 1.10)
        for figure, how, want in [
                (judged, {}, "| a figure | 2.5 | 2.0 | 1.250 (0.50–2.00; slower in 2/4) | ≤ 1.10× "
                 "| **missed** |"),
                (harness.Figure("x", "a figure", 2), {"slower": None, "unjudged": "—"},
                 "| a figure | 2.50 | 2.00 | 1.250 (0.50–2.00) | — | — |"),
                (harness.Figure("x", "a figure", 1, "≤ 2×", 2), {"quartiles": True, "slower": ""},
                 "| a figure | 2.5 (1.8–3.2) | 2.0 (2.0–2.0) | 1.250 (0.88–1.62; 0.50–2.00; 2/4) "
                 "| ≤ 2× | met |")]:
            with self.subTest(how=how):
                self.assertEqual(harness.figure_rows(s, [figure], 4, **how), [want])
        self.assertEqual(harness.header(["figure", ""]), "| figure | |\n|---|---|")


if __name__ == "__main__":
    unittest.main()
