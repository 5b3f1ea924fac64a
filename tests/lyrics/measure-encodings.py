#!/usr/bin/env python3
"""Measures, on real texts of this machine, the two figures the lyric reader
decides an unmarked file's encoding by (src/lyrics/lrcparser.cpp, decodeText):

1. read as UTF-8, the well-formed characters of more than one byte against the
   broken sequences: Chinese texts in GBK must stay well below one to one;
2. the Chinese test: bytes above 0x7F standing side by side make up a fifth of
   the letters (ASCII letters outside [tags] and bytes above 0x7F) or four in
   five of all bytes above 0x7F. Chinese texts in GB18030 must pass it, Latin-1
   texts of Western European languages must not.

Each text is taken whole and in pieces of 40 lines (the size of a lyric file).
The texts: Vim's tutors (Chinese in UTF-8, converted with iconv; the Latin-1
ones as they are), GnuPG's Chinese help and the Chinese manual pages.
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


def utf8_counts(data):
    text = data.decode('utf-8', 'replace')  # one U+FFFD a broken sequence
    bad = text.count('\ufffd')
    return sum(1 for c in text if ord(c) > 127) - bad, bad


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


def main():
    texts = chinese_texts()
    worst_whole = worst_piece = 0.0
    passed = [0, 0, 0, 0]
    for text in texts.values():
        gbk = iconv(text, 'GBK//TRANSLIT')
        good, bad = utf8_counts(gbk)
        worst_whole = max(worst_whole, good / max(bad, 1))
        for piece in pieces(gbk):
            good, bad = utf8_counts(piece)
            worst_piece = max(worst_piece, good / max(bad, 1))
        gb18030 = iconv(text, 'GB18030')
        passed[0] += looks_chinese(gb18030)
        passed[1] += 1
        for piece in pieces(gb18030):
            passed[2] += looks_chinese(piece)
            passed[3] += 1
    print('%d Chinese texts in GBK read as UTF-8: at most %.2f good to one bad whole, %.2f in 40 lines'
          % (len(texts), worst_whole, worst_piece))
    print('in GB18030, pass the Chinese test: %d of %d whole, %d of %d pieces of 40 lines' % tuple(passed))

    latin = [0, 0, 0, 0]
    for name in LATIN1:
        data = open(TUTOR + 'tutor.' + name, 'rb').read()
        latin[0] += looks_chinese(data)
        latin[1] += 1
        for piece in pieces(data):
            latin[2] += looks_chinese(piece)
            latin[3] += 1
    print('%d Latin-1 texts pass the Chinese test: %d of %d whole, %d of %d pieces of 40 lines'
          % (len(LATIN1), latin[0], latin[1], latin[2], latin[3]))


if __name__ == '__main__':
    main()
