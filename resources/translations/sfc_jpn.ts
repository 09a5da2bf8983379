<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>sfcThreadInfo</name>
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
</context>
<context>
    <name>sfcThreadDump</name>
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
