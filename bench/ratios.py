#!/usr/bin/env python3
"""Print the ratios the project tracks from the JSON output of vk_bench_er7 and vk_bench_xml.

    build/default/bench/vk_bench_er7 --benchmark_out=er7.json --benchmark_out_format=json
    build/default/bench/vk_bench_xml --benchmark_out=xml.json --benchmark_out_format=json
    python3 bench/ratios.py er7.json xml.json

Every ratio is taken between two benchmarks of the same file, that is of the same run.
"""
import json
import re
import sys

INPUTS = {"0": "ORU^R01 2.2 sample", "1": "ADT^A01 2.4 sample", "2": "batch of 2,000"}


def load(path):
    with open(path, encoding="utf-8") as f:
        rows = json.load(f)["benchmarks"]
    return {r["name"]: r for r in rows if r.get("run_type", "iteration") == "iteration"}


def find(rows, prefix):
    """The row whose name is prefix, or prefix followed by "/...", skipping failed ones."""
    for name, row in rows.items():
        if (name == prefix or name.startswith(prefix + "/")) and not row.get("error_occurred"):
            return row
    return None


def main(paths):
    for path in paths:
        rows = load(path)
        print(f"== {path}")
        for arg, label in INPUTS.items():
            split = find(rows, f"BM_PlainSplit/{arg}")
            for bench, what in (("BM_ER7Read", "read"), ("BM_ER7ReadWrite", "read+write")):
                row = find(rows, f"{bench}/{arg}")
                if split and row:
                    ratio = split["bytes_per_second"] / row["bytes_per_second"]
                    print(f"ER7 {what:<10} {label:<20} {row['bytes_per_second'] / 1e6:8.1f} MB/s"
                          f"  split {split['bytes_per_second'] / 1e6:7.1f} MB/s"
                          f"  split/{what} = {ratio:5.1f}x")
        for arg, label in list(INPUTS.items())[:2]:
            pugi = find(rows, f"BM_PugixmlParseOnly/{arg}")
            read = find(rows, f"BM_XMLRead/{arg}")
            if pugi and read:
                ratio = pugi["bytes_per_second"] / read["bytes_per_second"]
                print(f"XML read       {label:<20} {read['bytes_per_second'] / 1e6:8.1f} MB/s"
                      f"  pugixml {pugi['bytes_per_second'] / 1e6:7.1f} MB/s"
                      f"  pugixml/read = {ratio:5.1f}x")
        for name, row in rows.items():
            if row.get("error_occurred"):
                print(f"{name}: ERROR {row.get('error_message', '')}")
            elif "heap_per_text_byte" in row:
                print(f"heap  {name:<48} {row['heap_bytes'] / 1e6:9.2f} MB held"
                      f" / {row['text_bytes'] / 1e6:7.3f} MB text"
                      f" = {row['heap_per_text_byte']:6.2f} bytes per text byte")
        for name, row in rows.items():
            m = re.match(r"BM_ORUManyOBX(Read|ReadWrite)/(\d+)", name)
            if m and not row.get("error_occurred"):
                print(f"per OBX {m.group(1):<9} {int(m.group(2)):>7} OBX"
                      f"  {1e6 / row['items_per_second']:6.2f} us per OBX")
        row = find(rows, "BM_ER7Base64ReadWrite")
        if row:
            print(f"50 MB base64 read+write  {row['bytes_per_second'] / 1e6:8.1f} MB/s")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
