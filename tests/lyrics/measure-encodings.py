#!/usr/bin/env python3
"""Measures, on real texts of this machine, the figures the lyric reader
decides an unmarked file's encoding by (src/lyrics/lrcparser.cpp, decodeText):

1. the Chinese test: bytes above 0x7F standing side by side make up a fifth of
   the letters (ASCII letters outside [tags] and bytes above 0x7F) or four in
   five of all bytes above 0x7F. Chinese texts in GB18030 must pass it, Latin-1
   texts of Western European languages must not;
2. where it passes, the broken characters of the UTF-8 reading against those
   of the GB18030 reading (fewer wins, a tie is UTF-8): Chinese texts in GBK
   must have fewer as GB18030; UTF-8 texts (Chinese and the other languages
   that pass the test) must have as GB18030 more than a stray byte or two
   give their UTF-8 reading;
3. where it does not, UTF-8 needs as many well-formed characters of more than
   one byte as broken ones: Latin-1 texts must have fewer.

Each text is taken whole and in pieces of 40 lines (the size of a lyric file).
The texts: Vim's tutors (Chinese in UTF-8, converted with iconv; the Latin-1
ones as they are; the UTF-8 ones of every language), GnuPG's Chinese help and
the Chinese manual pages.
Run by hand: python3 tests/lyrics/measure-encodings.py
"""
import glob
import gzip
import re
import subprocess

TUTOR = '/usr/share/vim/vim90/tutor/'
LATIN1 = 'ca da de eo es fr it nb nl no pt sv'.split()


def iconv(text, encoding):
    return subprocess.run(['iconv', '-f', 'UTF-8', '-t', encoding], input=text.encode(),
                          capture_output=True, check=False).stdout


def high(data, i):
    return 0 <= i < len(data) and data[i] >= 0x80


def utf8_reading(data):
    """The UTF-8 reading: its well-formed characters of more than one byte,
    its broken sequences, and of the well-formed ones those that the GB18030
    reading does not read as the same two bytes of one GB2312 character
    (both bytes 0xA1 or above, an even number of bytes into their run of bytes
    above 0x7F)."""
    good = bad = not_gb2312 = 0
    i = run = 0
    while i < len(data):
        lead = data[i]
        if lead < 0x80:
            i += 1
            run = i
            continue
        length, low, top = 0, 0x80, 0xBF
        if 0xC2 <= lead <= 0xDF:
            length = 2
        elif 0xE0 <= lead <= 0xEF:
            length, low, top = 3, 0xA0 if lead == 0xE0 else 0x80, 0x9F if lead == 0xED else 0xBF
        elif 0xF0 <= lead <= 0xF4:
            length, low, top = 4, 0x90 if lead == 0xF0 else 0x80, 0x8F if lead == 0xF4 else 0xBF
        j = i + 1
        while length and j < i + length and j < len(data) and low <= data[j] <= top:
            low, top = 0x80, 0xBF
            j += 1
        if length and j == i + length:
            good += 1
            if length != 2 or data[i + 1] < 0xA1 or (i - run) % 2:
                not_gb2312 += 1
        else:
            bad += 1
        i = j
    return good, bad, not_gb2312


def gb18030_broken(data, not_gb2312):
    """The broken characters of the GB18030 reading: its U+FFFD, the UTF-8
    reading's characters it does not read as the same GB2312 character, and
    its characters standing alone in a Latin word (two bytes above 0x7F after
    an ASCII letter, or one joined to an ASCII second byte)."""
    broken = data.decode('gb18030', 'replace').count('\ufffd') + not_gb2312
    i = 0
    while i < len(data):
        if data[i] < 0x80:
            i += 1
            continue
        start = i
        while high(data, i):
            i += 1
        after = data[i] if i < len(data) else 0
        letter = start > 0 and (65 <= data[start - 1] <= 90 or 97 <= data[start - 1] <= 122)
        if (i - start == 2 and letter) or (i - start == 1 and 0x40 <= after <= 0x7E and after != 0x5B
                                           and not high(data, i + 1)):
            broken += 1
    return broken


def broken_counts(data):
    """(broken as UTF-8, broken as GB18030)"""
    good, bad, not_gb2312 = utf8_reading(data)
    return bad, gb18030_broken(data, not_gb2312)


def looks_chinese(data):
    high = paired = letters = 0
    in_tag = False
    for i, b in enumerate(data):
        if b == 0x5B:
            in_tag = True
        elif b in (0x5D, 10, 13):
            in_tag = False
        elif not in_tag and (65 <= b <= 90 or 97 <= b <= 122):
            letters += 1
        if b < 0x80:
            continue
        high += 1
        if (i > 0 and data[i - 1] >= 0x80) or (i + 1 < len(data) and data[i + 1] >= 0x80):
            paired += 1
    return paired > 0 and (5 * paired >= high + letters or 5 * paired >= 4 * high)


def pieces(data, lines=40):
    rows = data.split(b'\n')
    for i in range(0, len(rows), lines):
        piece = b'\n'.join(rows[i:i + lines])
        if re.search(rb'[\x80-\xff]', piece):
            yield piece


def chinese_texts():
    texts = {'tutor.zh_cn': open(TUTOR + 'tutor.zh_cn.utf-8', encoding='utf-8').read(),
             'tutor.zh_tw': open(TUTOR + 'tutor.zh_tw.utf-8', encoding='utf-8').read(),
             'gnupg': open('/usr/share/gnupg/help.zh_CN.txt', encoding='utf-8').read()}
    for path in sorted(glob.glob('/usr/share/man/zh_CN/man*/*.gz')):
        texts[path] = gzip.open(path).read().decode('utf-8', 'replace')
    return texts


def whole_and_pieces(data):
    return [data] + list(pieces(data))


def main():
    texts = chinese_texts()
    passed = [0, 0, 0, 0]
    as_gb18030 = [0, 0]
    worst = 0.0
    for text in texts.values():
        gbk = iconv(text, 'GBK//TRANSLIT')
        for piece in whole_and_pieces(gbk):
            utf8_broken, gb_broken = broken_counts(piece)
            as_gb18030[0] += gb_broken < utf8_broken
            as_gb18030[1] += 1
            worst = max(worst, gb_broken / max(utf8_broken, 1))
        gb18030 = iconv(text, 'GB18030')
        passed[0] += looks_chinese(gb18030)
        passed[1] += 1
        for piece in pieces(gb18030):
            passed[2] += looks_chinese(piece)
            passed[3] += 1
    print('%d Chinese texts in GB18030 pass the Chinese test: %d of %d whole, %d of %d pieces of 40 lines'
          % (len(texts), *passed))
    print('in GBK, fewer broken characters as GB18030 than as UTF-8: %d of %d (whole and in 40 lines);'
          ' at most %.2f broken as GB18030 to one as UTF-8' % (*as_gb18030, worst))

    fewest = None
    for text in texts.values():
        for piece in whole_and_pieces(text.encode()):
            if re.search(rb'[\x80-\xff]', piece):
                fewest = min(fewest or 10 ** 9, broken_counts(piece)[1])
    print('in UTF-8, read as GB18030: at least %d broken characters (whole and in 40 lines)' % fewest)
    others = {}
    for path in sorted(glob.glob(TUTOR + 'tutor.*.utf-8')):
        for piece in whole_and_pieces(open(path, 'rb').read()):
            if looks_chinese(piece):
                name = path[len(TUTOR) + 6:-6]
                others[name] = min(others.get(name, 10 ** 9), broken_counts(piece)[1])
    print('Vim tutors in UTF-8 that pass the Chinese test (whole or in 40 lines), read as GB18030, at least: '
          + ', '.join('%s %d' % item for item in sorted(others.items())))

    latin = [0, 0, 0, 0]
    most_good = 0.0
    for name in LATIN1:
        data = open(TUTOR + 'tutor.' + name, 'rb').read()
        latin[0] += looks_chinese(data)
        latin[1] += 1
        for piece in pieces(data):
            latin[2] += looks_chinese(piece)
            latin[3] += 1
        for piece in whole_and_pieces(data):
            good, bad, _ = utf8_reading(piece)
            most_good = max(most_good, good / max(bad, 1))
    print('%d Latin-1 texts pass the Chinese test: %d of %d whole, %d of %d pieces of 40 lines'
          % (len(LATIN1), *latin))
    print('read as UTF-8, at most %.2f well-formed characters to one broken' % most_good)


if __name__ == '__main__':
    main()
