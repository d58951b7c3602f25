#!/usr/bin/env python3
"""Prints every non-empty leaf python-hl7 finds in an ER7 message, one per line:

    SEGMENT<TAB>OCCURRENCE<TAB>FIELD<TAB>REPETITION<TAB>COMPONENT<TAB>SUBCOMPONENT<TAB>VALUE

positions from 1, the occurrence counting segments of the same id in text order, the value with
its escape sequences decoded by python-hl7 and written as a JSON string. The library's test of
the same messages reads each leaf at the same positions and compares.
"""
import json
import sys

import hl7

# The library leaves formatting sequences (\H\, \N\, \.br\, \.sp2\, ...) in the values it
# decodes, for the application to render; python-hl7 replaces them by default ("_", a line break).
# Both sides keep them as they stand here.
class KeepFormatting(dict):
    def __init__(self, escape):
        super().__init__(H=None)  # python-hl7 consults only a map that is not empty
        self.escape = escape

    def __contains__(self, key):
        return key in ("H", "N") or key.startswith(".")

    def __getitem__(self, key):
        return self.escape + key + self.escape


# python-hl7 strips blanks around the whole message, which would cut those at the end of the last
# segment (the library keeps what the sender sent); a last segment of no interest is added.
SENTINEL = "ZZZ"


def leaves(value, positions):
    """(positions, text) for each string below value; positions are padded to three with 1."""
    if isinstance(value, str):
        yield positions + [1] * (3 - len(positions)), value
        return
    for index, item in enumerate(value, start=1):
        yield from leaves(item, positions + [index])


def main():
    with open(sys.argv[1], "rb") as handle:
        raw = handle.read().decode("utf-8")
    # python-hl7 splits segments at CR only.
    text = raw.replace("\r\n", "\r").replace("\n", "\r").rstrip("\r")
    message = hl7.parse(text + "\r" + SENTINEL + "|")
    keep_formatting = KeepFormatting(message.esc)
    occurrences = {}
    for segment in message:
        name = str(segment[0])
        if name == SENTINEL:
            continue
        occurrences[name] = occurrences.get(name, 0) + 1
        for field_number in range(1, len(segment)):
            if name == "MSH" and field_number <= 2:
                continue  # the separators themselves, not values
            field = segment[field_number]
            for (repetition, component, subcomponent), text_value in leaves(field, []):
                if text_value == "":
                    continue
                print("\t".join(str(part) for part in (
                    name, occurrences[name], field_number, repetition, component, subcomponent,
                    json.dumps(message.unescape(text_value, keep_formatting)))))


if __name__ == "__main__":
    main()
