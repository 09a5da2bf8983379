<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>sfcThreadInfo</name>
    <message>
        <source>The header gives no ROM size; the cartridge repeats itself above %1 Kbytes.</source>
        <translation>ヘッダーに ROM サイズがありません。カートリッジは %1 Kバイトより上で同じ内容を繰り返しています。</translation>
    </message>
    <message>
        <source>The ROM's last %1 Kbytes answer again up to %2 Mbit, as on a board of two chips: the ROM is %3 Mbit.</source>
        <translation>ROM の最後の %1 Kバイトが %2 Mbit まで繰り返し応答します (2 チップ構成の基板と同じです)。ROM は %3 Mbit です。</translation>
    </message>
    <message>
        <source>Two reads of the same chunk differed while the ROM size was checked: the size is not proven (clean the contacts and press Info again).</source>
        <translation>ROM サイズの確認中に同じ範囲を 2 回読んだ結果が一致しませんでした。サイズは確定していません (端子を清掃して、もう一度 Info を押してください)。</translation>
    </message>
    <message>
        <source>--SFC/SNES Cartridge information--</source>
        <translation>--SFC/SNES カートリッジ情報--</translation>
    </message>
    <message>
        <source>Title: </source>
        <translation>タイトル: </translation>
    </message>
    <message>
        <source>Company: </source>
        <translation>発売元: </translation>
    </message>
    <message>
        <source>Year: </source>
        <translation>発売年: </translation>
    </message>
    <message>
        <source>Alt name: </source>
        <translation>別名: </translation>
    </message>
    <message>
        <source>ROM SIZE: </source>
        <translation>ROMサイズ: </translation>
    </message>
    <message>
        <source>Mbit</source>
        <translation>Mビット</translation>
    </message>
    <message>
        <source>RAM SIZE: </source>
        <translation>RAMサイズ: </translation>
    </message>
    <message>
        <source>Kbytes</source>
        <translation>Kバイト</translation>
    </message>
    <message>
        <source>No Super Famicom cartridge answers: check that it is seated and that SFC/SNES is the console selected.</source>
        <translation>スーパーファミコンのカートリッジが応答しません。正しく差し込まれているか、選択中の本体が SFC/SNES であるかを確認してください。</translation>
    </message>
    <message>
        <source>Game code: </source>
        <translation>ゲームコード: </translation>
    </message>
    <message>
        <source>Probably: </source>
        <translation>推定: </translation>
    </message>
    <message>
        <source>The header&apos;s checksum and complement do not add up to 0xFFFF: the header may be damaged (homebrew often leaves them unset).</source>
        <translation>ヘッダーのチェックサムと補数の和が 0xFFFF になりません。ヘッダーが壊れている可能性があります (自作ソフトでは未設定のことがよくあります)。</translation>
    </message>
    <message>
        <source>The header&apos;s map mode byte is not one a cartridge has.</source>
        <translation>ヘッダーのマップモードはカートリッジとしてありえない値です。</translation>
    </message>
    <message>
        <source>No ROM size option is that small: %1, the smallest, is proposed (the dump then holds the ROM more than once).</source>
        <translation>これほど小さい ROM サイズの選択肢はありません。最小の %1 を提案します (ダンプには ROM が繰り返し含まれます)。</translation>
    </message>
    <message>
        <source>the cartridge database&apos;s entry for this identification block</source>
        <translation>カートリッジデータベースにある、この識別ブロックの項目</translation>
    </message>
    <message>
        <source>the header&apos;s ROM size code 0x%1</source>
        <translation>ヘッダーの ROM サイズコード 0x%1</translation>
    </message>
    <message>
        <source>probe: the cartridge repeats itself above %1</source>
        <translation>プローブ: %1 より先でカートリッジの内容が繰り返す</translation>
    </message>
    <message>
        <source>probe: the last %1 answer again up to %2, as on a board of two chips</source>
        <translation>プローブ: 2 チップ構成の基板のように、最後の %1 が %2 まで再び応答する</translation>
    </message>
    <message>
        <source>no option is that small: the smallest is proposed</source>
        <translation>それほど小さい選択肢はないため、最小のものを提案</translation>
    </message>
    <message>
        <source>unconfirmed: two reads of the same chunk differed</source>
        <translation>未確認: 同じチャンクを 2 回読んだ結果が異なった</translation>
    </message>
    <message>
        <source>The header gives no ROM size; the cartridge shows data up to %1 Kbytes, and nothing (or the ROM's own padding) above.</source>
        <translation>ヘッダーに ROM サイズがありません。カートリッジは %1 Kbytes までデータを示し、その上は何もありません (または ROM 自身の埋め草です)。</translation>
    </message>
    <message>
        <source>The header's size code says %1 Kbytes, but the cartridge shows more: it repeats, or nothing answers, only from %2 Kbytes on.</source>
        <translation>ヘッダーのサイズコードは %1 Kbytes ですが、カートリッジはそれより多くを示します。繰り返すか何も応答しなくなるのは %2 Kbytes からです。</translation>
    </message>
    <message>
        <source>probe: the cartridge shows data up to %1, and repeats or shows nothing above</source>
        <translation>プローブ: カートリッジは %1 までデータを示し、その上は繰り返すか何も示さない</translation>
    </message>
</context>
<context>
    <name>sfcThreadDump</name>
    <message>
        <source>The header gives no ROM size; the cartridge repeats itself above %1 Kbytes.</source>
        <translation>ヘッダーに ROM サイズがありません。カートリッジは %1 Kバイトより上で同じ内容を繰り返しています。</translation>
    </message>
    <message>
        <source>The ROM's last %1 Kbytes answer again up to %2 Mbit, as on a board of two chips: the ROM is %3 Mbit.</source>
        <translation>ROM の最後の %1 Kバイトが %2 Mbit まで繰り返し応答します (2 チップ構成の基板と同じです)。ROM は %3 Mbit です。</translation>
    </message>
    <message>
        <source>Two reads of the same chunk differed while the ROM size was checked: the size is not proven (clean the contacts and press Info again).</source>
        <translation>ROM サイズの確認中に同じ範囲を 2 回読んだ結果が一致しませんでした。サイズは確定していません (端子を清掃して、もう一度 Info を押してください)。</translation>
    </message>
    <message>
        <source>Unknow mapper:</source>
        <translation>不明なマッパー:</translation>
    </message>
    <message>
        <source>The 96M ROM mapper can not be dumped yet: nothing was read and no file was written.</source>
        <translation>96M ROM マッパーはまだダンプできません: 何も読み込まず、ファイルも書き込みませんでした。</translation>
    </message>
</context>
</TS>
