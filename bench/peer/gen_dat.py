#!/usr/bin/env python3
# gen_dat.py PATH KEY BOARD FIRST LAST [ENCODING]: writes (or, with FIRST > 1,
# appends) the posts FIRST..LAST of a 2ch-style .dat log in Shift_JIS (or in
# the Python codec ENCODING names: euc_jp, utf-8), about 230 bytes a post,
# with anchors, IDs and web addresses.
import random
import sys

LINES = ["これはベンチマーク用の書き込みです。", "とても長いスレッドの表示を量ります。",
         "今日はいい天気ですね、そう思いませんか？", "ｗｗｗ", "それな", "ソースはどこ？", "まあ落ち着け"]


def post(n, key, board):
    r = random.Random(n * 7919 + key)
    name = "名無しさん" if n % 7 else "◆Trip" + str(n % 97)
    mail = "sage" if n % 3 == 0 else ""
    date = "2024/01/%02d(月) %02d:%02d:%02d.%02d ID:Ab%05dCd" % (
        1 + n % 28, n % 24, n % 60, (n * 7) % 60, n % 100, (n * 13) % 99991)
    body = []
    if n > 1:
        a = 1 + (n * 31) % (n - 1)
        body.append('<a href="../test/read.cgi/%s/%d/%d" rel="noopener noreferrer" target="_blank">&gt;&gt;%d</a>'
                    % (board, key, a, a))
    for _ in range(1 + r.randrange(3)):
        body.append(LINES[r.randrange(len(LINES))] + str(n))
    if n % 10 == 0:
        body.append("http://www.example.com/page%d.html" % n)
    line = "%s<>%s<>%s<> %s <>" % (name, mail, date, " <br> ".join(body))
    if n == 1:
        line += "巨大スレッド%d" % key
    return line + "\n"


def main():
    path, key, board, first, last = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    encoding = sys.argv[6] if len(sys.argv) > 6 else "cp932"
    with open(path, "ab" if first > 1 else "wb") as f:
        for n in range(first, last + 1):
            f.write(post(n, key, board).encode(encoding))


main()
